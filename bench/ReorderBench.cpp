// Moving one group up among n siblings (ReorderCustomGroup), at n = 1,000,
// 10,000 and 100,000, beside the raw work: the siblings' priorities read with
// one statement and the two priorities swapped.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "Clustrel/host/Strathel.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/Sample/ReferenceProject.h"
#include "support/BenchRatios.h"

namespace {

// Per size a group in the root folder with that many children of distinct
// priorities, written in one change. Built once per process.
struct SiblingsProject {
  std::string path;
  std::unique_ptr<SqliteDb> db;
  std::map<int, KynElementId> moved;   // size -> the child that is moved up and down

  // Each parent is inserted before its children, which are created from the stored copy. Child i
  // gets priority i + 1, so no two siblings tie.
  SiblingsProject() {
    HostLogging::EnableStderr(false);
    path = (std::filesystem::temp_directory_path() / "clx-bench-siblings.kyn").string();
    for (char const* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    ReferenceProjectOptions options;
    db = SqliteDb::Create(path.c_str(), ReferenceProjectGuid(options));
    ReferenceProject const project = BuildReferenceProject(*db, options);
    RefCountedCPtr<CustomGroupFolder> const root = CustomGroupFolder::Get(*db, project.rootFolder);
    for (int size : {1000, 10000, 100000}) {
      RefCountedPtr<CustomGroup> parent = CustomGroup::Create(*root, 0, KynCode::CreateEmpty());
      parent->SetUserLabel(("Parent " + std::to_string(size)).c_str());
      RefCountedCPtr<CustomGroup> stored = parent->Insert();
      for (int i = 0; i < size; ++i) {
        RefCountedPtr<CustomGroup> child = CustomGroup::Create(*stored, i + 1, KynCode::CreateEmpty());
        child->SetUserLabel(("Child " + std::to_string(i)).c_str());
        RefCountedCPtr<CustomGroup> inserted = child->Insert();
        // The middle child has neighbours on both sides. Of 1,000 siblings it is i = 500 with
        // priority 501, with 499 priorities above it and 500 below.
        if (i == size / 2) moved[size] = inserted->GetElementId();
      }
    }
    db->SaveChanges("benchmark siblings");
  }
};

SiblingsProject& Project() {
  static SiblingsProject project;
  // Set on each call, not only at the build, because other benchmarks make their own project the
  // current one in between.
  HostClientApp::App().SetProject(project.db.get());
  return project;
}

void BM_ReorderCustomGroup(benchmark::State& state) {
  SiblingsProject& p = Project();
  // Only the sizes built by the constructor are in the map; at() throws for any other argument.
  KynElementId const id = p.moved.at(int(state.range(0)));
  bool up = true;
  for (auto _ : state) {
    // Read anew for each move, because the move before it changed the order; this read is part of
    // the measured time.
    RefCountedCPtr<CustomGroup> group = CustomGroup::Get(*p.db, id);
    if (ClxManager::ReorderCustomGroup(group, up ? "up" : "down") != 0) state.SkipWithError("the reorder failed");
    // Alternating directions keeps the child near the middle however many iterations run; moving
    // only up would bring it to the top, where no sibling is left to pass.
    up = !up;
  }
}
BENCHMARK(BM_ReorderCustomGroup)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The siblings' priorities in one statement, the nearest above found, and the
// two rows' priorities swapped in one saved change.
void BM_RawReorderRows(benchmark::State& state) {
  SiblingsProject& p = Project();
  KynElementId const id = p.moved.at(int(state.range(0)));
  sqlite3* c = p.db->GetConnection();
  sqlite3_stmt* siblings = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(c,
                     "SELECT Id, Priority FROM Element WHERE ParentId = (SELECT ParentId FROM Element WHERE Id = ?1)",
                     -1, &siblings, nullptr);
  sqlite3_prepare_v2(c, "UPDATE Element SET Priority = ?2 WHERE Id = ?1", -1, &update, nullptr);
  // The numbered parameters tie ?1 to the row and ?2 to the priority, whatever their order in the
  // SQL. The reset lets the same statement be bound again for the next row.
  auto set = [&](int64_t row, int64_t priority) {
    sqlite3_bind_int64(update, 1, row);
    sqlite3_bind_int64(update, 2, priority);
    sqlite3_step(update);
    sqlite3_reset(update);
  };
  for (auto _ : state) {
    // This needs a transaction already open on the project's connection: sqlite3_exec stops at the
    // first error, so a failing ROLLBACK would leave BEGIN IMMEDIATE unrun. The rollback also
    // drops unsaved changes, which is why the siblings are saved when built.
    sqlite3_exec(c, "ROLLBACK; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_int64(siblings, 1, int64_t(id));
    int64_t own = 0, nearest = 0, nearestPriority = INT64_MAX;
    // The rows are copied out so that the SELECT is reset before the updates write to the same
    // table.
    std::vector<std::pair<int64_t, int64_t>> rows;
    while (sqlite3_step(siblings) == SQLITE_ROW) rows.emplace_back(sqlite3_column_int64(siblings, 0), sqlite3_column_int64(siblings, 1));
    sqlite3_reset(siblings);
    for (auto const& [row, priority] : rows)
      if (row == int64_t(id)) own = priority;
    // A second pass, because the rows come in no set order and own must be known first. With own =
    // 501 and priorities 1 to 1,000, the smallest one above is 502.
    for (auto const& [row, priority] : rows)
      if (priority > own && priority < nearestPriority) nearest = row, nearestPriority = priority;
    // When nothing ranks above the child, nearest stays 0 and no row is written.
    if (nearest) {
      set(int64_t(id), nearestPriority);
      set(nearest, own);
      set(int64_t(id), own);   // and back, so every iteration starts alike
      set(nearest, nearestPriority);
    }
    // The new BEGIN leaves a transaction open, as the next iteration's ROLLBACK expects.
    sqlite3_exec(c, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(siblings);
  sqlite3_finalize(update);
}
BENCHMARK(BM_RawReorderRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The part after the slash must match the Arg values above, since Google Benchmark names each run
// that way, as in "BM_ReorderCustomGroup/1000".
bool Register() {
  for (char const* size : {"1000", "10000", "100000"})
    RegisterBenchRatio({"ReorderCustomGroup", std::string(size) + " siblings",
                        std::string("BM_ReorderCustomGroup/") + size, std::string("BM_RawReorderRows/") + size});
  return true;
}
// Initializing this constant is what runs Register, before main starts; the value itself carries
// nothing.
bool const registered = Register();

}  // namespace
