// Every request type the library answers, run while the project cannot be
// written: every save failing, the project opened read-only, and a second
// connection holding the write lock. A request that writes the project must
// answer its family's failure, leave the project database exactly as it was,
// say why in the log and leave a file that passes its integrity check. A
// request that only reads answers as it does when nothing is wrong, and one
// that only changes the item store is not stopped by the project's state.
// Then the same requests with one write failing in turn, the first, the
// second, and so on, of the project and of the item store and the cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>

#include "Clustrel/dispatch/ClxHelper.h"
#include "Clustrel/dispatch/ClxMessageHandler.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostConfigurableUi.h"
#include "Host/KynClientFx/HostVisibilityAdapter.h"
#include "Host/KynClientFx/MessageHub.h"
#include "Host/KynClientFx/SelectionRegistry.h"
#include "apps/clustrel-host/JsonLine.h"
#include "sharing/SharingManagerFixture.h"
#include "support/StoreState.h"

namespace {

constexpr char const* HeadersMessage = "Clx.SharingQuery.ReturnShareableItemHeaders";
constexpr char const* AdvancedQuery =
    R"([{"queries": [{"QoClass": {"QoClassName": "ConstructionPartInfo"}, "QoProperty": {"QoPropertyName": "Material"},
                      "Operator": "Equal", "Value": "Steel"}]}])";

enum class Kind {
  Write,       // changes the project: refused, it answers the failure and changes nothing
  Read,        // answers as without the fault and changes nothing
  StoreOnly,   // changes only the item store: the project's state does not stop it
  Sync,        // brings the project in step with the store; a read-only project skips that
};

struct RequestRow {
  char const* type;
  char const* request;   // ${NAME} stands for an id of the fixture
  Kind kind;
  char const* failureBody = "null";   // null: the body is the request's own
  // A level below the operation that reports a refused insert on its own
  // line before the operation abandons (the copies' recursion).
  char const* levelBelow = nullptr;
  // Names a second form of a request type (another store operation behind it).
  char const* variant = nullptr;
};

