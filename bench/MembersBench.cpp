// Adding a selection to a group and copying a large group, each beside the raw
// SQLite work it implies, on the same connection and in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Clustrel/dispatch/ClxMessageHandler.h"
#include "Clustrel/host/Strathel.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostMessageResponse.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/KynClientFx/SelectionRegistry.h"
#include "Host/KynPlatform/JsonIdArray.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "support/BenchRatios.h"
#include "support/PartsProject.h"

namespace {

constexpr int DefaultParts = 100000;
constexpr int CopyMembers = 10000;
constexpr int CopyChildren = 100;

// The shared project of that many parts, seen through the operations these
// benchmarks repeat; it becomes the application's open project on each access.
struct MembersProject {
  explicit MembersProject(PartsProject& project) : db(project.db), rootFolder(project.rootFolder), parts(project.parts) {}

  std::unique_ptr<SqliteDb>& db;
  KynElementId rootFolder = 0;
  std::vector<KynElementId> const& parts;   // ascending

  RefCountedCPtr<CustomGroup> NewGroup(char const* label) {
    RefCountedPtr<CustomGroup> group =
        CustomGroup::Create(*CustomGroupFolder::Get(*db, rootFolder), 0, KynCode::CreateEmpty());
    group->SetUserLabel(label);
    RefCountedCPtr<CustomGroup> stored = group->Insert();
    db->SaveChanges("benchmark group");
    return stored;
  }

  void Drop(KynElementId id) {
    db->Elements().GetElement(id)->Delete();
    db->SaveChanges("benchmark cleanup");
  }

