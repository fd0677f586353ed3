// One clustrel-host session under load: a long stream of mixed requests sent in
// windows without waiting for each answer, over a large reference project.
// Every answer comes back once and in order and is what the test's model of the
// tree says; the process's memory stays flat after warm-up; and the database
// left behind holds exactly the model's tree.
//
// By default 20,000 messages on 20,000 parts; CLX_LOAD_FULL=1 runs 100,000
// messages on 100,000 parts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Clustrel/host/Strathel.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "apps/clustrel-host/JsonLine.h"
#include "proof/LoadRequestMix.h"
#include "proof/LoadTreeModel.h"
#include "proof/PipelinedHost.h"
#include "support/TextFile.h"

#ifdef CLX_HOST_BINARY

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The fixture has the host binary's own sample command create a project in a scratch directory,
// and the tree model is built from the description that command prints. The test then trades
// windows of request lines for answers with the running host. Each step's check runs as its answer
// is examined, which moves the model forward in step with the host, and memory is read between
// windows. The host is finished before the database is opened, so the comparison sees what the
// last request left, against the model as the last check left it.
constexpr bool MemoryIsMeasurable = false;   // the sanitizer's quarantine holds freed memory on purpose
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The call sits in a nested #if because a
// preprocessor without that macro could not parse it.
constexpr bool MemoryIsMeasurable = false;
#else
constexpr bool MemoryIsMeasurable = true;
#endif
#else
constexpr bool MemoryIsMeasurable = true;
#endif

// Resident memory may grow by this much between the end of warm-up (the first
// tenth of the messages) and the end of the run.
constexpr long GrowthBoundKiB = 16 * 1024;
// An upper bound: the last window shrinks to what is left. With full windows, 20,000 messages make
// 416 windows of 48 and one of 32.
constexpr size_t Window = 48;   // messages sent before their answers are read

struct LoadSize {
  int parts;
  size_t messages;
};

// Unset, empty and "0" choose the small run; other text, even "no", chooses the full one.
LoadSize SizeFromEnvironment() {
  char const* full = std::getenv("CLX_LOAD_FULL");
  if (full && *full && std::string(full) != "0") return {100000, 100000};
  return {20000, 20000};
}

// Walks an assembly before its parts and nested assemblies, recording each one's direct parent. A
// top assembly comes in with parent 0 and gets no entry in `parents`, which is where the model's
// climb to an assembly ends. Assembly 5 with part 7 and nested assembly 6 gives 7 -> 5 and 6 -> 5.
void Flatten(Json::Value const& assembly, ModelId parent, LoadProject& project, std::map<ModelId, ModelId>& parents) {
  ModelId const id = assembly["id"].asUInt64();
  project.assemblies.push_back(id);
  if (parent) parents[id] = parent;
  for (Json::Value const& part : assembly["parts"]) {
    project.parts.push_back(part.asUInt64());
    parents[part.asUInt64()] = id;
  }
  for (Json::Value const& nested : assembly["assemblies"]) Flatten(nested, id, project, parents);
}

class LoadTest : public ::testing::Test {
 protected:
  // The process id keeps runs at the same time apart; clearing the directory first removes
  // leftovers of an earlier process that had the same id.
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("clx-load-" + std::to_string(getpid()));
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  std::string ProjectPath() const { return (m_dir / "load.kyn").string(); }

  // Makes the reference project with the sample command and reads its description.
  bool MakeProject(int parts, LoadProject& project, std::map<ModelId, ModelId>& parents) {
    std::string const out = (m_dir / "sample.json").string();
    // Asks for parts / 4 assemblies of four parts, so 20,000 parts means 5,000 assemblies. `parts`
    // must be a multiple of four, or the count compared at the end comes out short. The fixed seed
    // asks for the same project on each run.
    std::string const command = std::string(CLX_HOST_BINARY) + " sample " + ProjectPath() + " --assemblies " +
                                std::to_string(parts / 4) + " --parts-per-assembly 4 --seed 11 > " + out +
                                " 2>/dev/null";
    int const status = std::system(command.c_str());
    // The exit code means something only after a normal exit, so that is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    Json::Value description;
    if (!JsonLine::Parse(ReadWholeFile(out), description).IsOk()) return false;
    project.rootFolder = description["rootFolder"].asUInt64();
    for (Json::Value const& assembly : description["assemblies"]) Flatten(assembly, 0, project, parents);
    for (Json::Value const& part : description["looseParts"]) project.looseParts.push_back(part.asUInt64());
    return project.parts.size() == size_t(parts) && !project.looseParts.empty();
  }