std::vector<RequestRow> const& Rows() {
  static std::vector<RequestRow> const rows = {
      {"Clx.Query.GetIsSampleProject", "{}", Kind::Read},
      {"Clx.Query.GetAllProperties", "{}", Kind::Read},
      {"Clx.Query.GetClassIdNameMap", "{}", Kind::Read},
      {"Clx.Query.SetGroupProperties",
       R"({"id": ${GENERATED}, "properties": [{"className": "ConstructionPartInfo", "name": "Material"}]})",
       Kind::Write},
      {"Clx.Query.GetGroupProperties", R"({"id": ${GENERATED}})", Kind::Read},
      {"Clx.Query.CreateShareableGroupOnBim",
       R"({"id": ${FOLDER}, "label": "On Bim", "className": "CustomGroupFolder", "type": "manualClx",
           "DataId": "data-1"})",
       Kind::Write},
      {"Clx.Query.InvalidateCacheOfRuleSetEntries", R"({"id": ${GROUP}})", Kind::Read},
      {"Clx.Query.GetRootCustomGroupFolder", "{}", Kind::Read},
      {"Clx.Query.GetCustomGroupFolderInfo", R"({"id": ${FOLDER}})", Kind::Read},
      {"Clx.Query.GetGroupType", R"({"id": ${GROUP}})", Kind::Read},
      {"Clx.Query.CheckGroupExist", R"({"id": ${GROUP}})", Kind::Read},
      {"Clx.Query.GetCustomGroupInfo", R"({"id": ${GROUP}})", Kind::Read},
      {"Clx.Query.CreateCustomGroup", R"({"id": ${GROUP}, "label": "New", "className": "CustomGroup",
                                          "type": "manualClx"})",
       Kind::Write},
      {"Clx.Query.RenameCustomGroup", R"({"id": ${GROUP}, "label": "Renamed"})", Kind::Write},
      {"Clx.Query.DeleteCustomGroup", R"({"id": ${CHILD2}})", Kind::Write},
      {"Clx.Query.MakeCustomGroupCopy", R"({"id": ${GROUP}})", Kind::Write, "null",
       "----- [ClxManager.CopyCustomGroupRecursevely] - "},
      {"Clx.Query.GetChildCustomGroupsInfo", R"({"id": ${GROUP}})", Kind::Read},
      {"Clx.Query.CreateCustomGroupFolder", R"({"id": ${FOLDER}, "label": "Sub"})", Kind::Write},
      {"Clx.Query.RenameCustomGroupFolder", R"({"id": ${FOLDER}, "label": "Renamed"})", Kind::Write},
      {"Clx.Query.DeleteCustomGroupFolder", R"({"id": ${FOLDER}})", Kind::Write},
      {"Clx.Query.MakeCustomGroupFolderCopy", R"({"id": ${FOLDER}})", Kind::Write, "null",
       "----- [ClxManager.CopyCustomGroup"},
      {"Clx.Query.GetCustomGroups", R"({"ObjectId": ${FOLDER}})", Kind::Read},
      {"Clx.Query.GetCustomGroupFolders", R"({"ObjectId": ${GROUP}})", Kind::Read},
      {"Clx.Query.ReorderCustomGroup", R"({"id": ${CHILD1}, "direction": "up"})", Kind::Write},
      {"Clx.Query.SetCustomGroupListOrder",
       R"({"id": ${GROUP}, "elements": [{"id": ${CHILD1}, "priority": 5}, {"id": ${CHILD2}, "priority": 4}]})",
       Kind::Write},
      // Written again as they are: the refused write is still no success.
      {"Clx.Query.SetCustomGroupListOrder", R"({"id": ${GROUP}, "elements": [{"id": ${CHILD1}, "priority": 1}]})",
       Kind::Write, "null", nullptr, "AsTheyAre"},
      {"Clx.Query.AddSelectedElements", R"({"id": ${GROUP}})", Kind::Write, R"({"return": 32768})"},
      {"Clx.Query.AddSelectedElements", R"({"id": ${GROUP}, "createHiddenFolder": true})", Kind::Write,
       R"({"return": 32768})", nullptr, "IntoAHiddenGroup"},
      {"Clx.Query.AddDisplayedElements", R"({"id": ${GROUP}})", Kind::Write, R"({"return": 32768})"},
      {"Clx.Query.AddDisplayedElements", R"({"id": ${GROUP}, "createHiddenFolder": true})", Kind::Write,
       R"({"return": 32768})", nullptr, "IntoAHiddenGroup"},
      {"Clx.Query.AddVisibleElements", R"({"id": ${GROUP}})", Kind::Write},
      {"Clx.Query.GetDisplayedElements", "{}", Kind::Read},
      {"Clx.Query.AddElementsByQuery", R"({"id": ${EMPTY}, "displayLabel": "Material", "label": "Steel"})",
       Kind::Write, R"({"return": 32768})"},
      {"Clx.Query.DeleteElements", R"({"id": ${GROUP}, "elements": [${MEMBER}]})", Kind::Write},
      {"Clx.Query.DeleteElementsByPriority", R"({"id": ${GROUP}, "priority": 1})", Kind::Write},
      {"Clx.Query.DeleteElementsByPriority", R"({"id": ${GROUP}, "priority": 3, "deleteContainer": true})",
       Kind::Write, "null", nullptr, "TheHiddenGroup"},
      {"Clx.Query.GetCustomGroupElements", R"({"ObjectId": "${GROUP}"})", Kind::Read},
      {"Clx.Query.EditQuery", R"({"id": ${QUERY}, "displayLabel": "Material", "label": "Wood"})", Kind::Write},
      {"Clx.Query.AddAdvancedQuery", R"({"id": ${EMPTY}, "displayLabel": "A", "label": ${ADVANCEDQUERY}})",
       Kind::Write, R"({"return": 32768})"},
      {"Clx.Query.EditAdvancedQuery", R"({"id": ${ADVANCED}, "displayLabel": "B", "label": ${ADVANCEDQUERY}})",
       Kind::Write},
      {"Clx.Query.ExpandToSelectedInstances", R"({"id": ${GROUP}, "ruleset": "CustomGroup"})", Kind::Read},
      {"Clx.SharingQuery.CopyShareableItem", R"({"ObjectId": ${ITEM}, "FromWexbus": true})", Kind::Write},
      {"Clx.SharingQuery.CreateShareableFolder", R"({"Name": "Shared folder", "ParentId": 0})", Kind::StoreOnly},
      {"Clx.SharingQuery.CreateShareableGroup", R"({"Name": "Shared group", "ParentId": 0})", Kind::StoreOnly},
      {"Clx.SharingQuery.DeleteShareableItem", R"({"ObjectId": ${ITEM}, "FromWexbus": true})", Kind::StoreOnly},
      // Its answer keeps the header list it loaded, also when it fails.
      {"Clx.SharingQuery.GetShareableItemHeaders", "{}", Kind::Sync, nullptr},
      {"Clx.SharingQuery.RenameShareableItem", R"({"ObjectId": ${ITEM}, "FromWexbus": true, "Name": "Renamed"})",
       Kind::StoreOnly},
      {"Clx.SharingQuery.ShareShareableItem", R"({"ObjectId": ${ITEM}, "FromWexbus": true})", Kind::StoreOnly},
      {"Clx.SharingQuery.ExportBimDataToCacheDbDataFile",
       R"({"id": ${GROUP}, "ObjectId": ${ITEM}, "DataId": "${ITEMDATA}", "FromWexbus": true})", Kind::Write},
  };
  return rows;
}