  // Runs sql statements on the host's own connection, outside its open change:
  // the connection always holds an idle transaction, which is put back after.
  sqlite3* BeginRaw() {
    sqlite3* c = db->GetConnection();
    sqlite3_exec(c, "ROLLBACK; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    return c;
  }
  void CommitRaw() { sqlite3_exec(db->GetConnection(), "COMMIT; BEGIN", nullptr, nullptr, nullptr); }
};

MembersProject& Project(int parts = DefaultParts) {
  static std::map<int, MembersProject> made;
  auto found = made.find(parts);
  if (found == made.end()) found = made.emplace(parts, MembersProject(PartsProjectOf(parts))).first;
  PartsProjectOf(parts).Use();
  return found->second;
}

// A group of CopyMembers members with CopyChildren empty child groups, made once.
KynElementId CopySource() {
  static KynElementId const source = [] {
    MembersProject& p = Project();
    RefCountedCPtr<CustomGroup> group = p.NewGroup("Plan");
    for (int i = 0; i < CopyChildren; ++i) {
      RefCountedPtr<CustomGroup> child = CustomGroup::Create(*group, i + 1, KynCode::CreateEmpty());
      child->SetUserLabel(("Step " + std::to_string(i)).c_str());
      child->Insert();
    }
    for (int m = 0; m < CopyMembers; ++m)
      ElementGroupsMembers::Insert(*group, *p.db->Elements().GetElement(p.parts[size_t(m) * 7 % p.parts.size()]),
                                   m % 5);
    p.db->SaveChanges("benchmark copy source");
    return group->GetElementId();
  }();
  return source;
}

// The project a selection of count parts is taken from: the default one, or one
// of exactly that size when the selection is larger.
MembersProject& ProjectFor(int64_t count) { return Project(int(std::max<int64_t>(count, DefaultParts))); }

IdSet<KynElementId> Selection(int64_t count) {
  std::vector<KynElementId> const& parts = ProjectFor(count).parts;
  return IdSet<KynElementId>(parts.begin(), parts.begin() + std::min(size_t(count), parts.size()));
}

// The member links the add must write: each selected part's nearest assembly once.
std::vector<KynElementId> AssembliesOf(IdSet<KynElementId> const& selection) {
  std::set<KynElementId> assemblies;
  KynDb& db = *ProjectFor(int64_t(selection.size())).db;
  for (KynElementId const id : selection)
    if (RefCountedCPtr<ConstructionAssembly> a = ClxManager::FindConstructionAssembly(db, id))
      assemblies.insert(a->GetElementId());
  return std::vector<KynElementId>(assemblies.begin(), assemblies.end());
}

void BM_AddSelectedElements(benchmark::State& state) {
  MembersProject& p = ProjectFor(state.range(0));
  IdSet<KynElementId> const selection = Selection(state.range(0));
  ClxMessageHandler handler;
  size_t links = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RefCountedCPtr<CustomGroup> group = p.NewGroup("Selection");
    SelectionRegistry::Of(*p.db).ReplaceWith(selection);
    Json::Value request;
    request["id"] = Json::UInt64(group->GetElementId());
    JsonMessage message("Clx.Query.AddSelectedElements", request, false);
    state.ResumeTiming();

    HostMessageResponse response;
    handler.HandleMessage(message, response);

    state.PauseTiming();
    if (!response.IsSuccess()) state.SkipWithError("the add failed");
    links = ElementGroupsMembers::QueryMembers(*group).size();
    p.Drop(group->GetElementId());
    state.ResumeTiming();
  }
  state.counters["links"] = double(links);
}
BENCHMARK(BM_AddSelectedElements)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same member links under the same existence rule, written as the add
// writes them: one statement over their ids, in one transaction.
char const* const InsertLinksOfIds =
    "INSERT OR IGNORE INTO ElementGroupsMembers(GroupId, MemberId, MemberPriority) "
    "SELECT ?1, e.Id, 0 FROM json_each(?2) j JOIN Element e ON e.Id = j.value";

void InsertLinks(sqlite3* c, KynElementId group, std::vector<KynElementId> const& members) {
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(c, InsertLinksOfIds, -1, &insert, nullptr);
  std::string const ids = JsonIdArray(members);
  sqlite3_bind_int64(insert, 1, int64_t(group));
  sqlite3_bind_text(insert, 2, ids.data(), int(ids.size()), SQLITE_TRANSIENT);
  sqlite3_step(insert);
  sqlite3_finalize(insert);
}

void BM_RawInsertMemberLinks(benchmark::State& state) {
  MembersProject& p = ProjectFor(state.range(0));
  std::vector<KynElementId> const assemblies = AssembliesOf(Selection(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    RefCountedCPtr<CustomGroup> group = p.NewGroup("Raw");
    state.ResumeTiming();

    InsertLinks(p.BeginRaw(), group->GetElementId(), assemblies);
    p.CommitRaw();

    state.PauseTiming();
    p.Drop(group->GetElementId());
    state.ResumeTiming();
  }
  state.counters["links"] = double(assemblies.size());
}
BENCHMARK(BM_RawInsertMemberLinks)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The ids of ConstructionAssembly and the classes derived from it.
std::unordered_set<int64_t> AssemblyClasses(sqlite3* c) {
  std::unordered_set<int64_t> classes;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(c,
                     "WITH RECURSIVE a(Id) AS (SELECT Id FROM Class WHERE Name = 'ConstructionAssembly' "
                     "UNION SELECT c.Id FROM Class c JOIN a ON c.BaseClassId = a.Id) SELECT Id FROM a",
                     -1, &stmt, nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW) classes.insert(sqlite3_column_int64(stmt, 0));
  sqlite3_finalize(stmt);
  return classes;
}

// What the add cannot do without, by the add's own rule: the class and parent of
// every selected element in one statement, the same of their distinct parents in
// one more; from a parent that is no assembly the walk up, one read by id per
// element passed; an assembly whose parent is selected left out, each assembly
// once; then the same one insert of the links.
struct RowLink {
  KynElementId id = 0;
  int64_t classId = 0;
  KynElementId parentId = 0;
};

// The class and parent of each of ids that is an element, from one statement, in
// the order of ids.
template <class Ids>
std::vector<RowLink> RowLinks(sqlite3_stmt* rows, Ids const& ids) {
  std::vector<RowLink> links;
  links.reserve(ids.size());
  std::string const array = JsonIdArray(ids);
  sqlite3_bind_text(rows, 1, array.data(), int(array.size()), SQLITE_TRANSIENT);
  while (sqlite3_step(rows) == SQLITE_ROW)
    links.push_back(RowLink{KynElementId(sqlite3_column_int64(rows, 0)), sqlite3_column_int64(rows, 1),
                            KynElementId(sqlite3_column_int64(rows, 2))});
  sqlite3_reset(rows);
  return links;
}

void BM_RawResolveAndInsertMemberLinks(benchmark::State& state) {
  MembersProject& p = ProjectFor(state.range(0));
  IdSet<KynElementId> const selection = Selection(state.range(0));
  std::unordered_set<int64_t> const assemblyClasses = AssemblyClasses(p.db->GetConnection());
  size_t links = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RefCountedCPtr<CustomGroup> group = p.NewGroup("Raw");
    state.ResumeTiming();

    sqlite3* c = p.BeginRaw();
    sqlite3_stmt* rows = nullptr;
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(c, "SELECT e.Id, e.ClassId, e.ParentId FROM json_each(?1) j JOIN Element e ON e.Id = j.value",
                       -1, &rows, nullptr);
    sqlite3_prepare_v2(c, "SELECT ClassId, ParentId FROM Element WHERE Id = ?1", -1, &row, nullptr);
    std::vector<RowLink> const selected = RowLinks(rows, selection);
    std::vector<KynElementId> parents;
    for (RowLink const& link : selected)
      if (!assemblyClasses.count(link.classId)) parents.push_back(link.parentId);
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());

    // The nearest assembly at or above each parent, and that assembly's parent.
    std::unordered_map<KynElementId, RowLink> above;
    above.reserve(parents.size());
    for (RowLink link : RowLinks(rows, parents)) {
      KynElementId const parent = link.id;
      while (link.id != 0 && !assemblyClasses.count(link.classId)) {
        sqlite3_bind_int64(row, 1, int64_t(link.parentId));
        bool const exists = link.parentId != 0 && sqlite3_step(row) == SQLITE_ROW;
        link = exists ? RowLink{link.parentId, sqlite3_column_int64(row, 0), KynElementId(sqlite3_column_int64(row, 1))}
                      : RowLink{};
        sqlite3_reset(row);
      }
      above.emplace(parent, link);
    }

    std::unordered_set<KynElementId> taken;
    std::vector<KynElementId> assemblies;
    for (RowLink const& link : selected) {
      RowLink assembly;   // id 0: none
      if (assemblyClasses.count(link.classId)) {
        assembly = link;
      } else if (auto const found = above.find(link.parentId); found != above.end()) {
        assembly = found->second;
      }
      if (assembly.id == 0 || selection.Contains(assembly.parentId) || !taken.insert(assembly.id).second) continue;
      assemblies.push_back(assembly.id);
    }
    sqlite3_finalize(rows);
    sqlite3_finalize(row);
    InsertLinks(c, group->GetElementId(), assemblies);
    p.CommitRaw();

    state.PauseTiming();
    links = ElementGroupsMembers::QueryMembers(*group).size();
    p.Drop(group->GetElementId());
    state.ResumeTiming();
  }
  state.counters["links"] = double(links);
}
BENCHMARK(BM_RawResolveAndInsertMemberLinks)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The copy lands beside the source; it is dropped again between iterations.
KynElementId NewestGroupIn(KynElementId folder) {
  std::vector<KynElementId> const groups = CustomGroupFolder::Get(*Project().db, folder)->QueryGroups();
  return groups.empty() ? 0 : groups.back();
}

