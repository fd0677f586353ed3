// The query group tests' fixture.
#include "rules/QueryGroupsFixture.h"

#include <sqlite3.h>

#include <algorithm>

#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/Application/HostApplication.h"

// Surrounds each test with a presentation engine that serves the library's generated rule sets and
// logs what it is told to drop. SetUp notes whether presentation was active before switching it
// on, so TearDown can put that state back. The static builders nest JSON from single query to
// entry to list, and the two add helpers send such values as requests, then compare the parent's
// child groups before and after to find the new id. PartsWhere reads the aspects directly, giving
// an expected answer that owes nothing to the query code. StoreRaw goes round the open project and
// writes the file through SQLite.
void QueryGroupsFixture::SetUp() {
  ProjectFixture::SetUp();
  m_wasActive = IQoPresentationManager::IsActive();
  HostApplication::Current().SetPresentationActive(true);
  m_locater = GeneratedClxRuleSetLocater::Create();
  m_recorder = RefCountedPtr<InvalidationRecorder>(new InvalidationRecorder());
  IRulesetLocaterManager& locaters = IQoPresentationManager::GetManager().GetLocaters();
  locaters.RegisterLocater(m_locater);
  locaters.RegisterLocater(m_recorder);
}

// The manager outlives the test, so both locaters must leave it, and its cached rule sets must go,
// before the project closes. The pointers are cleared last because unregistering still
// dereferences them.
void QueryGroupsFixture::TearDown() {
  IRulesetLocaterManager& locaters = IQoPresentationManager::GetManager().GetLocaters();
  locaters.UnregisterLocater(*m_recorder);
  locaters.UnregisterLocater(*m_locater);
  locaters.InvalidateCache(nullptr);
  m_recorder = nullptr;
  m_locater = nullptr;
  HostApplication::Current().SetPresentationActive(m_wasActive);
  ProjectFixture::TearDown();
}

Json::Value QueryGroupsFixture::Query(char const* cls, char const* property, Json::Value value, char const* logical,
                                      char const* op) {
  Json::Value query(Json::objectValue);
  query["QoClass"]["QoClassName"] = cls;
  query["QoProperty"]["QoPropertyName"] = property;
  query["Operator"] = op;
  query["Value"] = std::move(value);
  query["Condition"]["LogicalValue"] = logical;
  return query;
}

Json::Value QueryGroupsFixture::Entry(std::vector<Json::Value> queries) {
  Json::Value entry(Json::objectValue);
  // Set before the loop so that an empty list gives "queries": [] and not a missing member.
  entry["queries"] = Json::Value(Json::arrayValue);
  for (Json::Value& query : queries) entry["queries"].append(std::move(query));
  return entry;
}

Json::Value QueryGroupsFixture::AdvancedQuery(std::vector<Json::Value> entries) {
  Json::Value list(Json::arrayValue);
  for (Json::Value& entry : entries) list.append(std::move(entry));
  return list;
}

std::vector<KynElementId> QueryGroupsFixture::ChildGroups(KynElementId group) const {
  RefCountedCPtr<CustomGroup> parent = CustomGroup::Get(*m_db, group);
  return parent ? parent->QueryChildGroups() : std::vector<KynElementId>{};
}

namespace {

// Returns the first id of after that before lacks: {5, 8} and {5, 8, 11} give 11. Equal lists give
// 0, which callers test for.
KynElementId NewOne(std::vector<KynElementId> const& before, std::vector<KynElementId> const& after) {
  for (KynElementId id : after)
    if (std::find(before.begin(), before.end(), id) == before.end()) return id;
  return 0;
}

}  // namespace

KynElementId QueryGroupsFixture::AddAdvancedQueryGroup(KynElementId parent, char const* label,
                                                       Json::Value const& advancedQuery) {
  // Has to be read ahead of the request; afterwards the new group could not be told from its
  // siblings.
  std::vector<KynElementId> const before = ChildGroups(parent);
  Json::Value request(Json::objectValue);
  request["id"] = Json::UInt64(parent);
  request["displayLabel"] = label;
  request["label"] = advancedQuery;
  Answer const answer = Send("Clx.Query.AddAdvancedQuery", request);
  EXPECT_TRUE(answer.success) << label;
  return NewOne(before, ChildGroups(parent));
}

KynElementId QueryGroupsFixture::AddPlainQueryGroup(KynElementId parent, char const* label,
                                                    Utf8String const& queryText) {
  std::vector<KynElementId> const before = ChildGroups(parent);
  Json::Value request(Json::objectValue);
  request["id"] = Json::UInt64(parent);
  request["displayLabel"] = label;
  // The query travels as one string here, where the advanced request carries a JSON array in the
  // same member.
  request["label"] = queryText;
  Answer const answer = Send("Clx.Query.AddElementsByQuery", request);
  EXPECT_TRUE(answer.success) << label;
  return NewOne(before, ChildGroups(parent));
}

std::vector<KynElementId> QueryGroupsFixture::AllParts() const {
  IdSet<KynElementId> const parts = m_db->QueryElementsOfClass(m_db->CoreClasses().part, false);
  return std::vector<KynElementId>(parts.begin(), parts.end());
}

std::vector<KynElementId> QueryGroupsFixture::PartsWhere(std::function<bool(Json::Value const&)> const& test) const {
  KynClassId const partInfo = m_db->Schemas().GetClassId("voDesignData", "ConstructionPartInfo");
  std::vector<KynElementId> found;
  // A part without a design aspect is left out whatever the test says, even one that accepts
  // everything.
  for (KynElementId part : AllParts())
    for (auto const& [classId, aspect] : m_db->GetAspects(part))
      if (classId == partInfo && test(aspect)) found.push_back(part);
  return found;
}

std::vector<KynElementId> QueryGroupsFixture::Elements(KynElementId group, bool recursive) {
  IdSet<KynElementId> ids;
  EXPECT_EQ(0, ClxManager::GetCustomGroupElements(Db(), std::to_string(group).c_str(), recursive, ids));
  return std::vector<KynElementId>(ids.begin(), ids.end());
}

void QueryGroupsFixture::StoreRaw(KynElementId element, char const* column, std::string const& text) {
  // The project is let go by the host and closed first, so the second connection has the file to
  // itself.
  HostClientApp::App().SetProject(nullptr);
  m_db.reset();
  sqlite3* raw = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(m_path.c_str(), &raw));
  // SQL cannot bind a column name, so it is joined into the text; the value and id are bound, and
  // quotes in stored JSON need no escaping.
  std::string const sql = std::string("UPDATE Element SET ") + column + " = ?1 WHERE Id = ?2";
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, nullptr));
  sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(element));
  EXPECT_EQ(SQLITE_DONE, sqlite3_step(statement));
  // An unknown id would update no row and still end with SQLITE_DONE; the count exposes that.
  EXPECT_EQ(1, sqlite3_changes(raw));
  sqlite3_finalize(statement);
  sqlite3_close(raw);
  Reopen();
  IQoPresentationManager::GetManager().GetLocaters().InvalidateCache(nullptr);
}
