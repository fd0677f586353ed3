// The embedded item store: one SQLite file in a directory that the hosts of every
// user on the machine point at, each through its own connection, often from several
// processes at once. The store is the one place that decides access: a user sees
// own items and the shared items of others, and only the owner changes or deletes
// an item. Every write is one short transaction.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Host/Tamsync/ItemRecord.h"
#include "Host/Tamsync/SharingDatabase.h"

namespace Tamsync {

class ItemStore {
 public:
  static constexpr char const* FILE_NAME = "sharing-items.db";

  // faults is consulted before each write; it must outlive the store.
  ItemStore(Utf8String directory, int busyTimeoutMs, FaultPlan& faults);
  ~ItemStore();
  ItemStore(ItemStore const&) = delete;
  ItemStore& operator=(ItemStore const&) = delete;

  Utf8String const& Directory() const { return m_directory; }
  bool IsOpen() const { return m_db != nullptr; }
  // Creates the directory and opens the file when it is not open. A failure leaves
  // the store closed; every later call tries again.
  HostStatus Open();

  // Stores a new item for record.owner: assigns record.id, its times and revision 1.
  HostStatus Insert(ItemRecord& record);
  // Writes name, category, id triple, shared flag and parent key of record (and the
  // file when withFile) into the item record.id of record.module. Refused unless
  // user owns it. stored receives the row as it now is. Unsharing the item records
  // it as gone for the other users; sharing it again takes that back.
  HostStatus Update(ItemRecord const& record, bool withFile, Utf8String const& user, ItemRecord& stored);
  // Removes the item and records it as deleted; refused unless user owns it.
  HostStatus Delete(uint64_t id, Utf8String const& module, Utf8String const& user);
  // In one snapshot: the revision of every item that user may see (all modules), and
  // the full rows of those whose revision is not the one in known.
  HostStatus ReadVisible(Utf8String const& user, std::map<uint64_t, int64_t> const& known,
                            std::map<uint64_t, int64_t>& visible, std::vector<ItemRecord>& fetched);

  // The module's items that user has lost: deleted ones that were the user's or
  // were shared at some time, and others' items whose owner stopped sharing them.
  HostStatus ReadGone(Utf8String const& user, Utf8String const& module, std::vector<GoneRecord>& gone);

  // "ok" when PRAGMA integrity_check passes; the store must be open.
  Utf8String IntegrityCheck();

 private:
  struct Statements;
  // A Database failure. Unless the file was only busy, the connection is marked broken
  // and the next Open starts afresh (it cannot close here: a transaction still
  // refers to it).
  HostStatus Failed(char const* what);
  HostStatus Refused(Utf8String why) { return HostStatus::Error(HostError::Refused, std::move(why)); }
  // The planned failure of the write at site, with the plan's status; ok when none.
  HostStatus Planned(WriteSite site);
  void Close();

  Utf8String m_directory;
  int m_busyTimeoutMs;
  std::unique_ptr<SharingDatabase> m_db;
  std::unique_ptr<Statements> m_statements;   // released before m_db closes
  bool m_broken = false;
  FaultPlan& m_faults;
};

}  // namespace Tamsync