enum class Fault { None, SavesFail, ReadOnly, WriteLockHeld };

std::string FaultName(Fault fault) {
  switch (fault) {
    case Fault::None: return "NothingWrong";
    case Fault::SavesFail: return "EverySaveFails";
    case Fault::ReadOnly: return "ReadOnlyProject";
    case Fault::WriteLockHeld: return "WriteLockHeldElsewhere";
  }
  return "";
}

struct Outcome {
  Answer answer;
  std::string dump;
  std::vector<HostLogging::Line> errors;
  size_t headersSent = 0;
};

// Lines in the failure shape "----- [Where] - why"; the priority dumps of a
// reorder are written at error severity too, but say nothing went wrong.
bool IsFailureLine(HostLogging::Line const& line) { return line.text.rfind("----- [", 0) == 0; }

std::string Compact(Json::Value const& value) { return JsonLine::Write(value); }

std::vector<std::string> Texts(std::vector<HostLogging::Line> const& lines) {
  std::vector<std::string> texts;
  for (HostLogging::Line const& line : lines) texts.push_back(line.logger + ": " + line.text);
  return texts;
}

// The fixture both sweeps share: a project with a folder, groups, a hidden
// batch, query groups and members, and a shared item the project has no copy of.
class RequestSweepFixture : public SharingManagerFixture {
 protected:
  ReferenceProjectOptions Options() const override {
    ReferenceProjectOptions options;
    options.assemblies = 8;
    return options;
  }

  void SetUp() override {
    SharingManagerFixture::SetUp();
    HostLogging::EnableStderr(false);
    ClxHelper::Initialize(HostVisibility());
    HostConfigurableUi::Reset();
    KynElementId const folder = Name("FOLDER", AddFolder(m_project.rootFolder, "Plans"));
    KynElementId const group = Name("GROUP", AddGroup(folder, "Walls"));
    Name("CHILD1", AddGroup(group, "Upper", KynCode::CreateEmpty(), 1));
    Name("CHILD2", AddGroup(group, "Lower", KynCode::CreateEmpty(), 2));
    // A batch taken in a hidden group: its priority is its members' too.
    KynElementId const hidden = AddGroup(group, "Hidden", KynCode::CreateEmpty(), 3);
    AddMember(hidden, m_project.assemblies.at(2).id, 3);
    Name("EMPTY", AddGroup(folder, "Empty"));
    RefCountedPtr<CustomGroup> generated =
        ClxManager::CreateCustomGroup(*CustomGroupFolder::Get(Db(), folder), "Generated", true);
    ASSERT_TRUE(generated);
    Name("GENERATED", generated->GetElementId());
    KynElementId const queries = AddGroup(folder, "Queries");
    ASSERT_EQ(0, ClxManager::AddElementsByQuery(*CustomGroup::Get(Db(), queries), "Material", "Steel"));
    ASSERT_EQ(0, ClxManager::AddAdvancedQuery(*CustomGroup::Get(Db(), queries), "Advanced", "",
                                              Parse(AdvancedQuery)));
    std::vector<KynElementId> const queryGroups = CustomGroup::Get(Db(), queries)->QueryChildGroups();
    ASSERT_EQ(2u, queryGroups.size());
    Name("QUERY", queryGroups[0]);
    Name("ADVANCED", queryGroups[1]);
    Name("MEMBER", m_project.assemblies.at(0).id);
    AddMember(group, m_project.assemblies.at(0).id, 0);
    AddMember(group, m_project.assemblies.at(1).id, 1);
    // An item with content that the project has no copy of yet: a header
    // reload or a copy of it imports it.
    QoInstanceKey const item = MakeGroup("Shared walls", {ItemClass, 0}, FileData("dump-1"));
    Name("ITEM", item.GetInstanceId());
    for (Json::Value const& header : Module().GetHeadersJson())
      if (header["ObjectId"].asUInt64() == item.GetInstanceId()) m_itemDataId = header["DataId"].asString();
    ASSERT_FALSE(m_itemDataId.empty());
  }

