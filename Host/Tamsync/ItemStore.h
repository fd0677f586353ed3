// The item store every user's client exchanges items through, whatever keeps them:
// a SQLite file in a directory (SqliteItemStore) or a PostgreSQL server
// (PgItemStore). The store is the one place that decides access: a user sees own
// items and the shared items of others, only the owner changes or deletes an item,
// new items go only to the top level or under the user's own items, and another
// user's private item is answered exactly like a missing one. Every call is one
// unit: it happens whole or not at all.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Host/Tamsync/ItemRecord.h"
#include "Host/Util/HostStatus.h"

namespace Tamsync {

class ItemStore {
 public:
  virtual ~ItemStore() = default;

  virtual bool IsOpen() const = 0;
  // Connects or opens when not open. A failure leaves the store closed; every
  // later call tries again.
  virtual HostStatus Open() = 0;

  // Stores a new item for record.owner: assigns record.id, its times and revision 1.
  virtual HostStatus Insert(ItemRecord& record) = 0;
  // Writes name, category, id triple, shared flag and parent key of record (and the
  // file when withFile) into the item record.id of record.module. Refused unless
  // user owns it, and refused as a conflict when record.revision is not 0 and the
  // item has moved past that revision. stored receives the row as it now is.
  // Unsharing the item records it as gone for the other users; sharing it again
  // takes that back.
  virtual HostStatus Update(ItemRecord const& record, bool withFile, Utf8String const& user,
                               ItemRecord& stored) = 0;
  // Removes the item and records it as deleted; refused unless user owns it.
  virtual HostStatus Delete(uint64_t id, Utf8String const& module, Utf8String const& user) = 0;
  // In one snapshot: the revision of every item that user may see (all modules), and
  // the full rows of those whose revision is not the one in known. known must be
  // what the caller kept of the previous answer, since a store may answer from what
  // changed after it; RestartReading makes the next answer start from nothing.
  virtual HostStatus ReadVisible(Utf8String const& user, std::map<uint64_t, int64_t> const& known,
                                    std::map<uint64_t, int64_t>& visible, std::vector<ItemRecord>& fetched) = 0;
  virtual void RestartReading() {}

  // The module's items that user has lost: deleted ones that were the user's or
  // were shared at some time, and others' items whose owner stopped sharing them.
  virtual HostStatus ReadGone(Utf8String const& user, Utf8String const& module, std::vector<GoneRecord>& gone) = 0;

  // "ok" when the stored items are consistent, else what is wrong; the store must be open.
  virtual Utf8String IntegrityCheck() = 0;
};

// How a refusal names an update whose item moved on since the caller's revision.
inline constexpr char const* CONFLICT_TEXT = "changed by another session since it was read";

}  // namespace Tamsync
