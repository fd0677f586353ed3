// The item store's file, its statements and its access rules.
//
// Tables:
//   StoreInfo(Key, Value)  "Format" = "1"
//   Item(Id, Module, ModuleVersion, Owner, Name, Category, IdTriple, IsShared,
//        ParentClassId, ParentId, ItemGuid, CreateTime, UpdateTime, FileData, Revision)
//   Gone(Id, Module, Owner, Name, Category, IdTriple, ItemGuid, Reason, WasShared, Time)
//        one row per item that went: Reason 'deleted', or 'unshared' while its
//        owner keeps it unshared; WasShared tells whether others ever saw it.
//        A store without it (made before it was kept) gets it when opened.
#include "Host/Tamsync/SqliteItemStore.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "Host/Util/SqliteFile.h"

namespace Tamsync {

namespace {

// Keeps items in one SQLite file and decides, by owner and sharing flag, who may see or change
// them. Open comes first: it makes the connection and the prepared statements that the other calls
// share. Update and Delete check access, write the Gone table and then change the item inside one
// write transaction, which an early return rolls back. Insert and Update hand their result to the
// caller only after the commit. A failure other than a lock marks the connection broken, and the
// next Open replaces it.
Utf8String const STORE_SCHEMA = Utf8String("CREATE TABLE IF NOT EXISTS StoreInfo(Key TEXT PRIMARY KEY, Value TEXT NOT NULL);"
                                           "INSERT OR IGNORE INTO StoreInfo VALUES('Format', '1');"
                                           "CREATE TABLE IF NOT EXISTS Item(Id INTEGER PRIMARY KEY AUTOINCREMENT, ") +
                                ITEM_TABLE_COLUMNS + ");CREATE INDEX IF NOT EXISTS ItemByOwner ON Item(Owner);"
                                "CREATE TABLE IF NOT EXISTS Gone(Id INTEGER PRIMARY KEY, Module TEXT NOT NULL, "
                                "Owner TEXT NOT NULL, Name TEXT NOT NULL, Category TEXT NOT NULL, IdTriple TEXT NOT NULL, "
                                "ItemGuid TEXT NOT NULL, Reason TEXT NOT NULL, WasShared INTEGER NOT NULL, "
                                "Time TEXT NOT NULL);";

// The item's row as it goes, into Gone.
constexpr char const* RECORD_GONE =
    "INSERT OR REPLACE INTO Gone SELECT Id, Module, Owner, Name, Category, IdTriple, ItemGuid, ?2, ";

Utf8String NowText() { return DateTime::GetCurrentTimeUtc().ToString(); }

Utf8String ItemText(uint64_t id) { return "item " + std::to_string(id); }

constexpr char const* PARENT_REFUSED = "an item can only be placed at the top level or under the user's own items";

}  // namespace

// One set of prepared statements belongs to one connection: Open makes it and Close drops it. The
// calls share these objects, so two uses of the same statement must not overlap.
struct SqliteItemStore::Statements {
  SqliteStatement format, insert, access, ownParent, othersParent, update, updateWithFile, remove, visible, one;
  // recordDeleted sets WasShared when the item is shared now or already has a Gone row. Example:
  // item 7 is shared, then unshared, then deleted. IsShared is 0 by then, but the row left by the
  // unshare makes WasShared 1, so gone still reports the deletion to other users. An item that was
  // never shared gets 0, and its deletion is listed for its owner alone.
  SqliteStatement recordDeleted, recordUnshared, reshared, gone;
  // restartIds can be prepared only because the schema has run before: SQLite creates
  // sqlite_sequence along with the first AUTOINCREMENT table.
  SqliteStatement emptyItems, emptyGone, restartIds;