  void TearDown() override {
    m_lock.reset();
    HostConfigurableUi::Reset();
    HostVisibility().Clear();
    SharingManagerFixture::TearDown();
    HostLogging::EnableStderr(true);
  }

  KynElementId Name(std::string const& name, KynElementId id) { return m_ids[name] = id; }

  Json::Value Request(RequestRow const& row) const {
    std::string text = row.request;
    auto replace = [&text](std::string const& key, std::string const& value) {
      for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    };
    replace("${ITEMDATA}", m_itemDataId);
    replace("${ADVANCEDQUERY}", AdvancedQuery);
    for (auto const& [name, id] : m_ids) replace("${" + name + "}", std::to_string(id));
    return Parse(text.c_str());
  }

  void ReopenAs(bool readonly) {
    HostClientApp::App().SetProject(nullptr);
    m_db.reset();
    KynDbStatus status = 0;
    m_db = SqliteDb::Open(m_path.c_str(), readonly, &status);
    ASSERT_TRUE(m_db) << "status " << status;
    HostClientApp::App().SetProject(m_db.get());
  }

  void Apply(Fault fault) {
    switch (fault) {
      case Fault::None: break;
      case Fault::SavesFail: Sqlite().FailWrites({.failures = WriteFault::EveryOne, .code = KYNDB_STATUS_Busy, .only = WriteSite::Save}); break;
      case Fault::ReadOnly: ReopenAs(true); break;
      case Fault::WriteLockHeld:
        m_lock = std::make_unique<WriteLockHolder>(m_path);
        ASSERT_TRUE(m_lock->Holding());
        break;
    }
  }

  void Lift(Fault fault) {
    switch (fault) {
      case Fault::None: break;
      case Fault::SavesFail: Sqlite().ClearFaults(); break;
      case Fault::ReadOnly: ReopenAs(false); break;
      case Fault::WriteLockHeld: m_lock.reset(); break;
    }
  }

  // What a user has on screen when the request comes: a selection, displayed
  // elements, the group editing screen open, and a header list to be loaded.
  void ArrangeHost() {
    IdSet<KynElementId> selected, displayed;
    for (KynElementId part : m_project.assemblies.at(3).parts) selected.insert(part);
    for (KynElementId part : m_project.assemblies.at(4).parts) displayed.insert(part);
    SelectionRegistry::Of(Db()).ReplaceWith(selected);
    HostVisibility().SetScene(displayed, {});
    HostConfigurableUi::GroupEditing().SetOpen(true);
    HostConfigurableUi::GroupEditingViewport().SetActive(true);
    Manager().localItemsLoaded = false;
    Manager().cachedItemsLoaded = false;
  }

  Outcome Run(RequestRow const& row) {
    ArrangeHost();
    m_log->Clear();
    HostHub().ClearSent();
    Outcome outcome;
    outcome.answer = Send(row.type, Request(row));
    outcome.dump = DumpDatabase(Sqlite());
    for (HostLogging::Line const& line : m_log->Lines())
      if (line.severity == NativeSeverity::LOG_ERROR) outcome.errors.push_back(line);
    outcome.headersSent = MessagesSent(HeadersMessage).size();
    return outcome;
  }

  void ExpectRefused(RequestRow const& row, Outcome const& outcome, std::string const& before);
  void ExpectAsWithoutFault(RequestRow const& row, Fault fault, Outcome const& outcome, std::string const& before);

  std::map<std::string, KynElementId> m_ids;
  std::string m_itemDataId;
  std::unique_ptr<WriteLockHolder> m_lock;
};

