// Dispatch and member collection, each beside the raw work it implies.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Clustrel/dispatch/ClxMessageHandler.h"
#include "Clustrel/host/Strathel.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostMessageResponse.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/Sample/ReferenceProject.h"
#include "support/BenchRatios.h"
#include "support/PartsProject.h"

namespace {

// These two make 100,000 links. The sizes are also written out as text in the ratio table at the
// end, which has to be changed along with them.
constexpr int GroupCount = 1000;
constexpr int MembersPerGroup = 100;

// A project with a 10-ary tree of GroupCount groups under the root folder,
// each holding MembersPerGroup parts. Built once per process.
struct GroupTreeProject {
  std::string path;
  std::unique_ptr<SqliteDb> db;
  KynElementId rootGroup = 0;
  KynClassId groupClass = 0;

  // Builds the whole project in the temp directory and leaves it open as the application's
  // project.
  GroupTreeProject() {
    HostLogging::EnableStderr(false);
    path = (std::filesystem::temp_directory_path() / "clx-bench-groups.kyn").string();
    // A run before this one may have left its database there, along with SQLite's -wal and -shm
    // companions, which must not be paired with a new file. Removing a file that is not there just
    // fails, and that is ignored.
    for (char const* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    ReferenceProjectOptions options;
    options.assemblies = 500;
    options.partsPerAssembly = 20;
    db = SqliteDb::Create(path.c_str(), ReferenceProjectGuid(options));
    ReferenceProject project = BuildReferenceProject(*db, options);
    std::vector<KynElementId> parts;
    for (ReferenceAssembly const& a : project.assemblies) parts.insert(parts.end(), a.parts.begin(), a.parts.end());

    std::vector<KynElementId> groups;
    RefCountedCPtr<CustomGroupFolder> root = CustomGroupFolder::Get(*db, project.rootFolder);
    for (int i = 0; i < GroupCount; ++i) {
      // Group i hangs under group (i - 1) / 10: 1 to 10 under 0, 11 to 20 under 1, and 999 under
      // 99. The parent always has the smaller index, so it is already inserted; group 0 has none
      // and goes under the folder.
      RefCountedPtr<CustomGroup> group =
          i == 0 ? CustomGroup::Create(*root, 0, KynCode::CreateEmpty())
                 : CustomGroup::Create(*CustomGroup::Get(*db, groups[size_t(i - 1) / 10]), i, KynCode::CreateEmpty());
      group->SetUserLabel(("group " + std::to_string(i)).c_str());
      RefCountedCPtr<CustomGroup> stored = group->Insert();
      groups.push_back(stored->GetElementId());
      for (int m = 0; m < MembersPerGroup; ++m) {
        // Spreads the members over the parts without random numbers, so each run builds the same
        // links. Group 3, member 2 takes index 3 * 37 + 2 * 101 = 313. With 500 * 20 = 10,000
        // parts the hundred steps of 101 reach at most 9,999, so no group gets a part twice, while
        // a part is in ten groups on average.
        KynElementCPtr part = db->Elements().GetElement(parts[(size_t(i) * 37 + size_t(m) * 101) % parts.size()]);
        ElementGroupsMembers::Insert(*stored, *part, 0);
      }
    }
    db->SaveChanges("benchmark groups");
    rootGroup = groups.front();
    groupClass = db->Schemas().GetClassId("ConstructionPlanning", "CustomGroup");
    HostClientApp::App().SetProject(db.get());
  }
};

// Also the application's open project again, should another benchmark have opened its own.
GroupTreeProject& Project() {
  // Built on the first call and kept until the process ends. The benchmarks call this ahead of
  // their timed loop, so the building is not measured.
  static GroupTreeProject project;
  HostClientApp::App().SetProject(project.db.get());
  return project;
}

// The message is made once outside the loop; what is timed is the handling, with a fresh response
// each time.
void BM_DispatchGetGroupType(benchmark::State& state) {
  GroupTreeProject& p = Project();
  ClxMessageHandler handler;
  Json::Value request;
  request["id"] = Json::UInt64(p.rootGroup);
  JsonMessage message("Clx.Query.GetGroupType", request, false);
  for (auto _ : state) {
    HostMessageResponse response;
    handler.HandleMessage(message, response);
    benchmark::DoNotOptimize(response.IsSuccess());
  }
}
BENCHMARK(BM_DispatchGetGroupType);

// The same request as a session answers it: first the check for what other
// processes saved (the open change begun anew on the latest state).
void BM_DispatchGetGroupTypeAsSessionRequest(benchmark::State& state) {
  GroupTreeProject& p = Project();
  ClxMessageHandler handler;
  Json::Value request;
  request["id"] = Json::UInt64(p.rootGroup);
  JsonMessage message("Clx.Query.GetGroupType", request, false);
  for (auto _ : state) {
    // Inside the loop on purpose: the refresh is part of what a session pays per request.
    benchmark::DoNotOptimize(p.db->RefreshView());
    HostMessageResponse response;
    handler.HandleMessage(message, response);
    benchmark::DoNotOptimize(response.IsSuccess());
  }
}
BENCHMARK(BM_DispatchGetGroupTypeAsSessionRequest);

// The raw work behind it: one element read by id.
void BM_RawElementById(benchmark::State& state) {
  // The statement is prepared once, so the time covers only bind, step and reset, the least work
  // an element read needs.
  GroupTreeProject& p = Project();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(p.db->GetConnection(), "SELECT ClassId, ParentId, CodeValue, JsonProperties FROM Element WHERE Id = ?",
                     -1, &stmt, nullptr);
  for (auto _ : state) {
    sqlite3_bind_int64(stmt, 1, int64_t(p.rootGroup));
    benchmark::DoNotOptimize(sqlite3_step(stmt));
    // SQLite refuses to bind a statement that has been stepped and not reset, so the next
    // iteration depends on this.
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
}
BENCHMARK(BM_RawElementById);

// Collects the group's elements recursively on each iteration.
void RunGetCustomGroupElementsRecursive(benchmark::State& state, KynDb& db, KynElementId group) {
  std::string const id = std::to_string(group);
  size_t count = 0;
  for (auto _ : state) {
    // A new set per iteration, so that each one pays for filling it, as the raw query's loop does.
    IdSet<KynElementId> out;
    ClxManager::GetCustomGroupElements(db, id.c_str(), true, out);
    count = out.size();
  }
  // The raw query reports the same counter; equal values show that both sides collected equally
  // many ids.
  state.counters["ids"] = double(count);
}

void BM_GetCustomGroupElementsRecursive(benchmark::State& state) {
  GroupTreeProject& p = Project();
  RunGetCustomGroupElementsRecursive(state, *p.db, p.rootGroup);
}
// The unit affects only the printed figures: the reporter converts times back to seconds before it
// takes a ratio.
BENCHMARK(BM_GetCustomGroupElementsRecursive)->Unit(benchmark::kMillisecond);

// The same ids from one recursive query over the raw tables.
char const* const RecursiveMemberQuery =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
    "SELECT e.Id FROM Element e JOIN tree ON e.ParentId = tree.id WHERE e.ClassId = ?2) "
    "SELECT DISTINCT m.MemberId FROM ElementGroupsMembers m JOIN tree ON m.GroupId = tree.id";

// Runs the recursive query from group on each iteration.
void RunRawRecursiveMemberQuery(benchmark::State& state, sqlite3* c, KynElementId group, KynClassId groupClass) {
  // The query starts at ?1 and follows ParentId down through elements of class ?2. Its UNION ALL
  // does not drop repeats, so it ends only because the groups form a tree without cycles. DISTINCT
  // is needed since a part can be in several groups.
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(c, RecursiveMemberQuery, -1, &stmt, nullptr) != SQLITE_OK) {
    // Marks the run as failed, which keeps it out of the reporter's times and so drops its row
    // from the ratio table. A failed prepare leaves stmt null, with nothing to finalize.
    state.SkipWithError(sqlite3_errmsg(c));
    return;
  }
  size_t count = 0;
  for (auto _ : state) {
    IdSet<KynElementId> out;
    sqlite3_bind_int64(stmt, 1, int64_t(group));
    sqlite3_bind_int64(stmt, 2, int64_t(groupClass));
    while (sqlite3_step(stmt) == SQLITE_ROW) out.insert(KynElementId(sqlite3_column_int64(stmt, 0)));
    sqlite3_reset(stmt);
    count = out.size();
  }
  sqlite3_finalize(stmt);
  state.counters["ids"] = double(count);
}

void BM_RawRecursiveMemberQuery(benchmark::State& state) {
  GroupTreeProject& p = Project();
  RunRawRecursiveMemberQuery(state, p.db->GetConnection(), p.rootGroup, p.groupClass);
}
BENCHMARK(BM_RawRecursiveMemberQuery)->Unit(benchmark::kMillisecond);

// A 10-ary tree of GroupCount groups under the root folder of the shared project
// of n parts, the parts split evenly among the groups, so a recursive collection
// meets every part once. Made once per size, its links one statement per group.
struct PartsGroupTree {
  KynElementId rootGroup = 0;
  KynClassId groupClass = 0;
};

// Remembers the tree per size, because the library may call a benchmark several times to settle
// its iteration count and two benchmarks share each size. The returned reference stays good: a
// std::map does not move its entries when others are added.
PartsGroupTree const& PartsGroupTreeOf(int parts) {
  static std::map<int, PartsGroupTree> made;
  auto found = made.find(parts);
  if (found != made.end()) return found->second;
  PartsProject& p = PartsProjectOf(parts);
  KynDb& db = *p.db;
  std::vector<KynElementId> groups;
  // Whole division: 100,000 parts give 100 per group and 1,000,000 give 1,000. A remainder would
  // be left in no group, so sizes should be multiples of GroupCount.
  size_t const perGroup = p.parts.size() / GroupCount;
  for (int i = 0; i < GroupCount; ++i) {
    RefCountedPtr<CustomGroup> group =
        i == 0 ? CustomGroup::Create(*CustomGroupFolder::Get(db, p.rootFolder), 0, KynCode::CreateEmpty())
               : CustomGroup::Create(*CustomGroup::Get(db, groups[size_t(i - 1) / 10]), i, KynCode::CreateEmpty());
    group->SetUserLabel(("tree group " + std::to_string(i)).c_str());
    RefCountedCPtr<CustomGroup> stored = group->Insert();
    groups.push_back(stored->GetElementId());
    // Each group takes the next slice, at 100 per group parts 300 to 399 for group 3. The slices
    // do not overlap, so every link is new.
    auto const first = p.parts.begin() + std::ptrdiff_t(size_t(i) * perGroup);
    ElementGroupsMembers::InsertNew(*stored, std::vector<KynElementId>(first, first + std::ptrdiff_t(perGroup)), 0,
                                    nullptr);
  }
  p.db->SaveChanges("benchmark group tree");
  PartsGroupTree tree;
  tree.rootGroup = groups.front();
  tree.groupClass = db.Schemas().GetClassId("ConstructionPlanning", "CustomGroup");
  return made.emplace(parts, tree).first->second;
}

// The same collection at sizes growing tenfold: a tree holding all parts of a project.
void BM_GetCustomGroupElementsRecursiveOfParts(benchmark::State& state) {
  int const parts = int(state.range(0));
  // Both the tree and the project are made here, ahead of the timed loop in the shared function.
  PartsGroupTree const& tree = PartsGroupTreeOf(parts);
  PartsProjectOf(parts).Use();
  RunGetCustomGroupElementsRecursive(state, *PartsProjectOf(parts).db, tree.rootGroup);
}
// Each Arg becomes part of the benchmark's name, as in ".../100000", and the ratio table looks the
// runs up by that full name.
BENCHMARK(BM_GetCustomGroupElementsRecursiveOfParts)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RawRecursiveMemberQueryOfParts(benchmark::State& state) {
  int const parts = int(state.range(0));
  PartsGroupTree const& tree = PartsGroupTreeOf(parts);
  // Runs on the project's own connection, so both sides read the same database.
  RunRawRecursiveMemberQuery(state, PartsProjectOf(parts).db->GetConnection(), tree.rootGroup, tree.groupClass);
}
BENCHMARK(BM_RawRecursiveMemberQueryOfParts)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// Initializing this constant registers the rows before main starts. The calls are chained with &&,
// so each runs only if the one before returned true. The last two strings of a row must equal the
// benchmark names exactly, or the row is silently left out. The "growth" rows compare one
// operation with itself at ten times the size, so a ratio near 10 means time grows linearly with
// the parts.
bool const registered = RegisterBenchRatio({"dispatch Clx.Query.GetGroupType", "one group", "BM_DispatchGetGroupType",
                                            "BM_RawElementById"}) &&
                        RegisterBenchRatio({"dispatch Clx.Query.GetGroupType as a session request", "one group",
                                            "BM_DispatchGetGroupTypeAsSessionRequest", "BM_RawElementById"}) &&
                        RegisterBenchRatio({"GetCustomGroupElements, recursive", "1,000 groups x 100 members",
                                            "BM_GetCustomGroupElementsRecursive", "BM_RawRecursiveMemberQuery"}) &&
                        RegisterBenchRatio({"GetCustomGroupElements, recursive", "1,000 groups holding 100,000 parts",
                                            "BM_GetCustomGroupElementsRecursiveOfParts/100000",
                                            "BM_RawRecursiveMemberQueryOfParts/100000"}) &&
                        RegisterBenchRatio({"GetCustomGroupElements, recursive", "1,000 groups holding 1,000,000 parts",
                                            "BM_GetCustomGroupElementsRecursiveOfParts/1000000",
                                            "BM_RawRecursiveMemberQueryOfParts/1000000"}) &&
                        RegisterBenchRatio({"growth: GetCustomGroupElements, recursive", "1,000,000 vs 100,000 parts",
                                            "BM_GetCustomGroupElementsRecursiveOfParts/1000000",
                                            "BM_GetCustomGroupElementsRecursiveOfParts/100000"}) &&
                        RegisterBenchRatio({"growth: raw recursive member query", "1,000,000 vs 100,000 parts",
                                            "BM_RawRecursiveMemberQueryOfParts/1000000",
                                            "BM_RawRecursiveMemberQueryOfParts/100000"});
}  // namespace