  std::filesystem::path m_dir;
};

// The stored tree, walked from the root folder, against the model.
void ExpectDatabaseHoldsModel(std::string const& path, LoadTreeModel const& model) {
  KynDbStatus status = 0;
  std::unique_ptr<SqliteDb> db = SqliteDb::Open(path.c_str(), true, &status);
  ASSERT_TRUE(db) << "status " << status;
  EXPECT_EQ("ok", db->IntegrityCheck());
  for (auto const& [id, folder] : model.Folders()) {
    SCOPED_TRACE("folder " + std::to_string(id));
    RefCountedCPtr<CustomGroupFolder> stored = CustomGroupFolder::Get(*db, id);
    // ASSERT leaves this function at the first missing folder, since the lines below dereference
    // it.
    ASSERT_TRUE(stored);
    // The model's root has no parent of its own, so only its child lists are compared.
    if (id != model.Root()) {
      EXPECT_EQ(folder.parent, stored->GetParentId());
      EXPECT_EQ(folder.label, stored->GetUserLabel());
    }
    std::vector<KynElementId> const folders = stored->QueryChildFolders(), groups = stored->QueryGroups();
    // Compared as vectors, so the order of the ids counts as well as which ids there are.
    EXPECT_EQ(std::vector<KynElementId>(folder.folders.begin(), folder.folders.end()), folders);
    EXPECT_EQ(std::vector<KynElementId>(folder.groups.begin(), folder.groups.end()), groups);
  }
  for (auto const& [id, group] : model.Groups()) {
    SCOPED_TRACE("group " + std::to_string(id));
    RefCountedCPtr<CustomGroup> stored = CustomGroup::Get(*db, id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(group.parent, stored->GetParentId());
    EXPECT_EQ(group.label, stored->GetUserLabel());
    EXPECT_EQ(group.priority, stored->GetPropertyValueInt32("Priority"));
    std::vector<KynElementId> const children = stored->QueryChildGroups();
    EXPECT_EQ(std::vector<KynElementId>(group.children.begin(), group.children.end()), children);
    IdSet<KynElementId> const members = ElementGroupsMembers::QueryMembers(*stored);
    std::map<ModelId, int> storedMembers;
    for (KynElementId member : members) {
      KynElementCPtr element = db->Elements().GetElement(member);
      // Batches are numbered from 0, so -999 can't match one: a link to an element that can't be
      // loaded fails the comparison below.
      storedMembers[member] = element ? ElementGroupsMembers::QueryMemberPriority(*stored, *element) : -999;
    }
    EXPECT_EQ(group.members, storedMembers);
  }
  // Nothing beyond the model: no orphaned groups, folders or member links.
  CoreClassIds const& classes = db->CoreClasses();
  // Everything in the model was found above, so equal totals leave no room for extras.
  EXPECT_EQ(model.Groups().size(), db->QueryElementsOfClass(classes.group, false).size());
  EXPECT_EQ(model.Folders().size(), db->QueryElementsOfClass(classes.folder, false).size());
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db->GetConnection(), "SELECT COUNT(*) FROM ElementGroupsMembers", -1,
                                          &count, nullptr));
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(count));
  EXPECT_EQ(int64_t(model.MemberLinks()), sqlite3_column_int64(count, 0));
  // The statement has to go before `db` closes its connection at the end of the function.
  sqlite3_finalize(count);
}

