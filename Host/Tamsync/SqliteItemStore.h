// The embedded item store: one SQLite file in a directory that the hosts of every
// user on the machine point at, each through its own connection, often from several
// processes at once. It keeps the access rules of ItemStore itself, in its
// statements. Every write is one short transaction.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Host/Tamsync/ItemStore.h"
#include "Host/Tamsync/SharingDatabase.h"

namespace Tamsync {

class SqliteItemStore : public ItemStore {
 public:
  static constexpr char const* FILE_NAME = "sharing-items.db";

  // faults is consulted before each write; it must outlive the store.
  SqliteItemStore(Utf8String directory, int busyTimeoutMs, FaultPlan& faults);
  ~SqliteItemStore() override;
  SqliteItemStore(SqliteItemStore const&) = delete;
  SqliteItemStore& operator=(SqliteItemStore const&) = delete;

  Utf8String const& Directory() const { return m_directory; }
  bool IsOpen() const override { return m_db != nullptr; }
  // Creates the directory and opens the file.
  HostStatus Open() override;

  HostStatus Insert(ItemRecord& record) override;
  HostStatus Update(ItemRecord const& record, bool withFile, Utf8String const& user, ItemRecord& stored) override;
  HostStatus Delete(uint64_t id, Utf8String const& module, Utf8String const& user) override;
  HostStatus ReadVisible(Utf8String const& user, std::map<uint64_t, int64_t> const& known,
                         std::map<uint64_t, int64_t>& visible, std::vector<ItemRecord>& fetched) override;
  HostStatus ReadGone(Utf8String const& user, Utf8String const& module, std::vector<GoneRecord>& gone) override;
  // PRAGMA integrity_check.
  Utf8String IntegrityCheck() override;
  // Removes every item and gone record and restarts the ids, in one write, so the
  // file holds what a new store holds; the connection and its statements stay,
  // the page cache lets go of what the items took.
  HostStatus Empty();

 private:
  struct Statements;
  // A Database failure. Unless the file was only busy, the connection is marked broken
  // and the next Open starts afresh (it cannot close here: a transaction still
  // refers to it).
  HostStatus Failed(char const* what);
  HostStatus Refused(Utf8String why) { return HostStatus::Error(HostError::Refused, std::move(why)); }
  // Ok when parentId may hold an item of user's that is new (top level or the
  // user's own item) or moving (not under another user's item).
  HostStatus CheckParent(uint64_t parentId, Utf8String const& user, bool moving);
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
