// The host session in-process: the line protocol, notifications, the host's
// own requests and closing at end of input, over a small reference project.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <rapidjson/document.h>
#include <sstream>
#include <stdexcept>

#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/host/Selection.h"
#include "Clustrel/host/Strathel.h"
#include "Clustrel/host/UiState.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/KynClientFx/MessageHub.h"
#include "Host/KynClientFx/SelectionRegistry.h"
#include "Host/Sample/ReferenceProject.h"
#include "apps/clustrel-host/HostSession.h"
#include "apps/clustrel-host/JsonLine.h"
#include "support/HostFixture.h"

namespace {

// A handler of test types, beside the library's handler in the host hub.
class TestHandler : public IMessageHandler {
 public:
  // The type picks what the tests need from a handler: an echo, notifications, an error with or
  // without a body, a change to the project, or an exception. The cast to a reference throws
  // std::bad_cast if the message is not a JsonMessage.
  void HandleMessage(IMessage const& message, MessageResponse& response) override {
    Utf8String const type = message.GetType();
    Json::Value const& request = dynamic_cast<JsonMessage const&>(message).GetValue();
    if (type == "Test.Echo") {
      response.SetSuccess(Json::Value(request));
    } else if (type == "Test.Notify") {
      // Both notifications go out while the request is still being handled, before the response is
      // set. One is a JsonMessage and the other a RapidJsonMessage, so that both kinds are seen to
      // reach the output.
      KynClientApp::App().Messages().SendMessage(JsonMessage("Test.Note", request, false));
      rapidjson::Document document;
      document.Parse("{\"ids\":[\"7\"]}");
      KynClientApp::App().Messages().SendMessage(RapidJsonMessage("Test.Rapid", document, false));
      Json::Value body;
      body["done"] = true;
      response.SetSuccess(std::move(body));
    } else if (type == "Test.Bare") {
      // Sets no value at all, which must show as a missing "body" member rather than a null one.
      response.SetError();
    } else if (type == "Test.Fail") {
      Json::Value body;
      body["return"] = 32768;
      response.SetError(std::move(body));
    } else if (type == "Test.AddFolder") {
      response.SetSuccess(AddFolder(request));
    } else if (type == "Test.Throw") {
      // Answered first, then thrown: the answer must not stand.
      response.SetSuccess(Json::Value(request));
      // A string request becomes the text of a std::runtime_error. Anything else throws an int,
      // which has no what() to report, so the host needs a second way to catch and describe it.
      if (request.isString()) throw std::runtime_error(request.asString());
      throw 42;
    }
  }
  // Each type compared in HandleMessage is listed here; a new branch there needs its name added.
  std::set<Utf8String> GetMessageTypes() override {
    return {"Test.Echo", "Test.Notify", "Test.Bare", "Test.Fail", "Test.AddFolder", "Test.Throw"};
  }