void BM_MakeCustomGroupCopy(benchmark::State& state) {
  MembersProject& p = Project();
  for (auto _ : state) {
    RefCountedCPtr<CustomGroup> source = CustomGroup::Get(*p.db, CopySource());
    if (ClxManager::MakeCustomGroupCopy(*source) != 0) state.SkipWithError("the copy failed");
    state.PauseTiming();
    p.Drop(NewestGroupIn(p.rootFolder));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MakeCustomGroupCopy)->Unit(benchmark::kMillisecond);

// The same rows copied in SQL: the group, its child groups and every member link.
void BM_RawCopyGroupRows(benchmark::State& state) {
  MembersProject& p = Project();
  std::vector<KynElementId> const children = CustomGroup::Get(*p.db, CopySource())->QueryChildGroups();
  char const* const copyElement =
      "INSERT INTO Element(ClassId, ModelId, ParentId, ParentRelClassId, CodeSpecId, CodeScope, CodeValue, "
      "UserLabel, Priority, JsonProperties) SELECT ClassId, ModelId, COALESCE(?2, ParentId), ParentRelClassId, "
      "CodeSpecId, '', '', UserLabel, Priority, JsonProperties FROM Element WHERE Id = ?1";
  char const* const copyLinks =
      "INSERT INTO ElementGroupsMembers(GroupId, MemberId, MemberPriority) "
      "SELECT ?2, MemberId, MemberPriority FROM ElementGroupsMembers WHERE GroupId = ?1";
  for (auto _ : state) {
    sqlite3* c = p.BeginRaw();
    sqlite3_stmt* element = nullptr;
    sqlite3_stmt* links = nullptr;
    sqlite3_prepare_v2(c, copyElement, -1, &element, nullptr);
    sqlite3_prepare_v2(c, copyLinks, -1, &links, nullptr);
    auto copy = [&](KynElementId source, KynElementId parent) {
      sqlite3_bind_int64(element, 1, int64_t(source));
      if (parent) sqlite3_bind_int64(element, 2, int64_t(parent));
      else sqlite3_bind_null(element, 2);
      sqlite3_step(element);
      sqlite3_reset(element);
      KynElementId const id = KynElementId(sqlite3_last_insert_rowid(c));
      sqlite3_bind_int64(links, 1, int64_t(source));
      sqlite3_bind_int64(links, 2, int64_t(id));
      sqlite3_step(links);
      sqlite3_reset(links);
      return id;
    };
    KynElementId const top = copy(CopySource(), 0);
    for (KynElementId const child : children) copy(child, top);
    sqlite3_finalize(element);
    sqlite3_finalize(links);
    p.CommitRaw();

    state.PauseTiming();
    p.Drop(NewestGroupIn(p.rootFolder));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RawCopyGroupRows)->Unit(benchmark::kMillisecond);

// A group with n child groups, and one with n members, made once per size.
struct GrownGroups {
  KynElementId parent = 0;   // n child groups, priorities 1..n
  KynElementId holder = 0;   // n members, one batch each, priorities 0..n-1
};

GrownGroups const& GrownTo(int n) {
  static std::map<int, GrownGroups> made;
  auto found = made.find(n);
  if (found != made.end()) return found->second;
  MembersProject& p = Project();
  GrownGroups grown;
  RefCountedCPtr<CustomGroup> parent = p.NewGroup("Siblings");
  for (int i = 0; i < n; ++i) {
    RefCountedPtr<CustomGroup> child = CustomGroup::Create(*parent, i + 1, KynCode::CreateEmpty());
    child->SetUserLabel(("Sibling " + std::to_string(i)).c_str());
    child->Insert();
  }
  RefCountedCPtr<CustomGroup> holder = p.NewGroup("Batches");
  for (int m = 0; m < n; ++m)
    ElementGroupsMembers::Insert(*holder, *p.db->Elements().GetElement(p.parts[size_t(m)]), m);
  p.db->SaveChanges("benchmark grown groups");
  grown.parent = parent->GetElementId();
  grown.holder = holder->GetElementId();
  return made.emplace(n, grown).first->second;
}

// The n-th child group made one by one: it goes one above its highest sibling.
void BM_CreateNthChildGroup(benchmark::State& state) {
  MembersProject& p = Project();
  KynElementId const parent = GrownTo(int(state.range(0))).parent;
  for (auto _ : state) {
    RefCountedPtr<CustomGroup> made = ClxManager::CreateCustomGroup(*CustomGroup::Get(*p.db, parent), "Next", false);
    state.PauseTiming();
    if (!made) state.SkipWithError("the create failed");
    else p.Drop(made->GetElementId());
    state.ResumeTiming();
  }
}
// Fixed iterations: the paused clean-up (a delete and a save) would otherwise dominate the run.
BENCHMARK(BM_CreateNthChildGroup)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(200)->Unit(benchmark::kMicrosecond);

// The n-th batch: one selected part added to a group of n members.
void BM_AddNthBatch(benchmark::State& state) {
  MembersProject& p = Project();
  KynElementId const holder = GrownTo(int(state.range(0))).holder;
  KynElementId const part = p.parts.back();
  RefCountedCPtr<ConstructionAssembly> const joined = ClxManager::FindConstructionAssembly(*p.db, part);
  ClxMessageHandler handler;
  Json::Value request;
  request["id"] = Json::UInt64(holder);
  JsonMessage const message("Clx.Query.AddSelectedElements", request, false);
  for (auto _ : state) {
    state.PauseTiming();
    SelectionRegistry::Of(*p.db).ReplaceWith(IdSet<KynElementId>{part});
    state.ResumeTiming();
    HostMessageResponse response;
    handler.HandleMessage(message, response);
    state.PauseTiming();
    if (!response.IsSuccess()) state.SkipWithError("the add failed");
    ElementGroupsMembers::Delete(*CustomGroup::Get(*p.db, holder), *joined);
    p.db->SaveChanges("benchmark cleanup");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddNthBatch)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(200)->Unit(benchmark::kMicrosecond);

bool const registered =
    RegisterBenchRatio({"Clx.Query.AddSelectedElements vs raw insert of its links", "10,000 selected parts",
                        "BM_AddSelectedElements/10000", "BM_RawInsertMemberLinks/10000"}) &&
    RegisterBenchRatio({"Clx.Query.AddSelectedElements vs raw insert of its links", "100,000 selected parts",
                        "BM_AddSelectedElements/100000", "BM_RawInsertMemberLinks/100000"}) &&
    RegisterBenchRatio({"Clx.Query.AddSelectedElements vs raw parent lookups + inserts", "10,000 selected parts",
                        "BM_AddSelectedElements/10000", "BM_RawResolveAndInsertMemberLinks/10000"}) &&
    RegisterBenchRatio({"Clx.Query.AddSelectedElements vs raw parent lookups + inserts", "100,000 selected parts",
                        "BM_AddSelectedElements/100000", "BM_RawResolveAndInsertMemberLinks/100000"}) &&
    RegisterBenchRatio({"Clx.Query.AddSelectedElements vs raw insert of its links", "1,000,000 selected parts",
                        "BM_AddSelectedElements/1000000", "BM_RawInsertMemberLinks/1000000"}) &&
    RegisterBenchRatio({"Clx.Query.AddSelectedElements vs raw parent lookups + inserts", "1,000,000 selected parts",
                        "BM_AddSelectedElements/1000000", "BM_RawResolveAndInsertMemberLinks/1000000"}) &&
    RegisterBenchRatio({"growth: Clx.Query.AddSelectedElements", "1,000,000 vs 100,000 selected parts",
                        "BM_AddSelectedElements/1000000", "BM_AddSelectedElements/100000"}) &&
    RegisterBenchRatio({"growth: raw parent lookups + inserts", "1,000,000 vs 100,000 selected parts",
                        "BM_RawResolveAndInsertMemberLinks/1000000", "BM_RawResolveAndInsertMemberLinks/100000"}) &&
    RegisterBenchRatio({"MakeCustomGroupCopy", "10,000 members, 100 child groups", "BM_MakeCustomGroupCopy",
                        "BM_RawCopyGroupRows"}) &&
    // Growth rows: the larger size against the one 10x smaller (goal: at most 12x).
    RegisterBenchRatio({"growth: n-th child group", "10,000 vs 1,000 siblings",
                        "BM_CreateNthChildGroup/10000/iterations:200", "BM_CreateNthChildGroup/1000/iterations:200"}) &&
    RegisterBenchRatio({"growth: n-th child group", "100,000 vs 10,000 siblings",
                        "BM_CreateNthChildGroup/100000/iterations:200",
                        "BM_CreateNthChildGroup/10000/iterations:200"}) &&
    RegisterBenchRatio({"growth: n-th batch of AddSelectedElements", "10,000 vs 1,000 members",
                        "BM_AddNthBatch/10000/iterations:200", "BM_AddNthBatch/1000/iterations:200"}) &&
    RegisterBenchRatio({"growth: n-th batch of AddSelectedElements", "100,000 vs 10,000 members",
                        "BM_AddNthBatch/100000/iterations:200", "BM_AddNthBatch/10000/iterations:200"});

}  // namespace