  // The && chain stops at the first statement that fails, so its error is still the connection's
  // last one when Open reports it. insert passes NULL for Id to let SQLite choose it, which puts
  // the remaining fourteen columns at ?1 to ?14.
  bool Prepare(sqlite3* db) {
    return format.Prepare(db, "SELECT Value FROM StoreInfo WHERE Key = 'Format'") &&
           insert.Prepare(db, (Utf8String("INSERT INTO Item(") + ITEM_COLUMNS +
                               ") VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)")
                                  .c_str()) &&
           access.Prepare(db, "SELECT Owner, IsShared, Revision, ParentId FROM Item WHERE Id = ?1 AND Module = ?2") &&
           ownParent.Prepare(db, "SELECT 1 FROM Item WHERE Id = ?1 AND Owner = ?2") &&
           othersParent.Prepare(db, "SELECT 1 FROM Item WHERE Id = ?1 AND Owner <> ?2 AND IsShared <> 0") &&
           update.Prepare(db,
                          "UPDATE Item SET Name = ?2, Category = ?3, IdTriple = ?4, IsShared = ?5, "
                          "ParentClassId = ?6, ParentId = ?7, UpdateTime = ?8, Revision = Revision + 1 WHERE Id = ?1") &&
           updateWithFile.Prepare(db,
                                  "UPDATE Item SET Name = ?2, Category = ?3, IdTriple = ?4, IsShared = ?5, "
                                  "ParentClassId = ?6, ParentId = ?7, UpdateTime = ?8, FileData = ?9, "
                                  "Revision = Revision + 1 WHERE Id = ?1") &&
           remove.Prepare(db, "DELETE FROM Item WHERE Id = ?1") &&
           visible.Prepare(db, "SELECT Id, Revision FROM Item WHERE Owner = ?1 OR IsShared <> 0") &&
           one.Prepare(db, (Utf8String("SELECT ") + ITEM_COLUMNS + " FROM Item WHERE Id = ?1").c_str()) &&
           recordDeleted.Prepare(db, (Utf8String(RECORD_GONE) +
                                      "IsShared <> 0 OR EXISTS(SELECT 1 FROM Gone g WHERE g.Id = Item.Id), ?3 "
                                      "FROM Item WHERE Id = ?1")
                                         .c_str()) &&
           recordUnshared.Prepare(db, (Utf8String(RECORD_GONE) + "1, ?3 FROM Item WHERE Id = ?1 AND IsShared <> 0").c_str()) &&
           reshared.Prepare(db, "DELETE FROM Gone WHERE Id = ?1 AND Reason = 'unshared'") &&
           gone.Prepare(db,
                        "SELECT Id, Owner, Name, Category, IdTriple, ItemGuid, Reason FROM Gone WHERE Module = ?1 AND "
                        "((Reason = 'deleted' AND (Owner = ?2 OR WasShared <> 0)) OR (Reason = 'unshared' AND Owner <> ?2)) "
                        "ORDER BY Id") &&
           emptyItems.Prepare(db, "DELETE FROM Item") && emptyGone.Prepare(db, "DELETE FROM Gone") &&
           restartIds.Prepare(db, "DELETE FROM sqlite_sequence WHERE name = 'Item'");
  }
};

SqliteItemStore::SqliteItemStore(Utf8String directory, int busyTimeoutMs, FaultPlan& faults)
    : m_directory(std::move(directory)), m_busyTimeoutMs(busyTimeoutMs), m_faults(faults) {}

// Defined here because Statements is an incomplete type in the header, and deleting it needs the
// full one.
SqliteItemStore::~SqliteItemStore() = default;

// The statements go before their connection: sqlite3_close_v2 keeps a connection alive for as long
// as statements of it are not finalized.
void SqliteItemStore::Close() {
  m_statements.reset();
  m_db.reset();
  m_broken = false;
}

// May be called before each piece of work: a working connection is kept and a broken one is
// replaced. Whichever step fails, m_db ends up null, so the next call starts afresh and the other
// methods answer that the store is not open.
HostStatus SqliteItemStore::Open() {
  if (m_db && m_broken) Close();
  if (m_db) return HostStatus::Ok();
  std::error_code ec;
  std::filesystem::create_directories(m_directory.c_str(), ec);
  if (ec) return HostStatus::Error(HostError::Io, "cannot create the store directory " + m_directory + ": " + ec.message());
  auto path = (std::filesystem::path(m_directory.c_str()) / FILE_NAME).string();
  HostStatus opened = SharingDatabase::Open(path, m_busyTimeoutMs, STORE_SCHEMA.c_str(), m_db);
  if (!opened.IsOk()) return opened;
  m_statements = std::make_unique<Statements>();
  if (!m_statements->Prepare(m_db->Connection())) {
    // The message is taken before Close, which destroys the connection that holds it.
    auto result = DatabaseFailure(*m_db, "cannot prepare the item store");
    Close();
    return result;
  }
  bool known;
  {
    // The block ends this use before the Close below can destroy its statement.
    StatementUse format(m_statements->format);
    known = format.Step() == SQLITE_ROW && format.Text(0) == "1";
  }
  // INSERT OR IGNORE in the schema leaves an existing Format row alone, so a file that says 2
  // still says 2 here and is turned down.
  if (!known) {
    Close();
    return HostStatus::Error(HostError::BadInput, "the item store " + path + " has a format this host does not know");
  }
  return HostStatus::Ok();
}

// Call it right after the failing step, while the connection still holds that error, and only with
// m_db set. The mask reduces an extended result code to its primary one: SQLITE_BUSY_SNAPSHOT is
// 517, and 517 & 0xff is 5, SQLITE_BUSY. A lock held by someone else passes, so it does not cost
// the connection.
HostStatus SqliteItemStore::Failed(char const* what) {
  int code = sqlite3_errcode(m_db->Connection()) & 0xff;
  // The connection is only marked, not closed, because the caller's transaction and statement uses
  // still refer to it while they unwind.
  if (code != SQLITE_BUSY && code != SQLITE_LOCKED) m_broken = true;
  return DatabaseFailure(*m_db, what);
}

// Stands just before a write or a commit, so that returning its failure rolls back whatever the
// transaction has done. It bypasses Failed, so a planned failure does not mark the connection
// broken.
HostStatus SqliteItemStore::Planned(WriteSite site) {
  if (KynDbStatus const planned = m_faults.OnWrite(site)) return HostStatus::Database(planned, "a planned write failure");
  return HostStatus::Ok();
}

// Runs inside the caller's write transaction, so the parent cannot change between this check and
// the commit. Parent 0 is the top level and needs no lookup.
HostStatus SqliteItemStore::CheckParent(uint64_t parentId, Utf8String const& user, bool moving) {
  if (parentId == 0) return HostStatus::Ok();
  // A new item needs a parent of the user's; a moved one only must not go under
  // another user's item (a parent that went away is a stale link the owner mends).
  StatementUse use(moving ? m_statements->othersParent : m_statements->ownParent);
  use.BindId(1, parentId).Bind(2, user);
  int rc = use.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed("cannot read the parent item");
  // A row is good from ownParent but bad from othersParent, so "found" has to differ from moving.
  // With an id that no item has, nothing is found: a new item is refused (false != false does not
  // hold), while a move passes (false != true).
  return (rc == SQLITE_ROW) != moving ? HostStatus::Ok() : Refused(PARENT_REFUSED);
}

HostStatus SqliteItemStore::Insert(ItemRecord& record) {
  if (!m_db) return HostStatus::Error(HostError::Io, "the item store is not open");
  // The work is done on a copy, so the caller's record stays as it was when a later step fails.
  ItemRecord row = record;
  row.createTime = row.updateTime = NowText();
  // Revisions start at 1 and each update adds 1. That keeps 0 free for Update, where it means that
  // no revision is compared.
  row.revision = 1;
  WriteTransaction transaction(*m_db);
  if (transaction.BeginResult() != SQLITE_OK) return Failed("cannot write the item store");
  if (HostStatus parent = CheckParent(row.parentKey.GetInstanceId(), row.owner, false); !parent.IsOk()) return parent;
  {
    StatementUse use(m_statements->insert);
    BindItemFields(use, 1, row);
    if (HostStatus planned = Planned(WriteSite::StoreWrite); !planned.IsOk()) return planned;
    if (use.Run() != SQLITE_OK) return Failed("cannot store the item");
  }
  // This value is kept per connection, so inserts by other processes do not disturb it, but it
  // must be read before this connection inserts again.
  row.id = static_cast<uint64_t>(sqlite3_last_insert_rowid(m_db->Connection()));
  if (HostStatus planned = Planned(WriteSite::StoreCommit); !planned.IsOk()) return planned;
  if (transaction.Commit() != SQLITE_OK) return Failed("cannot commit the item");
  record = std::move(row);
  return HostStatus::Ok();
}

HostStatus SqliteItemStore::Empty() {
  if (!m_db) return HostStatus::Error(HostError::Io, "the item store is not open");
  WriteTransaction transaction(*m_db);
  if (transaction.BeginResult() != SQLITE_OK) return Failed("cannot write the item store");
  // The three belong in one transaction. With ids starting from 1 again, a Gone row left for an
  // old item 1 would report the new item 1 as gone.
  for (SqliteStatement* statement : {&m_statements->emptyItems, &m_statements->emptyGone, &m_statements->restartIds}) {
    StatementUse use(*statement);
    if (HostStatus planned = Planned(WriteSite::StoreWrite); !planned.IsOk()) return planned;
    if (use.Run() != SQLITE_OK) return Failed("cannot empty the item store");
  }
  if (HostStatus planned = Planned(WriteSite::StoreCommit); !planned.IsOk()) return planned;
  if (transaction.Commit() != SQLITE_OK) return Failed("cannot commit the emptied item store");
  sqlite3_db_release_memory(m_db->Connection());   // the pages the items took
  return HostStatus::Ok();
}

// Ownership is judged by the stored row and user, never by record.owner. stored is written only on
// success.
HostStatus SqliteItemStore::Update(ItemRecord const& record, bool withFile, Utf8String const& user, ItemRecord& stored) {
  if (!m_db) return HostStatus::Error(HostError::Io, "the item store is not open");
  WriteTransaction transaction(*m_db);
  if (transaction.BeginResult() != SQLITE_OK) return Failed("cannot write the item store");
  // Empty means that the item stays where it is; 0 is a real target, the top level.
  std::optional<uint64_t> movesTo;   // the new parent, when the item moves
  {
    StatementUse access(m_statements->access);
    access.BindId(1, record.id).Bind(2, record.module);
    int rc = access.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed("cannot read the item");
    // An item the user may not see is answered as missing, so its existence does
    // not leak; one that is visible but not the user's is refused as such.
    bool visible = rc == SQLITE_ROW && (access.Text(0) == user || access.Int(1) != 0);
    if (!visible) return Refused("there is no " + ItemText(record.id));
    if (access.Text(0) != user) return Refused("only the owner may change " + ItemText(record.id));
    // Guards against overwriting someone's newer save. If the caller read revision 3 and another
    // host has saved since, the row holds 4 and the change is refused; if it still holds 3, the
    // update makes it 4.
    if (record.revision != 0 && access.Int(2) != record.revision)
      return Refused(ItemText(record.id) + " was " + CONFLICT_TEXT);
    // An unchanged parent is not checked again, so a plain edit cannot be refused because of what
    // became of the parent.
    if (access.Id(3) != record.parentKey.GetInstanceId()) movesTo = record.parentKey.GetInstanceId();
  }
  if (movesTo)
    if (HostStatus parent = CheckParent(*movesTo, user, true); !parent.IsOk()) return parent;
  {
    // Before the row changes: an unshare keeps the item as others last saw it.
    StatementUse use(record.isShared ? m_statements->reshared : m_statements->recordUnshared);
    use.BindId(1, record.id);
    // reshared has no parameters beyond ?1. recordUnshared matches only a row that is still
    // shared: unsharing "Plan" while renaming it "Draft" records "Plan", and later edits of the
    // private item leave that Gone row alone.
    if (!record.isShared) use.Bind(2, Utf8String("unshared")).Bind(3, NowText());
    if (HostStatus planned = Planned(WriteSite::StoreWrite); !planned.IsOk()) return planned;
    if (use.Run() != SQLITE_OK) return Failed("cannot record the item's sharing");
  }
  {
    StatementUse use(withFile ? m_statements->updateWithFile : m_statements->update);
    use.BindId(1, record.id)
        .Bind(2, record.name)
        .Bind(3, record.category)
        .Bind(4, record.idTriple)
        .Bind(5, int64_t(record.isShared ? 1 : 0))
        .BindId(6, record.parentKey.GetClassId())
        .BindId(7, record.parentKey.GetInstanceId())
        .Bind(8, NowText());
    // With withFile set and no fileText, the stored file is cleared. Without withFile the
    // statement has no ?9, and FileData keeps its value.
    if (withFile) {
      if (record.fileText)
        use.Bind(9, *record.fileText);
      else
        use.BindNull(9);
    }
    if (HostStatus planned = Planned(WriteSite::StoreWrite); !planned.IsOk()) return planned;
    if (use.Run() != SQLITE_OK) return Failed("cannot change the item");
  }
  ItemRecord row;
  {
    // Read back before the commit, while the write lock keeps others out, so the row carries
    // exactly this change's revision along with the columns the update does not set, such as Owner
    // and CreateTime.
    StatementUse one(m_statements->one);
    one.BindId(1, record.id);
    if (one.Step() != SQLITE_ROW) return Failed("cannot read the changed item");
    row = ReadItemRecord(one);
  }
  if (HostStatus planned = Planned(WriteSite::StoreCommit); !planned.IsOk()) return planned;
  if (transaction.Commit() != SQLITE_OK) return Failed("cannot commit the change");
  stored = std::move(row);
  return HostStatus::Ok();
}

// Uses the same visibility and owner tests as Update but compares no revision, so the owner's
// delete also removes a version the caller has not read.
HostStatus SqliteItemStore::Delete(uint64_t id, Utf8String const& module, Utf8String const& user) {
  if (!m_db) return HostStatus::Error(HostError::Io, "the item store is not open");
  WriteTransaction transaction(*m_db);
  if (transaction.BeginResult() != SQLITE_OK) return Failed("cannot write the item store");
  {
    StatementUse access(m_statements->access);
    access.BindId(1, id).Bind(2, module);
    int rc = access.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed("cannot read the item");
    bool visible = rc == SQLITE_ROW && (access.Text(0) == user || access.Int(1) != 0);
    if (!visible) return Refused("there is no " + ItemText(id));
    if (access.Text(0) != user) return Refused("only the owner may delete " + ItemText(id));
  }
  {
    // Has to run before the removal, since it copies the row out of Item and would find nothing
    // afterwards. Gone is keyed by item id, so OR REPLACE turns an earlier 'unshared' row into the
    // 'deleted' one.
    StatementUse use(m_statements->recordDeleted);
    use.BindId(1, id).Bind(2, Utf8String("deleted")).Bind(3, NowText());
    if (HostStatus planned = Planned(WriteSite::StoreWrite); !planned.IsOk()) return planned;
    if (use.Run() != SQLITE_OK) return Failed("cannot record the deletion");
  }
  {
    StatementUse use(m_statements->remove);
    use.BindId(1, id);
    if (HostStatus planned = Planned(WriteSite::StoreWrite); !planned.IsOk()) return planned;
    if (use.Run() != SQLITE_OK) return Failed("cannot delete the item");
  }
  if (HostStatus planned = Planned(WriteSite::StoreCommit); !planned.IsOk()) return planned;
  if (transaction.Commit() != SQLITE_OK) return Failed("cannot commit the deletion");
  return HostStatus::Ok();
}

// known maps the ids the caller holds to their revisions. With known {1:2, 2:5} and visible {1:2,
// 2:6, 3:1}, items 2 and 3 are fetched. An id in known but not in visible is no longer there for
// this user. Items of every module are listed.
HostStatus SqliteItemStore::ReadVisible(Utf8String const& user, std::map<uint64_t, int64_t> const& known,
                                     std::map<uint64_t, int64_t>& visible, std::vector<ItemRecord>& fetched) {
  if (!m_db) return HostStatus::Error(HostError::Io, "the item store is not open");
  // Both outputs fill up as rows arrive, so after a failure they may hold only a part.
  visible.clear();
  fetched.clear();
  // The list and the single reads below share one snapshot; without it, an item deleted in between
  // would make its read fail.
  ReadTransaction transaction(*m_db);
  if (transaction.BeginResult() != SQLITE_OK) return Failed("cannot read the item store");
  {
    StatementUse use(m_statements->visible);
    use.Bind(1, user);
    int rc;
    while ((rc = use.Step()) == SQLITE_ROW) visible.emplace(use.Id(0), use.Int(1));
    if (rc != SQLITE_DONE) return Failed("cannot list the items");
  }
  for (auto const& [id, revision] : visible) {
    auto it = known.find(id);
    if (it != known.end() && it->second == revision) continue;
    StatementUse one(m_statements->one);
    one.BindId(1, id);
    if (one.Step() != SQLITE_ROW) return Failed("cannot read an item");
    fetched.push_back(ReadItemRecord(one));
  }
  return HostStatus::Ok();
}

// One statement sees one snapshot by itself, so no transaction is opened. The fields of
// record.item not set below keep their defaults.
HostStatus SqliteItemStore::ReadGone(Utf8String const& user, Utf8String const& module, std::vector<GoneRecord>& gone) {
  if (!m_db) return HostStatus::Error(HostError::Io, "the item store is not open");
  gone.clear();
  StatementUse use(m_statements->gone);
  use.Bind(1, module).Bind(2, user);
  int rc;
  while ((rc = use.Step()) == SQLITE_ROW) {
    GoneRecord record;
    record.item.id = use.Id(0);
    record.item.module = module;
    record.item.owner = use.Text(1);
    record.item.name = use.Text(2);
    record.item.category = use.Text(3);
    record.item.idTriple = use.Text(4);
    record.item.itemGuid = use.Text(5);
    record.deleted = use.Text(6) == "deleted";
    gone.push_back(std::move(record));
  }
  // Any end other than SQLITE_DONE is a failure, and gone may then hold only some of the rows.
  return rc == SQLITE_DONE ? HostStatus::Ok() : Failed("cannot list the items that went");
}

Utf8String SqliteItemStore::IntegrityCheck() {
  if (!m_db) return "not open";
  return SqliteFile::IntegrityCheck(m_db->Connection());
}

}  // namespace Tamsync
