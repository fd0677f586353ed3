// A user's cache database: the copy of the items that user may see, as of the last
// refresh from the item store, plus the user's own writes as they happen. Listing
// and file reads come from here; only a refresh brings in other users' changes.
// One file per user in the store directory, so a user's hosts share it.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Host/Tamsync/ItemRecord.h"
#include "Host/Tamsync/SharingDatabase.h"

namespace Tamsync {

class ItemCache {
 public:
  // faults is consulted before each write; it must outlive the cache.
  ItemCache(Utf8String directory, Utf8String user, int busyTimeoutMs, FaultPlan& faults);
  ~ItemCache();
  ItemCache(ItemCache const&) = delete;
  ItemCache& operator=(ItemCache const&) = delete;

  // The cache file of user in directory. Readable letters of the id and a hash of
  // all of it, so no id can name a path outside the directory or another user's file.
  static Utf8String FileNameFor(Utf8String const& user);

  bool IsOpen() const { return m_db != nullptr; }
  // Opens the file when it is not open; refuses a file that belongs to another user.
  HostStatus Open();
  void Close();

  // id -> revision of every cached item.
  HostStatus Revisions(std::map<uint64_t, int64_t>& out);
  // Writes the rows (replacing those with the same id) and removes the ids, as one unit.
  HostStatus Apply(std::vector<ItemRecord> const& rows, std::vector<uint64_t> const& removed);
  // The module's items the user may see, in id order, without their files; an empty
  // category or owner matches every item.
  HostStatus List(Utf8String const& module, Utf8String const& category, Utf8String const& owner,
                     std::vector<ItemRecord>& out);
  // Removes every cached item in one write and lets go of the pages they took;
  // the file stays the user's.
  HostStatus Empty();
  // The file of one item the user may see. found is false when there is no such item.
  HostStatus ReadFile(uint64_t id, Utf8String const& module, bool& found, std::optional<Utf8String>& fileText);

 private:
  struct Statements;
  HostStatus Failed(char const* what);
  HostStatus Planned(WriteSite site);

  Utf8String m_directory;
  Utf8String m_user;
  int m_busyTimeoutMs;
  std::unique_ptr<SharingDatabase> m_db;
  std::unique_ptr<Statements> m_statements;   // released before m_db closes
  bool m_broken = false;
  FaultPlan& m_faults;
};

}  // namespace Tamsync