  // A folder below "parent" in the open project, saved or left pending; its id, null on failure.
  static Json::Value AddFolder(Json::Value const& request) {
    // The project pointer is dereferenced unchecked, so Test.AddFolder may be sent only while a
    // project is open.
    KynDb& db = *KynClientApp::App().Project();
    RefCountedCPtr<CustomGroupFolder> parent = CustomGroupFolder::Get(db, request["parent"].asUInt64());
    // Null travels back as the body of a successful answer. Callers detect the failure by the id,
    // since asUInt64 of null is 0.
    if (!parent) return Json::Value();
    RefCountedPtr<CustomGroupFolder> folder = CustomGroupFolder::Create(*parent, 0, KynCode::CreateEmpty());
    folder->SetUserLabel(request["label"].asCString());
    KynDbStatus status = 0;
    RefCountedCPtr<CustomGroupFolder> stored = folder->Insert(&status);
    if (!stored || status != 0) return Json::Value();
    // A request without "save" reads as false, which leaves the folder inserted but pending. A
    // failed save returns null although the insert went through.
    if (request["save"].asBool() && db.SaveChanges("test folder") != 0) return Json::Value();
    return Json::UInt64(stored->GetElementId());
  }
};

// Each test gets its own project file, built first and then opened by a fresh HostSession that
// writes to m_out. Tests feed request lines to the session and read back the lines it wrote; no
// process or pipe is involved.
class HostSessionTest : public HostFixture {
 protected:
  void SetUp() override {
    // Keeps log lines the tests provoke out of the test output; TearDown turns them on again.
    HostLogging::EnableStderr(false);
    // The process id keeps test programs running at the same time apart, the counter the tests
    // within one. Process 4242 starts with clx-session-4242-1.kyn.
    m_path = (std::filesystem::temp_directory_path() /
              ("clx-session-" + std::to_string(getpid()) + "-" + std::to_string(++s_counter) + ".kyn"))
                 .string();
    // A process that had the same id before may have left files of this name behind.
    RemoveFiles(m_path);
    ReferenceProjectOptions options;
    options.assemblies = 2;
    options.partsPerAssembly = 2;
    // The selection test takes looseParts.at(0), so at least one loose part is needed.
    options.looseParts = 1;
    options.annotations = 1;
    std::unique_ptr<SqliteDb> db = SqliteDb::Create(m_path.c_str(), ReferenceProjectGuid(options));
    ASSERT_TRUE(db);
    m_project = BuildReferenceProject(*db, options);
    ASSERT_NE(0u, m_project.rootFolder);
    // The builder's own handle on the file is given up before the session opens the same path.
    db.reset();

    HostSessionOptions sessionOptions;
    sessionOptions.user = "alice";
    m_session = std::make_unique<HostSession>(m_out, sessionOptions);
    // The session's own application is the current one now.
    HostHub().AddHandler(m_testHandler);
    HostStatus const opened = m_session->OpenProject(m_path, false);
    ASSERT_TRUE(opened.IsOk()) << opened.Message();
  }

  void TearDown() override {
    // Must precede the reset below: the hub is reached through the session's application, and the
    // handler was added to that hub.
    HostHub().RemoveHandler(m_testHandler);
    m_session.reset();
    RemoveFiles(m_path);
    HostLogging::EnableStderr(true);
  }

