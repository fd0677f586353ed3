// The per-user cache database.
//
// Tables:
//   CacheInfo(Key, Value)  "UserId" = the user the file belongs to
//   Item(Id, ...)          the columns of the store's Item table; Id is the store's id
#include "Host/Tamsync/ItemCache.h"

#include <cstdio>
#include <filesystem>

namespace Tamsync {

namespace {

// Runs on every open, so both statements use IF NOT EXISTS and leave an existing cache's rows
// alone. Id has no AUTOINCREMENT here because the ids are assigned by the store.
Utf8String const CACHE_SCHEMA = Utf8String("CREATE TABLE IF NOT EXISTS CacheInfo(Key TEXT PRIMARY KEY, Value TEXT NOT NULL);"
                                           "CREATE TABLE IF NOT EXISTS Item(Id INTEGER PRIMARY KEY, ") +
                                ITEM_TABLE_COLUMNS + ");";

// The listing leaves the files out: they can be large and are read one at a time.
Utf8String const LIST_COLUMNS =
    "Id, Module, ModuleVersion, Owner, Name, Category, IdTriple, IsShared, ParentClassId, ParentId, ItemGuid, "
    "CreateTime, UpdateTime, NULL, Revision";

// FNV-1a over the bytes, wrapping modulo 2^64. The result is part of the cache's file name, so it
// must stay the same between runs and builds; changing it would make existing caches unreachable.
uint64_t Fnv1a64(Utf8String const& text) {
  uint64_t hash = 14695981039346656037ull;
  // Reading bytes as unsigned keeps values from 0x80 up from being sign-extended, which would make
  // the hash depend on the platform's char type.
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

// The statements prepared on one connection, created and dropped together with it by Open and
// Close.
struct ItemCache::Statements {
  SqliteStatement claim, owner, revisions, put, remove, list, file, empty;

  // Stops at the first statement that fails, and Open then closes everything. In put, ?1 is the id
  // and ?2 to ?15 are the fourteen fields of BindItemFields. In list, an empty ?3 or ?4 switches
  // that filter off.
  bool Prepare(sqlite3* db) {
    return claim.Prepare(db, "INSERT OR IGNORE INTO CacheInfo VALUES('UserId', ?1)") &&
           owner.Prepare(db, "SELECT Value FROM CacheInfo WHERE Key = 'UserId'") &&
           revisions.Prepare(db, "SELECT Id, Revision FROM Item") &&
           put.Prepare(db, (Utf8String("INSERT OR REPLACE INTO Item(") + ITEM_COLUMNS +
                            ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)")
                               .c_str()) &&
           remove.Prepare(db, "DELETE FROM Item WHERE Id = ?1") &&
           list.Prepare(db, ("SELECT " + LIST_COLUMNS +
                             " FROM Item WHERE Module = ?1 AND (Owner = ?2 OR IsShared <> 0)"
                             " AND (?3 = '' OR Category = ?3) AND (?4 = '' OR Owner = ?4) ORDER BY Id")
                                .c_str()) &&
           file.Prepare(db, "SELECT FileData FROM Item WHERE Id = ?1 AND Module = ?2 AND (Owner = ?3 OR IsShared <> 0)") &&
           empty.Prepare(db, "DELETE FROM Item");
  }
};

ItemCache::ItemCache(Utf8String directory, Utf8String user, int busyTimeoutMs, FaultPlan& faults)
    : m_directory(std::move(directory)), m_user(std::move(user)), m_busyTimeoutMs(busyTimeoutMs), m_faults(faults) {}

// Defined here because Statements is complete only in this file, and unique_ptr needs the complete
// type to delete it.
ItemCache::~ItemCache() = default;

// For example, "a.b" and "a b" both become the readable part "a_b"; the hash of the full id keeps
// their files apart.
Utf8String ItemCache::FileNameFor(Utf8String const& user) {
  Utf8String readable;
  for (char c : user) {
    // The cap counts bytes, so a multibyte character takes several places, each written as an
    // underscore.
    if (readable.size() >= 32) break;
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    readable += plain ? c : '_';
  }
  // Sixteen hex digits and the terminating NUL.
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a64(user)));
  return "sharing-cache-" + readable + "-" + hash + ".db";
}

void ItemCache::Close() {
  // Statements go first, since SQLite does not fully close a connection that still has unfinalized
  // ones.
  m_statements.reset();
  m_db.reset();
  m_broken = false;
}

HostStatus ItemCache::Open() {
  // A connection that Failed marked as broken is replaced here; a healthy one is kept and the call
  // ends at the next line.
  if (m_db && m_broken) Close();
  if (m_db) return HostStatus::Ok();
  auto path = (std::filesystem::path(m_directory.c_str()) / FileNameFor(m_user).c_str()).string();
  HostStatus opened = SharingDatabase::Open(path, m_busyTimeoutMs, CACHE_SCHEMA.c_str(), m_db);
  if (!opened.IsOk()) return opened;
  m_statements = std::make_unique<Statements>();
  if (!m_statements->Prepare(m_db->Connection())) {
    // The failure is built before Close because it is read from the connection that Close
    // destroys.
    auto result = DatabaseFailure(*m_db, "cannot prepare the cache");
    Close();
    return result;
  }
  // The insert is ignored when a UserId row exists, so the first user to open the file claims it
  // and later opens change nothing. Reading the row back then shows whose file it is. Each use
  // sits in its own block so that it ends before Close can free its statement.
  int claimed;
  {
    StatementUse claim(m_statements->claim);
    claim.Bind(1, m_user);
    claimed = claim.Run();
  }
  if (claimed != SQLITE_OK) {
    auto result = DatabaseFailure(*m_db, "cannot claim the cache");
    Close();
    return result;
  }
  bool mine = false;
  {
    StatementUse owner(m_statements->owner);
    // A missing row or a failed read also counts as not being this user's file.
    mine = owner.Step() == SQLITE_ROW && owner.Text(0) == m_user;
  }
  if (!mine) {
    Close();
    return HostStatus::Error(HostError::Refused, "the cache " + path + " belongs to another user");
  }
  return HostStatus::Ok();
}

HostStatus ItemCache::Failed(char const* what) {
  // The mask reduces an extended code to its primary one: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xff is 5, SQLITE_BUSY. Busy and locked mean another connection is in the way, so the
  // connection is kept; any other code makes the next Open replace it.
  int code = sqlite3_errcode(m_db->Connection()) & 0xff;
  if (code != SQLITE_BUSY && code != SQLITE_LOCKED) m_broken = true;
  return DatabaseFailure(*m_db, what);
}

// Turns a nonzero status from the fault plan into a failure. It bypasses Failed, so a planned
// failure does not mark the connection as broken.
HostStatus ItemCache::Planned(WriteSite site) {
  if (KynDbStatus const planned = m_faults.OnWrite(site))
    return HostStatus::Database(planned, "a planned write failure in the cache");
  return HostStatus::Ok();
}

HostStatus ItemCache::Revisions(std::map<uint64_t, int64_t>& out) {
  if (!m_db) return HostStatus::Error(HostError::Io, "the cache is not open");
  out.clear();
  StatementUse use(m_statements->revisions);
  int rc;
  while ((rc = use.Step()) == SQLITE_ROW) out.emplace(use.Id(0), use.Int(1));
  // Only SQLITE_DONE means that all rows were read; after any other ending, out may hold just part
  // of them.
  return rc == SQLITE_DONE ? HostStatus::Ok() : Failed("cannot read the cache");
}

// All changes share one transaction, and every early return leaves before Commit. Rows are written
// before ids are removed, so an id present in both lists ends up removed.
HostStatus ItemCache::Apply(std::vector<ItemRecord> const& rows, std::vector<uint64_t> const& removed) {
  if (!m_db) return HostStatus::Error(HostError::Io, "the cache is not open");
  WriteTransaction transaction(*m_db);
  if (transaction.BeginResult() != SQLITE_OK) return Failed("cannot write the cache");
  for (auto const& row : rows) {
    StatementUse use(m_statements->put);
    use.BindId(1, row.id);
    // Parameter 1 is the id, so the shared fields start at 2.
    BindItemFields(use, 2, row);
    if (HostStatus planned = Planned(WriteSite::CacheWrite); !planned.IsOk()) return planned;
    if (use.Run() != SQLITE_OK) return Failed("cannot cache an item");
  }
  for (uint64_t id : removed) {
    StatementUse use(m_statements->remove);
    use.BindId(1, id);
    if (HostStatus planned = Planned(WriteSite::CacheWrite); !planned.IsOk()) return planned;
    if (use.Run() != SQLITE_OK) return Failed("cannot remove a cached item");
  }
  // Separate from the checks per write, so a failure can be planned for the point where all rows
  // are written but not yet committed.
  if (HostStatus planned = Planned(WriteSite::CacheCommit); !planned.IsOk()) return planned;
  return transaction.Commit() == SQLITE_OK ? HostStatus::Ok() : Failed("cannot commit the cache");
}

HostStatus ItemCache::Empty() {
  if (!m_db) return HostStatus::Error(HostError::Io, "the cache is not open");
  WriteTransaction transaction(*m_db);
  if (transaction.BeginResult() != SQLITE_OK) return Failed("cannot write the cache");
  {
    // Deletes items only; the UserId row in CacheInfo stays, which keeps the file claimed. The
    // block ends the statement's use before the commit.
    StatementUse use(m_statements->empty);
    if (HostStatus planned = Planned(WriteSite::CacheWrite); !planned.IsOk()) return planned;
    if (use.Run() != SQLITE_OK) return Failed("cannot empty the cache");
  }
  if (HostStatus planned = Planned(WriteSite::CacheCommit); !planned.IsOk()) return planned;
  if (transaction.Commit() != SQLITE_OK) return Failed("cannot commit the emptied cache");
  sqlite3_db_release_memory(m_db->Connection());   // the pages the items took
  return HostStatus::Ok();
}

HostStatus ItemCache::List(Utf8String const& module, Utf8String const& category, Utf8String const& owner,
                              std::vector<ItemRecord>& out) {
  if (!m_db) return HostStatus::Error(HostError::Io, "the cache is not open");
  out.clear();
  StatementUse use(m_statements->list);
  // The user in ?2 decides what is visible, while owner in ?4 only narrows it: asking for another
  // owner's items gives just the shared ones.
  use.Bind(1, module).Bind(2, m_user).Bind(3, category).Bind(4, owner);
  int rc;
  while ((rc = use.Step()) == SQLITE_ROW) out.push_back(ReadItemRecord(use));
  return rc == SQLITE_DONE ? HostStatus::Ok() : Failed("cannot list the cache");
}

HostStatus ItemCache::ReadFile(uint64_t id, Utf8String const& module, bool& found,
                                  std::optional<Utf8String>& fileText) {
  if (!m_db) return HostStatus::Error(HostError::Io, "the cache is not open");
  StatementUse use(m_statements->file);
  use.BindId(1, id).Bind(2, module).Bind(3, m_user);
  int rc = use.Step();
  // Errors return before the outputs are touched. Otherwise an item that is absent or not visible
  // gives found = false, and an item without a file gives found = true with fileText empty.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Failed("cannot read the cache");
  found = rc == SQLITE_ROW;
  fileText.reset();
  if (found && !use.IsNull(0)) fileText = use.Text(0);
  return HostStatus::Ok();
}

}  // namespace Tamsync
