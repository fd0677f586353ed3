// `clustrel-host serve` as a browser page meets it: posted messages answered as
// `run` answers their lines, the access rules and refusals (one log line each),
// the page's files, the event stream with its replay, a change another process
// saves, and a stop by signal that keeps what was saved.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/ServeProcess.h"
#include "apps/clustrel-host/JsonLine.h"

#ifdef CLX_HOST_BINARY

namespace {

namespace fs = std::filesystem;

std::string ReadFile(fs::path const& path) { return ReadWholeFile(path.string()); }

void WriteFile(fs::path const& path, std::string const& text) { std::ofstream(path, std::ios::binary) << text; }

Json::Value JsonOf(std::string const& text) {
  Json::Value value;
  return JsonLine::Parse(text, value).IsOk() ? value : Json::Value();
}

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("clx-serve-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "web");
    ASSERT_EQ(Command("sample " + Project() + " --assemblies 2 --parts-per-assembly 2"), 0) << Output();
    m_root = JsonOf(Output().substr(0, Output().find('\n')))["rootFolder"].asUInt64();
    ASSERT_NE(m_root, 0u);
  }
  void TearDown() override {
    m_server.reset();
    fs::remove_all(m_dir);
  }

  std::string Project() const { return (m_dir / "p.kyn").string(); }
  std::string Web() const { return (m_dir / "web").string(); }
  std::string Log() const { return ReadFile(m_dir / "serve.log"); }
  std::string Output() const { return ReadFile(m_dir / "command.txt"); }
  // Runs clustrel-host with arguments and input; its exit code. Output() holds its stdout.
  int Command(std::string const& arguments, std::string const& input = "") const {
    WriteFile(m_dir / "input.txt", input);
    std::string const command = std::string(CLX_HOST_BINARY) + " " + arguments + " < " +
                                (m_dir / "input.txt").string() + " > " + (m_dir / "command.txt").string() + " 2>> " +
                                (m_dir / "command.log").string();
    int const status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ServeProcess& Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments{Project(), "--port", "0", "--web-root", Web(),
                                       "--sharing-store", (m_dir / "store").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    m_server = std::make_unique<ServeProcess>(arguments, (m_dir / "serve.log").string());
    EXPECT_TRUE(m_server->Ready()) << Log();
    return *m_server;
  }
  Json::Value CreateFolderMessage(int id, std::string const& label) const {
    Json::Value request(Json::objectValue);
    request["id"] = Json::UInt64(m_root);
    request["label"] = label;
    return Message(id, "Clx.Query.CreateCustomGroupFolder", request);
  }
  // The folder labels under the root, as `run` reads them from the file.
  std::vector<std::string> FolderLabelsOnDisk() {
    EXPECT_EQ(Command("run " + Project(), JsonLine::Write(Message(1, "Host.Elements")) + "\n"), 0);
    Json::Value const answer = JsonOf(Output());
    std::vector<std::string> labels;
    for (Json::Value const& element : answer["body"]["elements"])
      if (element["class"].asString() == "CustomGroupFolder" && element["parentId"].asUInt64() == m_root)
        labels.push_back(element["label"].asString());
    return labels;
  }

  // Opens GET /api/events on a connection of its own, kept in streams; the start
  // of the status line that came back.
  std::string OpenStream(ServeProcess const& server, std::vector<int>& streams) const {
    std::string const request = "GET /api/events HTTP/1.1\r\nHost: " + server.HostHeader() +
                                "\r\nAuthorization: Bearer " + server.Token() + "\r\n\r\n";
    int const fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return "no connection";
    }
    streams.push_back(fd);
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return "not sent";
    char status[12] = {};
    size_t got = 0;
    while (got < sizeof status) {
      ssize_t const n = read(fd, status + got, sizeof status - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    return std::string(status, got);
  }

  fs::path m_dir;
  uint64_t m_root = 0;
  std::unique_ptr<ServeProcess> m_server;
};

TEST_F(ServeTest, AMessageOrAnArrayIsAnsweredAsRunAnswersItsLines) {
  ServeProcess& server = Start();
  Json::Value const message = Message(7, "Clx.Query.GetRootCustomGroupFolder");
  ASSERT_EQ(Command("run " + Project(), JsonLine::Write(message) + "\n"), 0);
  Json::Value const runAnswer = JsonOf(Output());
  ASSERT_EQ(runAnswer["status"].asString(), "success") << Output();

  httplib::Result const single = server.Post(JsonLine::Write(message));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->status, 200);
  EXPECT_EQ(single->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(JsonOf(single->body), runAnswer);

  Json::Value batch(Json::arrayValue);
  batch.append(CreateFolderMessage(1, "First"));
  batch.append(Message(2, "Clx.SharingQuery.GetShareableItemHeaders", Json::Value(Json::objectValue)));
  batch.append(message);
  Json::Value const answers = server.PostJson(batch);
  ASSERT_TRUE(answers.isArray()) << answers;
  ASSERT_EQ(answers.size(), 3u);
  for (Json::ArrayIndex i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(answers[i]["id"], batch[i]["id"]);
    EXPECT_EQ(answers[i]["status"].asString(), "success") << answers[i];
  }
  EXPECT_FALSE(answers[0].isMember("notifications")) << "a request that sent none has no member";
  ASSERT_EQ(answers[1]["notifications"].size(), 1u) << answers[1];
  EXPECT_EQ(answers[1]["notifications"][0]["notification"].asString(), "Clx.SharingQuery.ReturnShareableItemHeaders");
  EXPECT_TRUE(answers[1]["notifications"][0]["body"].isMember("data"));
  EXPECT_EQ(answers[2], runAnswer);
}

TEST_F(ServeTest, ARefusedRequestCarriesTheLinesItLogged) {
  ServeProcess& server = Start();
  Json::Value missingLabel(Json::objectValue);
  missingLabel["id"] = Json::UInt64(m_root);
  Json::Value batch(Json::arrayValue);
  batch.append(Message(1, "Clx.Query.RenameCustomGroup", missingLabel));
  batch.append(Message(2, "Clx.Query.GetRootCustomGroupFolder"));
  Json::Value const answers = server.PostJson(batch);
  ASSERT_EQ(answers.size(), 2u) << answers;
  EXPECT_EQ(answers[0]["status"].asString(), "error");
  ASSERT_EQ(answers[0]["log"].size(), 1u) << answers[0];
  EXPECT_EQ(answers[0]["log"][0].asString().rfind("ERROR Tarnwell.ClxQuery: ", 0), 0u) << answers[0]["log"];
  EXPECT_NE(Log().find(answers[0]["log"][0].asString()), std::string::npos) << "the same line as on stderr";
  EXPECT_FALSE(answers[1].isMember("log")) << answers[1];
}

TEST_F(ServeTest, APageCannotOpenOrCloseAProject) {
  ServeProcess& server = Start();
  std::string const other = (m_dir / "other.kyn").string();
  ASSERT_EQ(Command("sample " + other), 0);
  Json::Value open(Json::objectValue);
  open["path"] = other;
  for (Json::Value const& message : {Message(1, "Host.OpenProject", open), Message(2, "Host.CloseProject")}) {
    SCOPED_TRACE(message["type"].asString());
    std::string const logBefore = Log();
    Json::Value const answer = server.PostJson(message);
    EXPECT_EQ(answer["status"].asString(), "error") << answer;
    EXPECT_EQ(answer["id"], message["id"]);
    EXPECT_EQ(answer["body"]["error"].asString(), "the server keeps the project it was started on");
    EXPECT_EQ(CountOf(Log(), "refused"), CountOf(logBefore, "refused") + 1) << Log();
  }
  Json::Value const root = server.PostJson(Message(3, "Clx.Query.GetRootCustomGroupFolder"));
  EXPECT_EQ(root["body"]["id"].asUInt64(), m_root) << "still the project it was started on";
}

// Each row: what is sent, the status, and what the refusal's log line says.
TEST_F(ServeTest, RefusedRequestsGetTheirStatusAndOneLogLineEach) {
  ServeProcess& server = Start();
  WriteFile(m_dir / "secret.txt", "outside the page");
  fs::create_symlink(m_dir / "secret.txt", m_dir / "web" / "link.txt");
  std::string const own = server.HostHeader();
  struct Row {
    char const* name;
    std::string method, path;
    httplib::Headers headers;
    bool token;
    int status;
  };
  std::vector<Row> const rows = {
      {"no token", "POST", "/api/messages", {}, false, 401},
      {"a wrong token", "POST", "/api/messages", {{"Authorization", "Bearer " + std::string(32, '0')}}, false, 401},
      {"the token without Bearer", "GET", "/api/events", {{"Authorization", server.Token()}}, false, 401},
      {"a foreign Origin", "POST", "/api/messages", {{"Origin", "http://evil.example"}}, true, 403},
      {"a foreign Origin on a page file", "GET", "/", {{"Origin", "http://evil.example"}}, true, 403},
      {"our origin on another port", "GET", "/", {{"Origin", "http://127.0.0.1:1"}}, true, 403},
      {"a foreign Host", "GET", "/", {{"Host", "evil.example:" + std::to_string(server.Port())}}, true, 403},
      {"our name on another port", "GET", "/", {{"Host", "localhost:1"}}, true, 403},
      {"a path out of the folder", "GET", "/../p.kyn", {}, true, 404},
      {"an encoded path out", "GET", "/%2e%2e/p.kyn", {}, true, 404},
      {"a link out of the folder", "GET", "/link.txt", {}, true, 404},
      {"a missing file", "GET", "/missing.js", {}, true, 404},
      {"an unknown API", "GET", "/api/nothing", {}, true, 404},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    std::string const logBefore = Log();
    httplib::Client client = server.Client(row.token);
    httplib::Result const result =
        row.method == "GET" ? client.Get(row.path.c_str(), row.headers)
                            : client.Post(row.path.c_str(), row.headers, "{}", "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, row.status);
    EXPECT_TRUE(JsonOf(result->body)["error"].isString()) << result->body;
    EXPECT_EQ(CountOf(Log(), "refused with"), CountOf(logBefore, "refused with") + 1) << Log();
    EXPECT_NE(Log().substr(logBefore.size()).find(row.method + " /"), std::string::npos);
    EXPECT_NE(Log().substr(logBefore.size()).find("refused with " + std::to_string(row.status)), std::string::npos);
  }
  httplib::Result const own_origin = server.Client().Get("/", httplib::Headers{{"Origin", "http://" + own}});
  ASSERT_TRUE(own_origin);
  EXPECT_EQ(own_origin->status, 404) << "the page's own origin passes (there is no index.html here)";
  httplib::Result const localhost =
      server.Client().Get("/api/nothing", httplib::Headers{{"Host", "localhost:" + std::to_string(server.Port())}});
  ASSERT_TRUE(localhost);
  EXPECT_EQ(localhost->status, 404) << "localhost with the port is this server";
}

TEST_F(ServeTest, AMalformedBodyGetsRunsAnswerWith400AndNothingOfItRuns) {
  ServeProcess& server = Start();
  Json::Value const folder = CreateFolderMessage(1, "Never");
  struct Row {
    char const* name;
    std::string body;
    std::string line;   // what `run` is given for the same fault
  };
  std::vector<Row> const rows = {
      {"not JSON", "{\"id\": 1,", "{\"id\": 1,"},
      {"not an object", "5", "5"},
      {"no type", "{\"id\": 3}", "{\"id\": 3}"},
      {"an array with a bad entry", "[" + JsonLine::Write(folder) + ",{\"id\": 4, \"type\": 5}]", "{\"id\": 4, \"type\": 5}"},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(Command("run " + Project(), row.line + "\n"), 0);
    Json::Value const runAnswer = JsonOf(Output());
    ASSERT_EQ(runAnswer["status"].asString(), "error") << Output();
    httplib::Result const result = server.Post(row.body);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    EXPECT_EQ(JsonOf(result->body), runAnswer) << result->body;
  }
  EXPECT_TRUE(FolderLabelsOnDisk().empty()) << "the array's good entry did not run";
}

TEST_F(ServeTest, ABodyOver64MiBIsRefusedWith413) {
  ServeProcess& server = Start();
  std::string body = "[" + std::string((size_t(64) << 20), ' ') + "]";
  httplib::Result const result = server.Post(body);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 413);
  EXPECT_NE(Log().find("refused with 413"), std::string::npos) << Log();
  httplib::Result const after = server.Post(JsonLine::Write(Message(1, "Clx.Query.GetRootCustomGroupFolder")));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200) << "the server goes on";
}

TEST_F(ServeTest, PageFilesComeWithTheirTypeCachingAndBuildTimeCompression) {
  std::string const bundle(200000, 'x');
  WriteFile(m_dir / "web" / "index.html", "<!doctype html>");
  WriteFile(m_dir / "web" / "app-5ZLKVPMA.js", bundle);
  WriteFile(m_dir / "web" / "app-5ZLKVPMA.js.gz", "gzipped twin");
  WriteFile(m_dir / "web" / "app-5ZLKVPMA.js.br", "brotli twin");
  WriteFile(m_dir / "web" / "style.css", "body{}");
  WriteFile(m_dir / "web" / "web-ifc.wasm", std::string("\0asm", 4));
  WriteFile(m_dir / "web" / "plain.js", bundle);
  ServeProcess& server = Start();
  struct Row {
    std::string path, acceptEncoding, type, cache, encoding, body;
  };
  std::string const immutable = "public, max-age=31536000, immutable";
  std::vector<Row> const rows = {
      {"/", "", "text/html; charset=utf-8", "no-cache", "", "<!doctype html>"},
      {"/index.html", "gzip", "text/html; charset=utf-8", "no-cache", "", "<!doctype html>"},
      {"/style.css", "", "text/css; charset=utf-8", "no-cache", "", "body{}"},
      {"/web-ifc.wasm", "", "application/wasm", "no-cache", "", std::string("\0asm", 4)},
      {"/app-5ZLKVPMA.js", "", "text/javascript; charset=utf-8", immutable, "", bundle},
      {"/app-5ZLKVPMA.js", "gzip, deflate", "text/javascript; charset=utf-8", immutable, "gzip", "gzipped twin"},
      {"/app-5ZLKVPMA.js", "gzip, br", "text/javascript; charset=utf-8", immutable, "br", "brotli twin"},
      {"/app-5ZLKVPMA.js", "br;q=0, gzip", "text/javascript; charset=utf-8", immutable, "gzip", "gzipped twin"},
      {"/plain.js", "gzip, br", "text/javascript; charset=utf-8", "no-cache", "", bundle},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.path + " accepting " + row.acceptEncoding);
    httplib::Client client = server.Client(false);
    client.set_decompress(false);
    httplib::Headers headers;
    if (!row.acceptEncoding.empty()) headers.emplace("Accept-Encoding", row.acceptEncoding);
    httplib::Result const result = client.Get(row.path.c_str(), headers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), row.type);
    EXPECT_EQ(result->get_header_value("Cache-Control"), row.cache);
    EXPECT_EQ(result->get_header_value("Content-Encoding"), row.encoding);
    EXPECT_EQ(result->body, row.body);
  }
}