void RequestSweepFixture::ExpectRefused(RequestRow const& row, Outcome const& outcome, std::string const& before) {
  EXPECT_FALSE(outcome.answer.success) << "a refused write answered success";
  if (row.failureBody) {
    EXPECT_EQ(Compact(Parse(row.failureBody)), Compact(outcome.answer.body));
  }
  EXPECT_EQ(before, outcome.dump) << "a refused write changed the project";
  EXPECT_EQ(0u, outcome.headersSent);
  std::vector<std::string> const texts = Texts(outcome.errors);
  if (std::string(row.type).rfind("Clx.Query.", 0) == 0) {
    size_t failures = 0;
    for (HostLogging::Line const& line : outcome.errors)
      if (IsFailureLine(line) && !(row.levelBelow && line.text.rfind(row.levelBelow, 0) == 0)) ++failures;
    EXPECT_EQ(1u, failures) << ::testing::PrintToString(texts);
  } else {
    // The sharing requests name the refusal, then each level says what it could not do.
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ("Tollan.Clustrel", outcome.errors.front().logger) << ::testing::PrintToString(texts);
    EXPECT_EQ(0u, outcome.errors.back().text.rfind("----- [ClxSharingQuery.Handle", 0))
        << ::testing::PrintToString(texts);
  }
}

void RequestSweepFixture::ExpectAsWithoutFault(RequestRow const& row, Fault fault, Outcome const& outcome,
                                               std::string const& before) {
  EXPECT_EQ(before, outcome.dump) << "the request changed the project";
  if (row.kind == Kind::StoreOnly) {
    EXPECT_TRUE(outcome.answer.success) << ::testing::PrintToString(Texts(outcome.errors));
    EXPECT_TRUE(outcome.errors.empty()) << ::testing::PrintToString(Texts(outcome.errors));
    EXPECT_EQ(1u, outcome.headersSent);
    return;
  }
  // A read changes nothing, so the same request without the fault must answer alike.
  Lift(fault);
  Outcome const sound = Run(row);
  SCOPED_TRACE("the same request without the fault");
  EXPECT_EQ(sound.answer.success, outcome.answer.success);
  EXPECT_EQ(Compact(sound.answer.body), Compact(outcome.answer.body));
  EXPECT_EQ(Texts(sound.errors), Texts(outcome.errors));
  EXPECT_EQ(sound.headersSent, outcome.headersSent);
}

class RefusedWriteSweepTest : public RequestSweepFixture,
                              public ::testing::WithParamInterface<std::tuple<size_t, Fault>> {};

TEST_P(RefusedWriteSweepTest, ARefusedWriteAnswersTheFailureAndChangesNothing) {
  auto const [index, fault] = GetParam();
  RequestRow const& row = Rows().at(index);
  Apply(fault);
  ASSERT_FALSE(HasFatalFailure());
  ArrangeHost();
  std::string const before = DumpDatabase(Sqlite());
  Outcome const outcome = Run(row);
  SCOPED_TRACE(Compact(outcome.answer.body).substr(0, 300));
  EXPECT_EQ("ok", Sqlite().IntegrityCheck());

  bool const writes = row.kind == Kind::Write || (row.kind == Kind::Sync && fault != Fault::ReadOnly);
  if (fault == Fault::None) {
    // The row must be what it claims: a write changes the project, the others do not.
    EXPECT_TRUE(outcome.answer.success) << ::testing::PrintToString(Texts(outcome.errors));
    if (writes) {
      EXPECT_NE(before, outcome.dump) << "the request changes nothing: it cannot show a refused write";
    } else {
      EXPECT_EQ(before, outcome.dump);
    }
  } else if (writes) {
    ExpectRefused(row, outcome, before);
  } else {
    ExpectAsWithoutFault(row, fault, outcome, before);
  }
}

TEST(RefusedWriteSweepRows, CoverEveryTypeTheLibraryAnswersAndNoOther) {
  ClxMessageHandler handler;
  std::set<std::string> listed;
  for (RequestRow const& row : Rows()) listed.insert(row.type);
  std::set<std::string> answered;
  for (Utf8String const& type : handler.GetMessageTypes()) answered.insert(type);
  EXPECT_EQ(answered, listed);
}

std::string TestName(::testing::TestParamInfo<std::tuple<size_t, Fault>> const& info) {
  RequestRow const& row = Rows().at(std::get<0>(info.param));
  std::string type = row.type;
  type = type.substr(type.find('.') + 1);
  for (char& c : type)
    if (c == '.') c = '_';
  if (row.variant) type += std::string("_") + row.variant;
  return type + "_" + FaultName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryRequestType, RefusedWriteSweepTest,
                         ::testing::Combine(::testing::Range<size_t>(0, Rows().size()),
                                            ::testing::Values(Fault::None, Fault::SavesFail, Fault::ReadOnly,
                                                              Fault::WriteLockHeld)),
                         TestName);

