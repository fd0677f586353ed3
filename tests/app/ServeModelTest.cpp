// GET /api/model of `clustrel-host serve`: the model file the project keeps,
// with its hash as ETag and 304 for a client that has it, packed for a client
// that takes gzip and as imported for others; 404 with a reason for a project
// without a model, 401 without the token like every API request, and the same
// file from a copy of the project.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Host/Util/Gzip.h"
#include "Host/Util/Sha256.h"
#include "app/ServeProcess.h"
#include "apps/clustrel-host/JsonLine.h"
#include "ifc/IfcModelTexts.h"

#ifdef CLX_HOST_BINARY

namespace {

namespace fs = std::filesystem;

// Imports a small model into a project, serves the project from a child process and checks what
// GET /api/model answers. SetUp keeps the model's bytes in memory, where they serve as the
// expected body and as the source of the expected ETag. Start must come before GetModel, which
// takes the port and token from the running server. Each Start ends the server before it, so a
// test has one server at a time.
std::string ReadFile(fs::path const& path) { return ReadWholeFile(path.string()); }

class ServeModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("clx-serve-model-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "web");
    m_modelBytes = IfcModelTexts::SmallModel();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the import reads it. Binary mode keeps the bytes equal to those that Etag hashes.
    std::ofstream(m_dir / "small.ifc", std::ios::binary) << m_modelBytes;
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // project that was not made.
    ASSERT_EQ(Command("import " + (m_dir / "small.ifc").string() + " " + Path("p.kyn")), 0);
  }
  void TearDown() override {
    // The server goes first, because its log and its sharing store lie in the directory removed
    // next.
    m_server.reset();
    fs::remove_all(m_dir);
  }