  static void RemoveFiles(std::string const& path) {
    // Besides the database itself, SQLite may leave a write-ahead log, its shared-memory index or
    // a rollback journal. Removing a file that is not there fails harmlessly, so the result is
    // ignored.
    for (char const* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
  }

  // Hands each line to the session; the lines it wrote, parsed.
  std::vector<Json::Value> Send(std::vector<std::string> const& lines) {
    // The output is taken once after the last line, so the result joins what all the lines caused,
    // in the order written.
    for (std::string const& line : lines) m_session->HandleLine(line);
    return TakeOutput();
  }
  // The answer to one line; notifications before it are let through.
  Json::Value SendOne(std::string const& line) {
    std::vector<Json::Value> out = Send({line});
    EXPECT_FALSE(out.empty()) << line;
    // The failed check above does not stop the function, and back() on an empty vector is
    // undefined. The caller gets null, on which its own checks then fail.
    if (out.empty()) return Json::Value();
    // With three lines written, the first two must be notifications and the third must carry the
    // status.
    for (size_t i = 0; i + 1 < out.size(); ++i) EXPECT_TRUE(out[i].isMember("notification")) << line;
    EXPECT_TRUE(out.back().isMember("status")) << line;
    return out.back();
  }

  std::vector<Json::Value> TakeOutput() {
    std::vector<Json::Value> parsed;
    std::istringstream in(m_out.str());
    // Empties the stream, so that the next call sees only what was written after this one.
    m_out.str("");
    std::string line;
    while (std::getline(in, line)) {
      Json::Value value;
      EXPECT_TRUE(JsonLine::Parse(line, value).IsOk()) << line;
      parsed.push_back(value);
    }
    return parsed;
  }

  // Static because GoogleTest creates a new fixture object for each test; an ordinary member would
  // start over and repeat the file name.
  static int s_counter;
  std::string m_path;
  ReferenceProject m_project;
  TestHandler m_testHandler;
  std::ostringstream m_out;
  // Declared after m_out and m_testHandler, so it is destroyed before them. The session writes to
  // m_out, which must outlive it.
  std::unique_ptr<HostSession> m_session;
};

int HostSessionTest::s_counter = 0;

TEST_F(HostSessionTest, MalformedLinesGetAnErrorAndTheSessionGoesOn) {
  struct Case {
    char const* line;
    char const* id;   // the echoed id as JSON, null when none
  };
  // The lines fail at different stages: broken JSON, a trailing comma, valid JSON that is no
  // object, an object with a missing or non-string type, and two objects on one line. Only an
  // object that parsed can give its id back, so {"id": 5} is answered with id 5 and "not json"
  // without one.
  for (Case const& c : {Case{"not json", nullptr}, Case{"{\"type\": \"Test.Echo\"", nullptr},
                        Case{"{\"type\": \"Test.Echo\",}", nullptr}, Case{"[1, 2]", nullptr}, Case{"\"Test.Echo\"", nullptr}, Case{"{\"id\": 5}", "5"},
                        Case{"{\"id\": \"a\", \"type\": 3}", "\"a\""},
                        Case{"{\"type\": \"Test.Echo\"} {\"type\": \"Test.Echo\"}", nullptr}}) {
    SCOPED_TRACE(c.line);
    std::vector<Json::Value> const out = Send({c.line});
    ASSERT_EQ(1u, out.size());
    Json::Value const& answer = out[0];
    EXPECT_EQ("error", answer["status"].asString());
    EXPECT_FALSE(answer["body"]["error"].asString().empty());
    // Holds even for the line whose type is the number 3: an unusable type is not echoed.
    EXPECT_FALSE(answer.isMember("type"));
    if (c.id) {
      Json::Value id;
      ASSERT_TRUE(JsonLine::Parse(c.id, id).IsOk());
      EXPECT_EQ(id, answer["id"]);
    } else {
      EXPECT_FALSE(answer.isMember("id"));
    }
  }
  EXPECT_TRUE(Send({"", "   ", "\r"}).empty());   // blank lines are skipped
  EXPECT_EQ("success", SendOne("{\"type\": \"Test.Echo\"}")["status"].asString());
}

TEST_F(HostSessionTest, AnExceptionAHandlerLetsThroughIsAnsweredAsAnErrorAndLogged) {
  struct Case {
    char const* request;
    char const* reason;
  };
  // "boom" arrives as a string and is thrown as a std::runtime_error, so its text is the reason. 7
  // is no string, so the handler throws an int and the host can only give a fixed phrase.
  for (Case const& c : {Case{"\"boom\"", "boom"}, Case{"7", "an unknown exception"}}) {
    SCOPED_TRACE(c.request);
    // Has to exist before the request is sent to collect its log lines. A new one in each pass
    // keeps the first case's error out of the second's.
    HostLogging::Capture log;
    Json::Value const answer = SendOne(std::string("{\"id\": 3, \"type\": \"Test.Throw\", \"request\": ") + c.request + "}");
    EXPECT_EQ(3, answer["id"].asInt());
    EXPECT_EQ("Test.Throw", answer["type"].asString());
    // The handler had already set success before it threw, so this shows that the exception
    // replaces the earlier answer.
    EXPECT_EQ("error", answer["status"].asString());
    EXPECT_EQ(std::string("the request ended with an exception: ") + c.reason, answer["body"]["error"].asString());
    std::vector<Utf8String> errors;
    for (HostLogging::Line const& line : log.Lines())
      if (line.severity == NativeSeverity::LOG_ERROR) errors.push_back(line.logger + ": " + line.text);
    // Compares the whole list, so a second error line for the same exception would fail the test
    // as well.
    EXPECT_EQ(std::vector<Utf8String>{std::string("KynClientFx.HostSession: Test.Throw ended with an exception: ") +
                                      c.reason},
              errors);
  }
  // The session goes on.
  EXPECT_EQ("success", SendOne("{\"type\": \"Test.Echo\"}")["status"].asString());
}

TEST_F(HostSessionTest, AnswersEchoTheIdAndCarryTheRequest) {
  // An id may be any JSON value, objects and null included, and is handed back unchanged.
  for (char const* id : {"1", "\"req-1\"", "{\"n\": [1, 2]}", "null", "-3"}) {
    SCOPED_TRACE(id);
    Json::Value const answer =
        SendOne(std::string("{\"id\": ") + id + ", \"type\": \"Test.Echo\", \"request\": {\"x\": [true]}}");
    Json::Value expectedId;
    ASSERT_TRUE(JsonLine::Parse(id, expectedId).IsOk());
    EXPECT_EQ(expectedId, answer["id"]);
    // Needed for the null id: reading a missing member also gives null, so the comparison above
    // would pass even if the id had been dropped.
    EXPECT_TRUE(answer.isMember("id"));
    EXPECT_EQ("Test.Echo", answer["type"].asString());
    EXPECT_EQ("success", answer["status"].asString());
    EXPECT_TRUE(answer["body"]["x"][0].asBool());
  }
  Json::Value const bare = SendOne("{\"type\": \"Test.Echo\"}");
  EXPECT_FALSE(bare.isMember("id"));
  EXPECT_TRUE(bare.isMember("body"));   // the absent request arrives as null and comes back
  EXPECT_TRUE(bare["body"].isNull());
}

TEST_F(HostSessionTest, BodyIsAbsentOnlyWhenTheAnswerHadNoValue) {
  struct Case {
    char const* type;
    char const* status;
    bool hasBody;
  };
  // The first three answers carry no value: a handler that sets a bare error, and two types that
  // end in an error without a body. Test.Echo is sent without a request here, so its body is null,
  // yet the member must be present.
  for (Case const& c : {Case{"Test.Bare", "error", false}, Case{"Nobody.Takes.This", "error", false},
                        Case{"Clx.Query.GetIsSampleProjectX", "error", false}, Case{"Test.Fail", "error", true},
                        Case{"Test.Echo", "success", true}}) {
    SCOPED_TRACE(c.type);
    Json::Value const answer = SendOne(std::string("{\"type\": \"") + c.type + "\"}");
    EXPECT_EQ(c.type, answer["type"].asString());
    EXPECT_EQ(c.status, answer["status"].asString());
    EXPECT_EQ(c.hasBody, answer.isMember("body"));
  }
  // An error may carry a body too, and the handler's value must come through unaltered.
  EXPECT_EQ(32768, SendOne("{\"type\": \"Test.Fail\"}")["body"]["return"].asInt());
}

TEST_F(HostSessionTest, NotificationsComeBeforeTheAnswerInOrder) {
  // One request yields three lines: Test.Note with the request as its body, then Test.Rapid, then
  // the answer with id 9. A reader can therefore take everything before the answer as caused by
  // the request.
  std::vector<Json::Value> const out = Send({"{\"id\": 9, \"type\": \"Test.Notify\", \"request\": {\"k\": 1}}"});
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ("Test.Note", out[0]["notification"].asString());
  EXPECT_EQ(1, out[0]["body"]["k"].asInt());
  EXPECT_EQ("Test.Rapid", out[1]["notification"].asString());
  // The body was built as a RapidJSON document and must arrive as the same JSON, with the id still
  // a string.
  EXPECT_EQ("7", out[1]["body"]["ids"][0].asString());
  EXPECT_EQ(9, out[2]["id"].asInt());
  EXPECT_TRUE(out[2]["body"]["done"].asBool());
  EXPECT_EQ(1u, Send({"{\"type\": \"Test.Echo\"}"}).size());   // nothing left over
}

TEST_F(HostSessionTest, LibraryRequestsReachTheLibrary) {
  Json::Value const answer = SendOne("{\"id\": 1, \"type\": \"Clx.Query.GetRootCustomGroupFolder\"}");
  EXPECT_EQ("success", answer["status"].asString());
  EXPECT_EQ(m_project.rootFolder, answer["body"]["id"].asUInt64());
  // The user name comes from the session options in SetUp, so this checks that the session passed
  // it on to the UI state.
  EXPECT_EQ("alice", KynClientFxCommon::AbstractUiState().GetValue("VarnexConnect_UserId", ""));
}

TEST_F(HostSessionTest, SelectReplacesTheSelectionWithExistingElements) {
  KynElementId const part = m_project.looseParts.at(0);
  char hex[32];
  // Ids are accepted as plain numbers and as hexadecimal strings, and the request below mixes
  // both. An id of 26 would be written "0x1a". The longest 64-bit value takes 19 characters with
  // its prefix and terminator, so the buffer is large enough.
  std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(part));
  Json::Value answer = SendOne("{\"type\": \"Host.Select\", \"request\": {\"ids\": [" +
                               std::to_string(m_project.rootFolder) + ", \"" + hex + "\"]}}");
  EXPECT_EQ("success", answer["status"].asString());
  EXPECT_EQ(2, answer["body"]["selected"].asInt());
  EXPECT_EQ((IdSet<KynElementId>{m_project.rootFolder, part}), SelectionSetManager::GetManager().GetElements());