// One countdown over every write of the project database (element and member
// writes, saves): the Nth write of the request fails, once or with every one
// after it, for N = 1, 2, ... until the request completes without reaching it.
// At each N the request answers as it does when nothing fails, or it answers
// its failure with the project as it was and says why; the file passes its
// integrity check and no change is left pending.
enum class Countdown { OneWriteFails, EveryWriteFromThereFails };

// Two fixtures made alike differ in their times, guids and change history; the
// rest of a dump must be the same.
std::string Comparable(std::string dump) {
  size_t const begin = dump.find("[ChangeHistory]\n");
  if (begin != std::string::npos) {
    size_t const end = dump.find("\n[", begin + 1);
    dump.erase(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
  }
  static std::regex const times(R"(\d{4}-\d\d-\d\dT[0-9:.]+Z?)");
  static std::regex const guids(R"([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})");
  return std::regex_replace(std::regex_replace(dump, times, "<time>"), guids, "<guid>");
}

class NthWriteSweepTest : public RequestSweepFixture,
                          public ::testing::WithParamInterface<std::tuple<size_t, Countdown>> {
 protected:
  // A fresh project, item store and cache, made as the first were.
  void Reset() {
    TearDown();
    std::error_code ignored;
    for (auto const& entry : std::filesystem::directory_iterator(m_dir.Path()))
      std::filesystem::remove_all(entry.path(), ignored);
    SetUp();
  }
  int FailedAsPlanned() { return Sqlite().PlannedFailures(); }
  void Plan(int nth, Countdown countdown) {
    Sqlite().FailWrites({.nth = nth, .failures = countdown == Countdown::OneWriteFails ? 1 : WriteFault::EveryOne});
  }
  void Unplan() { Sqlite().ClearFaults(); }
};

TEST_P(NthWriteSweepTest, EachWriteRefusedInTurnAnswersRightOrChangesNothing) {
  auto const [index, countdown] = GetParam();
  RequestRow const& row = Rows().at(index);
  ArrangeHost();
  std::string const soundBefore = Comparable(DumpDatabase(Sqlite()));
  Outcome const sound = Run(row);
  ASSERT_TRUE(sound.answer.success) << ::testing::PrintToString(Texts(sound.errors));

  bool reachedOnce = false;
  bool changed = true;   // the last run changed the project: the next starts on a fresh one
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 100000) << "the request never completes";
    SCOPED_TRACE("write " + std::to_string(nth) + " fails");
    if (changed) Reset();
    ASSERT_FALSE(HasFatalFailure());
    ArrangeHost();
    std::string const before = DumpDatabase(Sqlite());
    ASSERT_EQ(soundBefore, Comparable(before));
    Plan(nth, countdown);
    Outcome const outcome = Run(row);
    bool const reached = FailedAsPlanned() > 0;
    Unplan();
    EXPECT_EQ("ok", Sqlite().IntegrityCheck());
    EXPECT_FALSE(Sqlite().HasPendingChanges()) << "a change was left pending";
    changed = outcome.dump != before;
    if (!reached) {
      // Past the last write: the request ran as without the countdown.
      EXPECT_TRUE(outcome.answer.success);
      EXPECT_EQ(Comparable(sound.dump), Comparable(outcome.dump));
      break;
    }
    reachedOnce = true;
    if (outcome.answer.success) {
      // A failed save is retried: the request may still do all it should.
      EXPECT_EQ(Comparable(Compact(sound.answer.body)), Comparable(Compact(outcome.answer.body)));
      EXPECT_EQ(Comparable(sound.dump), Comparable(outcome.dump)) << "a part of the work is missing";
    } else {
      ExpectRefused(row, outcome, before);
    }
    if (HasFailure()) break;   // one N that shows the fault is enough to read
  }
  EXPECT_TRUE(reachedOnce) << "the request writes nothing to sweep";
}

// The same countdown over the sharing client's writes: each statement that
// writes the item store or the cache, and each commit. A refused write is a
// failed request with its lines; the item store, the cache and the project
// are as they were.
class SharingWriteSweepTest : public NthWriteSweepTest {};