TEST_F(ServeTest, SavedChangesAndNotificationsAreStreamedAndMissedOnesReplayed) {
  ServeProcess& server = Start();
  std::vector<StreamEvent> live;
  std::thread reader([&] { live = server.ReadEvents(3, std::chrono::seconds(20)); });
  // The stream has to be open before the changes; a read (no change) goes first until it is.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Json::Value const created = server.PostJson(CreateFolderMessage(1, "Walls"));
  ASSERT_EQ(created["status"].asString(), "success") << created;
  uint64_t const folder = created["body"]["id"].asUInt64();
  Json::Value rename(Json::objectValue);
  rename["id"] = Json::UInt64(folder);
  rename["label"] = "Outer walls";
  ASSERT_EQ(server.PostJson(Message(2, "Clx.Query.RenameCustomGroupFolder", rename))["status"].asString(), "success");
  ASSERT_EQ(server.PostJson(Message(3, "Clx.SharingQuery.GetShareableItemHeaders", Json::Value(Json::objectValue)))["status"]
                .asString(),
            "success");
  reader.join();

  ASSERT_EQ(live.size(), 3u);
  EXPECT_EQ(live[0].name, "changed");
  Json::Value const first = JsonOf(live[0].data);
  EXPECT_EQ(first["type"].asString(), "Clx.Query.CreateCustomGroupFolder");
  EXPECT_EQ(JsonLine::Write(first["ids"]), "[" + std::to_string(m_root) + "," + std::to_string(folder) + "]")
      << "the parent named and the folder made";
  EXPECT_EQ(live[1].name, "changed");
  EXPECT_EQ(JsonLine::Write(JsonOf(live[1].data)["ids"]), "[" + std::to_string(folder) + "]");
  EXPECT_EQ(live[2].name, "notification");
  EXPECT_EQ(JsonOf(live[2].data)["notification"].asString(), "Clx.SharingQuery.ReturnShareableItemHeaders");
  EXPECT_LT(std::stoull(live[0].id), std::stoull(live[1].id));
  EXPECT_LT(std::stoull(live[1].id), std::stoull(live[2].id));

  std::vector<StreamEvent> const replayed = server.ReadEvents(2, std::chrono::seconds(20), live[0].id);
  ASSERT_EQ(replayed.size(), 2u);
  EXPECT_EQ(replayed[0].id, live[1].id);
  EXPECT_EQ(replayed[1].id, live[2].id);
  EXPECT_EQ(replayed[1].data, live[2].data);
}