  // Four ways to be refused: an id that no element has, a string that is no number, ids that is
  // not an array, and no request object at all. The selection of two made above stays in place to
  // show whether any of them disturbs it.
  for (char const* request : {"{\"ids\": [999999]}", "{\"ids\": [\"abc\"]}", "{\"ids\": 5}", "null"}) {
    SCOPED_TRACE(request);
    answer = SendOne(std::string("{\"type\": \"Host.Select\", \"request\": ") + request + "}");
    EXPECT_EQ("error", answer["status"].asString());
    EXPECT_FALSE(answer["body"]["error"].asString().empty());
  }
  EXPECT_EQ(2u, SelectionRegistry::Current().NumSelected());   // a refused request changes nothing

  // An empty list is a valid request that clears the selection, unlike the null request refused
  // above.
  EXPECT_EQ(0, SendOne("{\"type\": \"Host.Select\", \"request\": {\"ids\": []}}")["body"]["selected"].asInt());
  EXPECT_EQ(0u, SelectionRegistry::Current().NumSelected());
}

TEST_F(HostSessionTest, ElementsListsTheWholeProjectInIdOrder) {
  Json::Value const answer = SendOne("{\"type\": \"Host.Elements\"}");
  ASSERT_EQ("success", answer["status"].asString());
  Json::Value const& elements = answer["body"]["elements"];
  std::map<KynElementId, Json::Value> byId;
  KynElementId previous = 0;
  for (Json::Value const& element : elements) {
    // Strictly greater, starting from 0, so one check covers the order, duplicates and an id of
    // zero.
    EXPECT_GT(element["id"].asUInt64(), previous);
    previous = element["id"].asUInt64();
    byId[previous] = element;
  }
  ASSERT_TRUE(byId.count(1));   // the root subject
  // Checked before the lookup below, because operator[] on a map would add an empty entry for a
  // missing id and hide the real reason for a failure.
  ASSERT_TRUE(byId.count(m_project.rootFolder));
  EXPECT_EQ("CustomGroupFolder", byId[m_project.rootFolder]["class"].asString());
  for (ReferenceAssembly const& assembly : m_project.assemblies) {
    ASSERT_TRUE(byId.count(assembly.id));
    EXPECT_EQ(assembly.className, byId[assembly.id]["class"].asString());
    for (KynElementId const part : assembly.parts) {
      ASSERT_TRUE(byId.count(part));
      // The flat list must still let a reader rebuild the tree, so each part has to name its
      // assembly as its parent.
      EXPECT_EQ(assembly.id, byId[part]["parentId"].asUInt64());
      EXPECT_EQ("ConstructionPart", byId[part]["class"].asString());
    }
  }
  for (KynElementId const id : m_project.annotations) EXPECT_TRUE(byId.count(id));
  // Covers elements without a label of their own too: the member must be a string, not null or
  // missing.
  for (Json::Value const& element : elements) EXPECT_TRUE(element["label"].isString());
}

TEST_F(HostSessionTest, CloseAndOpenProjectRequests) {
  Json::Value answer = SendOne("{\"type\": \"Host.CloseProject\"}");
  EXPECT_TRUE(answer["body"]["closed"].asBool());
  EXPECT_EQ(nullptr, KynClientApp::App().Project());
  // The empty ids list would be a valid selection with a project open, so the error can only be
  // due to the closed project.
  for (char const* type : {"Host.Elements", "Host.Select"}) {
    answer = SendOne(std::string("{\"type\": \"") + type + "\", \"request\": {\"ids\": []}}");
    EXPECT_EQ("error", answer["status"].asString());
    EXPECT_EQ("no project is open", answer["body"]["error"].asString());
  }
  // Closing with nothing open only reports false; the first close above reported true.
  EXPECT_FALSE(SendOne("{\"type\": \"Host.CloseProject\"}")["body"]["closed"].asBool());

  std::string const missing = m_path + ".missing";
  answer = SendOne("{\"type\": \"Host.OpenProject\", \"request\": {\"path\": \"" + missing + "\"}}");
  EXPECT_EQ("error", answer["status"].asString());
  EXPECT_NE(std::string::npos, answer["body"]["error"].asString().find(missing));
  // SQLite creates a missing database by default when opening one, so the refusal must also leave
  // no new file behind.
  EXPECT_FALSE(std::filesystem::exists(missing));

  // The same session can open a project again after closing one. Read-only mode is checked both in
  // the answer and on the project itself, since the answer might merely repeat the request.
  answer = SendOne("{\"type\": \"Host.OpenProject\", \"request\": {\"path\": \"" + m_path + "\", \"readonly\": true}}");
  EXPECT_EQ("success", answer["status"].asString());
  EXPECT_TRUE(answer["body"]["readonly"].asBool());
  ASSERT_NE(nullptr, KynClientApp::App().Project());
  EXPECT_TRUE(KynClientApp::App().Project()->IsReadonly());
  EXPECT_EQ("success", SendOne("{\"type\": \"Host.Elements\"}")["status"].asString());

  answer = SendOne("{\"type\": \"Host.OpenProject\", \"request\": {\"path\": 3}}");
  EXPECT_EQ("error", answer["status"].asString());
}

TEST_F(HostSessionTest, OpeningAPathThatIsNoProjectSaysWhichKindOfFailureAndWhy) {
  std::string const notProject = m_path + ".txt";
  // The temporary stream is destroyed at the end of the statement, so the text is written and the
  // file closed before the session tries to open it.
  std::ofstream(notProject) << "not a database";
  struct Case {
    std::string path;
    HostError kind;
    std::string message;
  };
  for (Case const& c : {Case{m_path + ".missing", HostError::NotFound, "no such file: " + m_path + ".missing"},
                        Case{"", HostError::NotFound, "no such file: "},
                        Case{notProject, HostError::BadInput, "not a project: " + notProject}}) {
    SCOPED_TRACE(c.path);
    HostStatus const opened = m_session->OpenProject(c.path, false);
    ASSERT_FALSE(opened.IsOk());
    EXPECT_EQ(c.kind, opened.Kind());
    EXPECT_EQ(c.message, opened.Message());
    // SetUp left a project open, so in the first pass this shows that a failed open does not fall
    // back to the earlier project.
    EXPECT_EQ(nullptr, m_session->Project());
  }
  std::remove(notProject.c_str());
}

TEST_F(HostSessionTest, EndOfInputKeepsSavedChangesAndAbandonsTheRest) {
  std::string const parent = std::to_string(m_project.rootFolder);
  // The saved folder comes first on purpose: SaveChanges is called on the project, not on one
  // folder, so a folder left pending before it could be saved along. The second request leaves
  // "save" out and stays pending until the input ends.
  std::istringstream in("{\"type\": \"Test.AddFolder\", \"request\": {\"label\": \"kept\", \"save\": true, \"parent\": " +
                        parent + "}}\n{\"type\": \"Test.AddFolder\", \"request\": {\"label\": \"dropped\", \"parent\": " +
                        parent + "}}\n");
  // Reads the two lines and returns at the end of the stream, by which time the project must be
  // closed.
  m_session->Serve(in);
  std::vector<Json::Value> const out = TakeOutput();
  ASSERT_EQ(2u, out.size());
  // A failed AddFolder would give 0 here. Both folders were thus really inserted, and the second
  // is missing later because it was abandoned, not because it was never made.
  for (Json::Value const& answer : out) EXPECT_GT(answer["body"].asUInt64(), 0u);
  EXPECT_EQ(nullptr, KynClientApp::App().Project());
  EXPECT_EQ(nullptr, m_session->Project());

  // Opens the file afresh, so the labels come from what was stored and not from the session's
  // memory.
  std::unique_ptr<SqliteDb> db = SqliteDb::Open(m_path.c_str(), true);
  ASSERT_TRUE(db);
  std::vector<Utf8String> labels;
  for (KynElementId const id : db->Elements().QueryChildren(m_project.rootFolder, 0))
    labels.push_back(db->Elements().GetElement(id)->GetUserLabel());
  // An exact match also relies on the reference project putting no children of its own directly
  // below the root folder.
  EXPECT_EQ(std::vector<Utf8String>{"kept"}, labels);
}

}  // namespace