TEST_F(LoadTest, MixedRequestsAreAnsweredInOrderWithFlatMemoryAndTheTreeTheModelExpects) {
  LoadSize const size = SizeFromEnvironment();
  LoadProject project;
  std::map<ModelId, ModelId> parents;
  ASSERT_TRUE(MakeProject(size.parts, project, parents));
  LoadTreeModel model(project.rootFolder, parents,
                      std::set<ModelId>(project.assemblies.begin(), project.assemblies.end()));

  PipelinedHost host(CLX_HOST_BINARY, {"run", ProjectPath(), "--user", "loaduser"}, (m_dir / "stderr.txt").string());
  ASSERT_TRUE(host.Started());
  std::vector<Json::Value> answers;
  std::string error;
  // The root folder's label, which the sample command chose.
  Json::Value rootInfo = Json::Value(Json::objectValue);
  // The mix numbers its requests from 1, so 0 can't clash with them.
  rootInfo["id"] = 0;
  rootInfo["type"] = "Clx.Query.GetCustomGroupFolderInfo";
  rootInfo["request"]["id"] = Json::UInt64(project.rootFolder);
  ASSERT_TRUE(host.Exchange({JsonLine::Write(rootInfo)}, answers, error)) << error;
  model.RenameFolder(project.rootFolder, answers.at(0)["body"]["label"].asString());

  // The mix keeps references to the model and the project, so both must outlive it, and it sees
  // each change the checks make.
  LoadRequestMix mix(model, project, 20240611u);
  size_t sent = 0;
  long warmKiB = -1, peakKiB = -1;
  while (sent < size.messages) {
    std::vector<LoadStep> const steps = mix.NextWindow(std::min(Window, size.messages - sent));
    // An empty window would loop forever; the count after the loop reports the shortfall.
    if (steps.empty()) break;
    std::vector<std::string> lines;
    for (LoadStep const& step : steps) lines.push_back(step.line);
    ASSERT_TRUE(host.Exchange(lines, answers, error)) << error << " (after " << sent << " messages)";
    for (size_t i = 0; i < steps.size(); ++i) {
      // The order is settled before the check runs, because the check changes the model and must
      // do so once, for its own request.
      ASSERT_EQ(std::to_string(steps[i].id), JsonLine::Write(answers[i]["id"]))
          << "answer out of order: " << JsonLine::Write(answers[i]);
      std::string const wrong = steps[i].check(answers[i]);
      // Stops at the first wrong answer: later checks would compare against a model that no longer
      // matches the host.
      ASSERT_EQ("", wrong) << "message " << steps[i].id << ": " << steps[i].line.substr(0, 600);
    }
    size_t const before = sent;
    sent += steps.size();
    // True just once, for the window that crosses the first tenth. With full windows of 48 and
    // 20,000 messages, that is the step from 1,968 to 2,016.
    if (before < size.messages / 10 && sent >= size.messages / 10) warmKiB = host.ResidentKiB();
    if (warmKiB > 0) peakKiB = std::max(peakKiB, host.ResidentKiB());
  }
  EXPECT_EQ(size.messages, sent);

  // Read while the process is still there to be measured.
  long const endKiB = host.ResidentKiB();
  std::vector<std::string> unexpected;
  EXPECT_EQ(0, host.Finish(unexpected));
  EXPECT_TRUE(unexpected.empty()) << unexpected.size() << " lines nobody asked for, first: " << unexpected.at(0);

  std::string counts;
  for (auto const& [type, n] : mix.Counts()) counts += "  " + type + " " + std::to_string(n) + "\n";
  // Printed before the bounds are tested, so a run that breaks them still shows its figures.
  std::printf("load: %zu messages on %d parts; RSS after warm-up %ld KiB, peak %ld KiB, end %ld KiB; "
              "%zu groups, %zu folders, %zu member links left\n%s",
              sent, size.parts, warmKiB, peakKiB, endKiB, model.Groups().size(), model.Folders().size(),
              model.MemberLinks(), counts.c_str());
  if (MemoryIsMeasurable) {
    ASSERT_GT(warmKiB, 0);
    // The peak is held to the bound, not the end value, so growth that was later given back still
    // counts.
    EXPECT_LE(peakKiB - warmKiB, GrowthBoundKiB) << "resident memory grew from " << warmKiB << " KiB to " << peakKiB;
  }
  ExpectDatabaseHoldsModel(ProjectPath(), model);
}

}  // namespace

#endif  // CLX_HOST_BINARY