TEST_F(ServeTest, EverySelectionMadeIsStreamedAsItNowIsAndARefusedOneIsNot) {
  Json::Value const sample = JsonOf(Output().substr(0, Output().find('\n')));
  uint64_t const first = sample["assemblies"][0]["parts"][0].asUInt64();
  uint64_t const second = sample["assemblies"][1]["id"].asUInt64();
  ServeProcess& server = Start();
  std::vector<StreamEvent> live;
  std::thread reader([&] { live = server.ReadEvents(3, std::chrono::seconds(20)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto select = [&](int id, Json::Value ids) {
    Json::Value request(Json::objectValue);
    request["ids"] = std::move(ids);
    return server.PostJson(Message(id, "Host.Select", request))["status"].asString();
  };
  Json::Value both(Json::arrayValue);
  both.append(Json::UInt64(second));
  both.append(std::to_string(first));
  ASSERT_EQ(select(1, both), "success");
  Json::Value unknown(Json::arrayValue);
  unknown.append(Json::UInt64(999999));
  ASSERT_EQ(select(2, unknown), "error");
  ASSERT_EQ(select(3, Json::Value(Json::arrayValue)), "success");
  ASSERT_EQ(server.PostJson(CreateFolderMessage(4, "After"))["status"].asString(), "success");
  reader.join();

  ASSERT_EQ(live.size(), 3u);
  EXPECT_EQ(live[0].name, "selection");
  EXPECT_EQ(JsonLine::Write(JsonOf(live[0].data)["ids"]),
            "[" + std::to_string(std::min(first, second)) + "," + std::to_string(std::max(first, second)) + "]")
      << "in id order, as Host.Selection answers";
  EXPECT_EQ(live[1].name, "selection");
  EXPECT_EQ(JsonLine::Write(JsonOf(live[1].data)["ids"]), "[]") << "the refused one left no event";
  EXPECT_EQ(live[2].name, "changed") << "a selection saves nothing";
}

TEST_F(ServeTest, AChangeAnotherProcessSavesIsAnnouncedWithinASecond) {
  ServeProcess& server = Start();
  std::vector<StreamEvent> events;
  std::chrono::steady_clock::time_point saved;
  std::thread reader([&] { events = server.ReadEvents(1, std::chrono::seconds(20)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(Command("run " + Project(), JsonLine::Write(CreateFolderMessage(1, "From elsewhere")) + "\n"), 0);
  saved = std::chrono::steady_clock::now();
  reader.join();
  auto const waited = std::chrono::steady_clock::now() - saved;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "changed");
  Json::Value const data = JsonOf(events[0].data);
  EXPECT_TRUE(data["type"].isNull()) << events[0].data;
  EXPECT_EQ(data["ids"], Json::Value(Json::arrayValue));
  EXPECT_LE(waited, std::chrono::seconds(1));
}

TEST_F(ServeTest, The65thStreamIsRefusedWhileRequestsStillGetAnswers) {
  ServeProcess& server = Start();
  std::vector<int> streams;
  for (int i = 0; i < 64; ++i) ASSERT_EQ(OpenStream(server, streams), "HTTP/1.1 200") << "stream " << i + 1;
  EXPECT_EQ(OpenStream(server, streams), "HTTP/1.1 503");
  Json::Value const answer = server.PostJson(Message(1, "Clx.Query.GetRootCustomGroupFolder"));
  EXPECT_EQ(answer["body"]["id"].asUInt64(), m_root) << "the open streams hold no request worker";
  for (int fd : streams) close(fd);
}

TEST_F(ServeTest, AClosedStreamFreesItsPlaceForANewOneWithinASecond) {
  ServeProcess& server = Start();
  std::vector<int> streams;
  for (int i = 0; i < 64; ++i) ASSERT_EQ(OpenStream(server, streams), "HTTP/1.1 200") << "stream " << i + 1;
  close(streams.front());
  streams.erase(streams.begin());
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::string status;
  do {
    std::vector<int> tried;
    status = OpenStream(server, tried);
    bool const opened = status == "HTTP/1.1 200";
    for (int fd : tried) {
      if (opened) streams.push_back(fd);
      else close(fd);
    }
  } while (status != "HTTP/1.1 200" && std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(status, "HTTP/1.1 200") << "the closed stream still holds its place";
  EXPECT_EQ(OpenStream(server, streams), "HTTP/1.1 503") << "the new stream holds the freed place";
  for (int fd : streams) close(fd);
}

TEST_F(ServeTest, ASignalClosesTheProjectKeepingWhatWasSaved) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    ServeProcess& server = Start();
    std::string const label = "Kept " + std::to_string(signal);
    Json::Value const created = server.PostJson(CreateFolderMessage(1, label));
    ASSERT_EQ(created["status"].asString(), "success") << created;
    EXPECT_EQ(server.Stop(signal), 0) << Log();
    EXPECT_NE(Log().find("closed " + Project()), std::string::npos) << Log();
    std::vector<std::string> const labels = FolderLabelsOnDisk();
    EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end());
  }
}

TEST_F(ServeTest, TheReadyLineGivesTheUrlWithTheToken) {
  ServeProcess& server = Start({"--token", "secret-token-1"});
  Json::Value const& ready = server.ReadyLine();
  EXPECT_EQ(ready["token"].asString(), "secret-token-1");
  EXPECT_GT(ready["port"].asInt(), 0);
  EXPECT_EQ(ready["url"].asString(), "http://127.0.0.1:" + std::to_string(server.Port()) + "/?token=secret-token-1");
  EXPECT_EQ(Log().find("secret-token-1"), std::string::npos) << "the token is not logged";
}

// A mistyped --web-root starts the API all the same (a host without a built page
// serves scripts), but says once why the page will not load.
TEST_F(ServeTest, AWebRootWithoutThePageIsNamedInOneWarningLine) {
  fs::create_directories(m_dir / "built");
  WriteFile(m_dir / "built" / "index.html", "<!doctype html>");
  struct Row {
    char const* name;
    fs::path webRoot;
    size_t warnings;
  };
  std::vector<Row> const rows = {
      {"no such folder", m_dir / "nonexistent", 1},
      {"a folder without index.html", m_dir / "web", 1},
      {"index.html as the folder", m_dir / "built" / "index.html", 1},
      {"the built page", m_dir / "built", 0},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(m_dir / "serve.log");
    ServeProcess server({Project(), "--port", "0", "--web-root", row.webRoot.string(), "--sharing-store",
                         (m_dir / "store").string()},
                        (m_dir / "serve.log").string());
    ASSERT_TRUE(server.Ready()) << Log();
    std::string const warning = "WARNING Http.Server: --web-root " + row.webRoot.string() + " holds no index.html";
    EXPECT_EQ(CountOf(Log(), warning), row.warnings) << Log();
    EXPECT_EQ(CountOf(Log(), "WARNING"), row.warnings) << Log();
  }
}

TEST_F(ServeTest, AStartThatCannotServeEndsWithExitCode2) {
  ServeProcess& first = Start();
  struct Row {
    char const* name;
    std::vector<std::string> arguments;
    std::string message;
  };
  std::vector<Row> const rows = {
      {"a missing project", {(m_dir / "missing.kyn").string(), "--port", "0"}, "no such file"},
      {"a file that is no project", {(m_dir / "input.txt").string(), "--port", "0"}, "not a project"},
      {"a busy port", {Project(), "--port", std::to_string(first.Port())}, "cannot listen"},
      {"a store URL holding a password",
       {Project(), "--port", "0", "--sharing-store", "postgresql://alice:secret@127.0.0.1:1/team"},
       "the server URL holds a password"},
  };
  WriteFile(m_dir / "input.txt", "text");
  for (Row const& row : rows) {
    SCOPED_TRACE(row.name);
    ServeProcess refused(row.arguments, (m_dir / "refused.log").string());
    // One that started anyway would never exit by itself; it is killed when the row ends.
    ASSERT_FALSE(refused.Ready()) << refused.ReadyLine();
    EXPECT_EQ(refused.WaitForExit(), 2);
    EXPECT_NE(ReadFile(m_dir / "refused.log").find(row.message), std::string::npos) << ReadFile(m_dir / "refused.log");
  }
}

}  // namespace

#endif
