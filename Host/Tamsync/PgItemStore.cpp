// The store's calls, each one function of the schema "clustrel" with its
// values as parameters. A refusal of the server (SQLSTATE class CX) is passed
// on with the server's text; any other failure names what the store was doing.
#include "Host/Tamsync/PgItemStore.h"

#include "Host/Tamsync/PgSchema.h"

namespace Tamsync {

namespace {

// PgConnection remembers prepared statements by name alone, so a name must not be used twice: the
// second statement would run the SQL prepared for the first. Answers are read by column position,
// so the order of each column list is bound to the function that reads it, ReadInserted for INSERT
// and FIND, ReadRow for UPDATE and ITEMS.
PgStatement const SESSION_USER{"clustrel_session_user", "SELECT session_user"};
PgStatement const STORE_ID{"clustrel_store_id", "SELECT clustrel.store_id()"};
PgStatement const INSERT{"clustrel_insert",
                         "SELECT id, owner, create_time, update_time, revision FROM "
                         "clustrel.insert_item($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)"};
PgStatement const FIND{"clustrel_find", "SELECT id, owner, create_time, update_time, revision FROM clustrel.find_item($1, $2)"};
// The columns are spelled out because update_item returns whole rows of clustrel.item, which also
// carry changed_xid. ITEMS can use SELECT * since the function's own RETURNS TABLE lists these
// same fifteen columns in this order.
PgStatement const UPDATE{"clustrel_update",
                         "SELECT id, module, module_version, owner, name, category, id_triple, is_shared, "
                         "parent_class_id, parent_id, item_guid, create_time, update_time, file_data, revision FROM "
                         "clustrel.update_item($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)"};
PgStatement const REMOVE{"clustrel_delete", "SELECT clustrel.delete_item($1, $2)"};
PgStatement const CURSOR{"clustrel_cursor", "SELECT clustrel.read_cursor()"};
PgStatement const CHANGES{"clustrel_changes", "SELECT id, revision, gone FROM clustrel.changes($1)"};
PgStatement const ITEMS{"clustrel_items", "SELECT * FROM clustrel.items($1)"};
PgStatement const GONE{"clustrel_gone", "SELECT * FROM clustrel.gone_items($1)"};
PgStatement const CHECK{"clustrel_check", "SELECT clustrel.integrity_check()"};

// Parameters travel as text; "t" is also the form PgAnswer::Bool looks for in answers.
std::string Bool(bool value) { return value ? "t" : "f"; }
std::string Number(uint64_t value) { return std::to_string(value); }

// A row of clustrel.items or clustrel.update_item, columns in ITEM_COLUMNS order.
ItemRecord ReadRow(PgAnswer const& answer, int row) {
  ItemRecord record;
  record.id = static_cast<uint64_t>(answer.Int(row, 0));
  record.module = answer.Text(row, 1);
  record.moduleVersion = answer.Text(row, 2);
  record.owner = answer.Text(row, 3);
  record.name = answer.Text(row, 4);
  record.category = answer.Text(row, 5);
  record.idTriple = answer.Text(row, 6);
  record.isShared = answer.Bool(row, 7);
  record.parentKey = QoInstanceKey(static_cast<uint64_t>(answer.Int(row, 8)), static_cast<uint64_t>(answer.Int(row, 9)));
  record.itemGuid = answer.Text(row, 10);
  record.createTime = answer.Text(row, 11);
  record.updateTime = answer.Text(row, 12);
  // libpq gives an empty text for NULL, so without this test an item that has no file would look
  // like one whose file is empty.
  if (!answer.IsNull(row, 13)) record.fileText = answer.Text(row, 13);
  record.revision = answer.Int(row, 14);
  return record;
}

// id, owner, create_time, update_time, revision of an inserted item.
void ReadInserted(PgAnswer const& answer, ItemRecord& record) {
  // Reads row 0 unchecked, so callers make sure first that there is one. The other fields of
  // record stay as the caller filled them.
  record.id = static_cast<uint64_t>(answer.Int(0, 0));
  record.owner = answer.Text(0, 1);
  record.createTime = answer.Text(0, 2);
  record.updateTime = answer.Text(0, 3);
  record.revision = answer.Int(0, 4);
}

}  // namespace

PgItemStore::PgItemStore(Utf8String url, Utf8String user, int callTimeoutMs)
    : m_connection(std::move(url), callTimeoutMs), m_user(std::move(user)) {}

namespace {

HostStatus Failure(Utf8String message) { return HostStatus::Error(HostError::Io, std::move(message)); }

}  // namespace

HostStatus PgItemStore::Failed(char const* what, PgAnswer const& answer) {
  // The server's own refusals, raised by the schema's functions with codes CX...
  if (answer.sqlState.starts_with("CX")) return HostStatus::Error(HostError::Refused, answer.error);
  // A lost connection is an Io failure, so a caller can tell it from an error the server answered
  // with.
  if (answer.connectionLost) return Failure(Utf8String(what) + ": " + answer.error);
  return HostStatus::Database(KYNDB_STATUS_Error, Utf8String(what) + ": " + answer.error);
}

HostStatus PgItemStore::SessionUser(Utf8String const& url, Utf8String& user) {
  PgConnection connection(url, 15000);
  HostStatus connected = connection.Connect();
  if (!connected.IsOk()) return connected;
  PgAnswer answer = connection.Run(SESSION_USER, {});
  if (!answer.Ok() || answer.Rows() != 1) return Failure("cannot ask the server who is signed in: " + answer.error);
  user = answer.Text(0, 0);
  return HostStatus::Ok();
}

HostStatus PgItemStore::Open() {
  if (m_connection.IsOpen()) return HostStatus::Ok();
  // Statements of a connection that is gone are prepared again on the new one.
  HostStatus connected = m_connection.Connect();
  if (!connected.IsOk()) return connected;
  PgAnswer who = m_connection.Run(SESSION_USER, {});
  if (!who.Ok() || who.Rows() != 1) return Failed("cannot ask the server who is signed in", who);
  // The schema's functions and policies go by session_user, so a session of another role would
  // store and show that role's items. It is closed at once, or IsOpen would let later calls use
  // it.
  if (who.Text(0, 0) != m_user) {
    m_connection.Close();
    return HostStatus::Error(HostError::Refused, "the server signed in " + who.Text(0, 0) + ", not " + m_user);
  }
  PgAnswer id = m_connection.Run(STORE_ID, {});
  if (!id.Ok() || id.Rows() != 1 || id.IsNull(0, 0)) {
    // Taken before Close, after which ServerName can only say "no server".
    Utf8String server = m_connection.ServerName();
    m_connection.Close();
    return Failure("the server " + server + " holds no item store this user may use (" + id.error +
                   "): run store init and add-user");
  }
  // m_cursor is kept over a reconnect: it is a transaction id of the server, not of the
  // connection, so reading goes on from where it stopped.
  m_storeId = id.Text(0, 0);
  return HostStatus::Ok();
}

HostStatus PgItemStore::Insert(ItemRecord& record) {
  if (!m_connection.IsOpen()) return Failure("the item store is not open");
  PgParams params{record.module,
                  record.moduleVersion,
                  record.name,
                  record.category,
                  record.idTriple,
                  Bool(record.isShared),
                  Number(record.parentKey.GetClassId()),
                  Number(record.parentKey.GetInstanceId()),
                  record.itemGuid,
                  record.fileText ? std::optional<std::string>(*record.fileText) : std::nullopt};
  PgAnswer answer = m_connection.Run(INSERT, params);
  // The insert may have been committed before the connection went. Sending it again could store
  // the item twice, as the index on item_guid is not a unique one, so the outcome is looked up
  // instead.
  if (answer.connectionLost) return ResolveInsert(record, answer);
  if (!answer.Ok() || answer.Rows() != 1) return Failed("cannot store the item", answer);
  ReadInserted(answer, record);
  return HostStatus::Ok();
}

HostStatus PgItemStore::ResolveInsert(ItemRecord& record, PgAnswer const& lost) {
  Utf8String const unknown = "cannot store the item: " + lost.error;
  // The loss closed the connection, so Open really connects again and repeats its checks of user
  // and store.
  if (!Open().IsOk()) return Failure(unknown + "; whether it was stored shows once the server answers again");
  PgAnswer found = m_connection.Run(FIND, {record.module, record.itemGuid});
  if (!found.Ok()) return Failure(unknown + "; whether it was stored shows once the server answers again");
  if (found.Rows() == 0) return Failure(unknown + "; it was not stored");
  // The caller gets the same values the lost answer would have brought, and the insert counts as
  // done.
  ReadInserted(found, record);
  return HostStatus::Ok();
}

HostStatus PgItemStore::Update(ItemRecord const& record, bool withFile, Utf8String const&, ItemRecord& stored) {
  if (!m_connection.IsOpen()) return Failure("the item store is not open");
  // The revision is the one the caller last read: with 4 here and 5 on the server the change is
  // refused with CX003, with 5 it is made and becomes 6. A revision of 0 skips that comparison.
  // When withFile is false the server keeps its file, whatever fileText holds.
  PgParams params{Number(record.id),
                  record.module,
                  std::to_string(record.revision),
                  record.name,
                  record.category,
                  record.idTriple,
                  Bool(record.isShared),
                  Number(record.parentKey.GetClassId()),
                  Number(record.parentKey.GetInstanceId()),
                  Bool(withFile),
                  record.fileText ? std::optional<std::string>(*record.fileText) : std::nullopt};
  PgAnswer answer = m_connection.Run(UPDATE, params);
  if (!answer.Ok() || answer.Rows() != 1) return Failed("cannot change the item", answer);
  stored = ReadRow(answer, 0);
  return HostStatus::Ok();
}

HostStatus PgItemStore::Delete(uint64_t id, Utf8String const& module, Utf8String const&) {
  if (!m_connection.IsOpen()) return Failure("the item store is not open");
  PgAnswer answer = m_connection.Run(REMOVE, {Number(id), module});
  // The function returns nothing to read, and an id the user cannot see raises CX001, so an answer
  // without error means the item was deleted.
  if (!answer.Ok()) return Failed("cannot delete the item", answer);
  return HostStatus::Ok();
}

// known and visible must be different maps, because visible is emptied before known is read.
HostStatus PgItemStore::ReadVisible(Utf8String const&, std::map<uint64_t, int64_t> const& known,
                                       std::map<uint64_t, int64_t>& visible, std::vector<ItemRecord>& fetched) {
  if (!m_connection.IsOpen()) return Failure("the item store is not open");
  visible.clear();
  fetched.clear();
  // One snapshot for the cursor and what it covers.
  PgAnswer begun = m_connection.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  if (!begun.Ok()) return Failed("cannot read the item store", begun);
  std::optional<Utf8String> cursor;
  HostStatus read = ReadInTransaction(known, visible, fetched, cursor);
  // Without a connection there is no transaction left to end.
  if (!m_connection.IsOpen()) return read;
  PgAnswer ended = m_connection.Exec(read.IsOk() ? "COMMIT" : "ROLLBACK");
  if (!read.IsOk()) return read;
  if (!ended.Ok()) return Failed("cannot read the item store", ended);
  // Moved on only after the whole read went well, so a failed one is asked for again from the old
  // cursor.
  m_cursor = cursor;
  return HostStatus::Ok();
}

HostStatus PgItemStore::ReadInTransaction(std::map<uint64_t, int64_t> const& known,
                                             std::map<uint64_t, int64_t>& visible, std::vector<ItemRecord>& fetched,
                                             std::optional<Utf8String>& cursor) {
  // The cursor is the oldest transaction still running in this snapshot. If 100 is running and 105
  // has committed, it is 100; the next read asks for changes from 100 on, finds 100 if it has
  // committed by then, and gets 105 a second time, which the revision test below drops.
  PgAnswer next = m_connection.Run(CURSOR, {});
  if (!next.Ok() || next.Rows() != 1) return Failed("cannot read the item store", next);
  cursor = next.Text(0, 0);
  PgAnswer changes = m_connection.Run(CHANGES, {m_cursor ? std::optional<std::string>(*m_cursor) : std::nullopt});
  if (!changes.Ok()) return Failed("cannot list the items", changes);
  // Since a cursor: what the caller kept, moved on by what changed after it.
  if (m_cursor) visible = known;
  for (int row = 0; row < changes.Rows(); ++row) {
    auto id = static_cast<uint64_t>(changes.Int(row, 0));
    // A gone row carries revision 0, which must not get into visible.
    if (changes.Bool(row, 2))
      visible.erase(id);
    else
      visible[id] = changes.Int(row, 1);
  }
  // With a cursor, known {7: 2, 9: 1} and the changes 7 at revision 3, 9 gone and 12 at revision
  // 1, visible becomes {7: 3, 12: 1}. Both differ from known, so wanted is "7,12" and goes out as
  // the array text "{7,12}".
  std::string wanted;
  for (auto const& [id, revision] : visible) {
    auto it = known.find(id);
    if (it != known.end() && it->second == revision) continue;
    wanted += (wanted.empty() ? "" : ",") + std::to_string(id);
  }
  if (wanted.empty()) return HostStatus::Ok();
  PgAnswer rows = m_connection.Run(ITEMS, {"{" + wanted + "}"});
  if (!rows.Ok()) return Failed("cannot read the items", rows);
  for (int row = 0; row < rows.Rows(); ++row) fetched.push_back(ReadRow(rows, row));
  return HostStatus::Ok();
}

HostStatus PgItemStore::ReadGone(Utf8String const&, Utf8String const& module, std::vector<GoneRecord>& gone) {
  if (!m_connection.IsOpen()) return Failure("the item store is not open");
  gone.clear();
  PgAnswer answer = m_connection.Run(GONE, {module});
  if (!answer.Ok()) return Failed("cannot list the items that went", answer);
  for (int row = 0; row < answer.Rows(); ++row) {
    GoneRecord record;
    record.item.id = static_cast<uint64_t>(answer.Int(row, 0));
    // gone_items does not return the module, which is the one asked for.
    record.item.module = module;
    record.item.owner = answer.Text(row, 1);
    record.item.name = answer.Text(row, 2);
    record.item.category = answer.Text(row, 3);
    record.item.idTriple = answer.Text(row, 4);
    record.item.itemGuid = answer.Text(row, 5);
    // The other reason is 'unshared': the item still exists, but only its owner sees it. The
    // server lists such rows to other users only.
    record.deleted = answer.Text(row, 6) == "deleted";
    gone.push_back(std::move(record));
  }
  return HostStatus::Ok();
}

Utf8String PgItemStore::IntegrityCheck() {
  if (!m_connection.IsOpen()) return "not open";
  PgAnswer answer = m_connection.Run(CHECK, {});
  // The server looks only at items this user may see, so "ok" speaks for those and not for the
  // whole store.
  return answer.Ok() && answer.Rows() == 1 ? answer.Text(0, 0) : "failed: " + answer.error;
}

}  // namespace Tamsync