  std::string Path(char const* name) const { return (m_dir / name).string(); }
  std::string Log() const { return ReadFile(m_dir / "serve.log"); }
  int Command(std::string const& arguments) const {
    // Errors are appended, so the messages of several commands in one test stay together;
    // serve.log is a separate file that starts empty with each server.
    std::string const command = std::string(CLX_HOST_BINARY) + " " + arguments + " > /dev/null 2>> " +
                                (m_dir / "command.log").string();
    int const status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ServeProcess& Start(std::string const& project) {
    // Without this reset the new process would start before the assignment destroys the old one,
    // and for a while both would use the same store and log.
    m_server.reset();
    // Port 0 asks for any free port, and the real number is then read from the ready line, so
    // tests running side by side do not collide.
    m_server = std::make_unique<ServeProcess>(
        std::vector<std::string>{project, "--port", "0", "--web-root", Path("web"), "--sharing-store", Path("store")},
        Path("serve.log"));
    EXPECT_TRUE(m_server->Ready()) << Log();
    return *m_server;
  }
  // GET /api/model with those headers; the body as it came unless unpack is set.
  httplib::Result GetModel(httplib::Headers const& headers, bool withToken = true, bool unpack = false) const {
    httplib::Client client = m_server->Client(withToken);
    // The HTTP client would otherwise unpack a gzip body by itself, and the test could not tell
    // packed bytes from plain ones.
    client.set_decompress(unpack);
    return client.Get("/api/model", headers);
  }
  // The double quotes are part of the tag, and a later case sends the hash without them to show
  // that it does not match.
  std::string Etag() const { return "\"" + Sha256::Of(m_modelBytes) + "\""; }

  fs::path m_dir;
  std::string m_modelBytes;
  std::unique_ptr<ServeProcess> m_server;
};

TEST_F(ServeModelTest, TheModelComesPackedOnlyToAClientThatTakesGzip) {
  Start(Path("p.kyn"));
  // A weight of 0.5 still accepts gzip, while a weight of 0 refuses it although the word is there,
  // so looking for the name alone would not be enough.
  struct Case {
    char const* acceptEncoding;
    bool packed;
  } const cases[] = {
      {"gzip", true},
      {"br, gzip;q=0.5", true},
      {"gzip;q=0", false},
      {"identity", false},
      {"", false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string("Accept-Encoding: ") + c.acceptEncoding);
    httplib::Headers headers;
    // For the empty case no header is added here, rather than one with an empty value.
    if (*c.acceptEncoding) headers.emplace("Accept-Encoding", c.acceptEncoding);
    httplib::Result const result = GetModel(headers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/octet-stream");
    EXPECT_EQ(result->get_header_value("ETag"), Etag());
    // Expected on plain answers too: a cache that stored one without it could hand the wrong form
    // to the next client.
    EXPECT_EQ(result->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_EQ(result->get_header_value("Content-Encoding"), c.packed ? "gzip" : "");
    std::string body = result->body;
    if (c.packed) {
      ASSERT_TRUE(Gzip::Unpack(result->body, body));
      EXPECT_LT(result->body.size(), m_modelBytes.size());
    }
    // Comparing inside EXPECT_TRUE keeps a failure from printing the whole model twice.
    EXPECT_TRUE(body == m_modelBytes) << "not the imported file";
  }
}

TEST_F(ServeModelTest, AClientThatHasTheModelGetsNotModified) {
  Start(Path("p.kyn"));
  // A weak tag, a list with one match and "*" all count as having the model. GET compares tags
  // weakly, so the W/ prefix makes no difference.
  struct Case {
    std::string ifNoneMatch;
    int status;
  } const cases[] = {
      {Etag(), 304},
      {"W/" + Etag(), 304},
      {"\"other\", " + Etag(), 304},
      {"*", 304},
      {"\"other\"", 200},
      {Etag().substr(1, Etag().size() - 2), 200},   // without its quotes: not the same tag
  };
  for (Case const& c : cases) {
    SCOPED_TRACE("If-None-Match: " + c.ifNoneMatch);
    httplib::Result const result = GetModel({{"If-None-Match", c.ifNoneMatch}, {"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->get_header_value("ETag"), Etag());
    // Checks both directions: a 304 must carry no body, and a 200 must carry one.
    EXPECT_EQ(result->body.empty(), c.status == 304);
  }
}

TEST_F(ServeModelTest, ACopiedProjectServesTheSameModel) {
  fs::copy_file(Path("p.kyn"), Path("copy.kyn"));
  // With the original gone, the copy cannot be taking the model from it.
  fs::remove(Path("p.kyn"));
  Start(Path("copy.kyn"));
  httplib::Result const result = GetModel({});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("ETag"), Etag());
  EXPECT_TRUE(result->body == m_modelBytes);
}

TEST_F(ServeModelTest, RefusalsSayWhyAndLeaveOneLogLine) {
  ASSERT_EQ(Command("sample " + Path("reference.kyn")), 0);
  // The case without a token uses the project that has a model, so a missing model cannot be what
  // causes its refusal.
  struct Case {
    char const* what;
    std::string project;
    bool withToken;
    int status;
    char const* reason;
  } const cases[] = {
      {"a project without a model", Path("reference.kyn"), true, 404, "the project has no model"},
      {"no token", Path("p.kyn"), false, 401, "the request needs the server's token as \"Authorization: Bearer TOKEN\""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.project);
    // Taken after the start and before the request, so the difference below counts only what this
    // request logged: exactly one refusal.
    std::string const logBefore = Log();
    // The request accepts gzip, so the client is told to unpack; the JSON below can then be parsed
    // whether or not the answer came packed.
    httplib::Result const result = GetModel({{"Accept-Encoding", "gzip"}}, c.withToken, true);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    Json::Value body;
    ASSERT_TRUE(JsonLine::Parse(result->body, body).IsOk()) << result->body;
    EXPECT_EQ(body["error"].asString(), c.reason);
    EXPECT_EQ(CountOf(Log(), "refused with"), CountOf(logBefore, "refused with") + 1) << Log();
    EXPECT_NE(Log().find("GET /api/model refused with " + std::to_string(c.status) + ": " + c.reason), std::string::npos)
        << Log();
  }
}

}  // namespace

#endif
