// The item store on a PostgreSQL server (PgSchema.h): every call is one call of
// one of the schema's functions, so the server decides access, and a call is
// carried out whole or not at all. Reading follows a cursor on transaction ids,
// so a client asks only for what changed since it last looked.
#pragma once

#include <optional>

#include "Host/Tamsync/ItemStore.h"
#include "Host/Tamsync/PgConnection.h"

namespace Tamsync {

class PgItemStore : public ItemStore {
 public:
  // user is who the client acts for: the server's session_user must be that role.
  PgItemStore(Utf8String url, Utf8String user, int callTimeoutMs);

  bool IsOpen() const override { return m_connection.IsOpen(); }
  // Connects, checks whose session it is and that the server holds an item store.
  HostStatus Open() override;

  HostStatus Insert(ItemRecord& record) override;
  HostStatus Update(ItemRecord const& record, bool withFile, Utf8String const& user, ItemRecord& stored) override;
  HostStatus Delete(uint64_t id, Utf8String const& module, Utf8String const& user) override;
  HostStatus ReadVisible(Utf8String const& user, std::map<uint64_t, int64_t> const& known,
                            std::map<uint64_t, int64_t>& visible, std::vector<ItemRecord>& fetched) override;
  void RestartReading() override { m_cursor.reset(); }
  HostStatus ReadGone(Utf8String const& user, Utf8String const& module, std::vector<GoneRecord>& gone) override;
  Utf8String IntegrityCheck() override;

  // The store's own id, read when it opened; names the user's cache of it.
  Utf8String const& StoreId() const { return m_storeId; }

  // Connects to url and answers the server's session_user.
  static HostStatus SessionUser(Utf8String const& url, Utf8String& user);

 private:
  HostStatus Failed(char const* what, PgAnswer const& answer);
  // After an insert whose outcome the lost connection hid: connects again and
  // looks for the item by its guid.
  HostStatus ResolveInsert(ItemRecord& record, PgAnswer const& lost);
  HostStatus ReadInTransaction(std::map<uint64_t, int64_t> const& known, std::map<uint64_t, int64_t>& visible,
                                  std::vector<ItemRecord>& fetched, std::optional<Utf8String>& cursor);

  PgConnection m_connection;
  Utf8String m_user;
  Utf8String m_storeId;
  std::optional<Utf8String> m_cursor;   // none: the next read lists everything
};

}  // namespace Tamsync