TEST_P(SharingWriteSweepTest, EachStoreOrCacheWriteRefusedInTurnFailsTheRequestAndChangesNothing) {
  auto const [index, countdown] = GetParam();
  RequestRow const& row = Rows().at(index);
  ArrangeHost();
  Outcome const sound = Run(row);
  ASSERT_TRUE(sound.answer.success) << ::testing::PrintToString(Texts(sound.errors));
  std::string const soundStore = Comparable(DumpStore());

  bool reachedOnce = false;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, 100000) << "the request never completes";
    SCOPED_TRACE("write " + std::to_string(nth) + " fails");
    Reset();
    ASSERT_FALSE(HasFatalFailure());
    ArrangeHost();
    std::string const project = DumpDatabase(Sqlite()), store = DumpStore(), cache = DumpCache();
    CurrentSharingClient().FailWrites(
        {.nth = nth, .failures = countdown == Countdown::OneWriteFails ? 1 : WriteFault::EveryOne});
    Outcome const outcome = Run(row);
    bool const reached = CurrentSharingClient().PlannedFailures() > 0;
    CurrentSharingClient().ClearFaults();
    EXPECT_EQ("ok", CurrentSharingClient().StoreIntegrityCheck());
    EXPECT_EQ("ok", Sqlite().IntegrityCheck());
    EXPECT_FALSE(Sqlite().HasPendingChanges()) << "a change was left pending";
    if (!reached) {
      EXPECT_TRUE(outcome.answer.success);
      break;
    }
    reachedOnce = true;
    if (outcome.answer.success) {
      // Only a write after the store's commit (the cache's) may fail and the request still succeed.
      EXPECT_EQ(soundStore, Comparable(DumpStore())) << "a refused store write answered success";
      continue;
    }
    std::vector<std::string> const texts = Texts(outcome.errors);
    EXPECT_EQ(store, DumpStore()) << "a refused write changed the item store";
    EXPECT_EQ(cache, DumpCache()) << "a refused write changed the cache";
    EXPECT_EQ(project, outcome.dump) << "a refused write changed the project";
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ("Tamsync.SharingClient", outcome.errors.front().logger) << ::testing::PrintToString(texts);
    EXPECT_EQ(0u, outcome.errors.back().text.rfind("----- [ClxSharingQuery.Handle", 0))
        << ::testing::PrintToString(texts);
    if (HasFailure()) break;
  }
  EXPECT_TRUE(reachedOnce) << "the request writes neither the item store nor the cache";
}

std::vector<size_t> RowsThatWriteTheProject() {
  std::vector<size_t> indices;
  for (size_t index = 0; index < Rows().size(); ++index)
    if (Rows()[index].kind == Kind::Write || Rows()[index].kind == Kind::Sync) indices.push_back(index);
  return indices;
}

std::string NthWriteTestName(::testing::TestParamInfo<std::tuple<size_t, Countdown>> const& info) {
  std::string const name = TestName({std::make_tuple(std::get<0>(info.param), Fault::None), info.index});
  std::string const request = name.substr(0, name.rfind('_'));
  return request + (std::get<1>(info.param) == Countdown::OneWriteFails ? "_OneWriteFails" : "_EveryWriteFromThereFails");
}

INSTANTIATE_TEST_SUITE_P(EveryRequestThatWrites, NthWriteSweepTest,
                         ::testing::Combine(::testing::ValuesIn(RowsThatWriteTheProject()),
                                            ::testing::Values(Countdown::OneWriteFails,
                                                              Countdown::EveryWriteFromThereFails)),
                         NthWriteTestName);

// A header reload with nothing new writes neither the store nor the cache.
std::vector<size_t> SharingRowsThatWrite() {
  std::vector<size_t> indices;
  for (size_t index = 0; index < Rows().size(); ++index)
    if (std::string(Rows()[index].type).rfind("Clx.SharingQuery.", 0) == 0 &&
        (Rows()[index].kind == Kind::Write || Rows()[index].kind == Kind::StoreOnly))
      indices.push_back(index);
  return indices;
}

INSTANTIATE_TEST_SUITE_P(EverySharingRequestThatWrites, SharingWriteSweepTest,
                         ::testing::Combine(::testing::ValuesIn(SharingRowsThatWrite()),
                                            ::testing::Values(Countdown::OneWriteFails,
                                                              Countdown::EveryWriteFromThereFails)),
                         NthWriteTestName);

}  // namespace
