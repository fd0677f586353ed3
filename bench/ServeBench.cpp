// What serving over HTTP costs: a lookup posted to `serve` beside the same
// message answered by the session in the process; the top level of a generated
// group over 500,000 parts drawn as one level (what the page asks for) beside the
// SQL grouping of that level; and an event fanned out to 20 open streams beside
// writing its text to 20 plain sockets.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "Host/Http/HttpServer.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/QoPresentation/TreeLevels.h"
#include "Host/Sample/ReferenceProject.h"
#include "apps/clustrel-host/JsonLine.h"
#include "apps/clustrel-host/ProjectServer.h"
#include "support/BenchRatios.h"
#include "support/GeneratedProject.h"

namespace {

namespace fs = std::filesystem;

constexpr int Streams = 20;

// A small reference project on disk, made once per process.
std::string const& LookupProject() {
  static std::string const path = [] {
    HostLogging::EnableStderr(false);
    std::string const file = (fs::temp_directory_path() / "clx-bench-serve.kyn").string();
    for (char const* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());
    ReferenceProjectOptions options;
    options.assemblies = 20;
    std::unique_ptr<SqliteDb> db = SqliteDb::Create(file.c_str(), ReferenceProjectGuid(options));
    BuildReferenceProject(*db, options);
    return file;
  }();
  return path;
}

HostSessionOptions BenchSessionOptions() {
  HostSessionOptions options;
  options.sharingStore = (fs::temp_directory_path() / "clx-bench-serve-store").string();
  return options;
}

// The message the page sends first: where the group tree starts.
Json::Value const& LookupMessage() {
  static Json::Value const message = [] {
    Json::Value value(Json::objectValue);
    value["id"] = 1;
    value["type"] = "Clx.Query.GetRootCustomGroupFolder";
    return value;
  }();
  return message;
}

// Makes db the application's open project while it lives; the one open before comes back.
class OpenProjectFor {
 public:
  explicit OpenProjectFor(KynDb& db) {
    HostProject* before = HostClientApp::App().OpenedProject();
    m_before = before ? &before->Db() : nullptr;
    HostClientApp::App().SetProject(&db);
  }
  ~OpenProjectFor() { HostClientApp::App().SetProject(m_before); }

 private:
  KynDb* m_before;
};

// Sessions make applications of their own: the benchmark's one is left as it is.
void BM_LookupThroughHttp(benchmark::State& state) {
  HttpServerOptions http;
  http.port = 0;
  ProjectServer server(BenchSessionOptions(), http);
  std::string error;
  if (!server.Start(LookupProject(), error)) return state.SkipWithError(error.c_str());
  std::thread serving([&] { server.Run(); });
  {
    httplib::Client client("127.0.0.1", server.Port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);   // as browsers send
    client.set_bearer_token_auth(server.Token());
    std::string const body = JsonLine::Write(LookupMessage());
    for (auto _ : state) {
      httplib::Result const result = client.Post("/api/messages", body, "application/json");
      if (!result || result->status != 200) {
        state.SkipWithError("the post was not answered");
        break;
      }
      benchmark::DoNotOptimize(result->body.data());
    }
  }
  server.Stop();
  serving.join();
}
BENCHMARK(BM_LookupThroughHttp)->Unit(benchmark::kMicrosecond);

void BM_LookupInProcess(benchmark::State& state) {
  std::ostringstream lines;
  HostSession session(lines, BenchSessionOptions());
  HostStatus const opened = session.OpenProject(LookupProject(), false);
  if (!opened.IsOk()) return state.SkipWithError(opened.Message().c_str());
  for (auto _ : state) {
    Utf8String const answer = JsonLine::Write(session.Answer(LookupMessage()));
    benchmark::DoNotOptimize(answer.data());
  }
}
BENCHMARK(BM_LookupInProcess)->Unit(benchmark::kMicrosecond);

// 125,000 assemblies of 4 parts, grouped by Level, then Zone.
GeneratedProject& BigProject() {
  static GeneratedProject project(125000, 4, "clx-bench-serve-tree.kyn");
  return project;
}

void BM_FirstLevelOfGeneratedTree(benchmark::State& state) {
  GeneratedProject& p = BigProject();
  OpenProjectFor open(*p.db);
  size_t total = 0;
  for (auto _ : state) {
    PresentationEngine::TreeLevels levels;   // nothing drawn before
    Json::Value level;
    levels.Level(IQoPresentationManager::GetManager(), p.db.get(), p.rulesetId.c_str(), Json::Value(), Json::Value(),
                 0, 0, level);
    total = level["total"].asUInt64();
  }
  if (total == 0) state.SkipWithError("no top level");
  state.counters["nodes"] = double(total);
}
BENCHMARK(BM_FirstLevelOfGeneratedTree)->Unit(benchmark::kMillisecond);

// The same level in one statement: the parts' Level values and their counts.
void BM_RawGroupByFirstProperty(benchmark::State& state) { RunRawGroupByLevel(state, BigProject()); }
BENCHMARK(BM_RawGroupByFirstProperty)->Unit(benchmark::kMillisecond);

// Threads that read sockets and count the events that arrive on each.
class EventReaders {
 public:
  explicit EventReaders(std::vector<int> sockets) : m_counts(sockets.size()) {
    for (size_t i = 0; i < sockets.size(); ++i)
      m_threads.emplace_back([this, i, fd = sockets[i]] {
        std::string tail;
        char chunk[4096];
        ssize_t n;
        while ((n = read(fd, chunk, sizeof chunk)) > 0) {
          std::string text = tail + std::string(chunk, size_t(n));
          for (size_t at = text.find("event: "); at != std::string::npos; at = text.find("event: ", at + 1))
            m_counts[i].fetch_add(1, std::memory_order_release);
          tail = text.substr(text.size() > 6 ? text.size() - 6 : 0);
        }
      });
  }
  ~EventReaders() {
    for (std::thread& thread : m_threads) thread.join();
  }
  // Spins until every reader counted at least count events.
  void WaitFor(int count) const {
    for (std::atomic<int> const& seen : m_counts)
      while (seen.load(std::memory_order_acquire) < count) std::this_thread::yield();
  }

 private:
  std::vector<std::atomic<int>> m_counts;
  std::vector<std::thread> m_threads;
};

int Connect(int port) {
  int const fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string const EventData = R"({"type":"Clx.Query.RenameCustomGroup","ids":[42]})";

void BM_EventToTwentyStreams(benchmark::State& state) {
  EventLog events;
  HttpServerOptions options;
  options.port = 0;
  HttpServer server(options, [](std::string const&) { return ApiAnswer(); }, events);
  std::string error;
  if (!server.Bind(error)) return state.SkipWithError(error.c_str());
  std::thread serving([&] { server.Run(); });
  std::vector<int> sockets;
  std::string const request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                              "\r\nAuthorization: Bearer " + server.Token() + "\r\n\r\n";
  for (int i = 0; i < Streams; ++i) {
    int const fd = Connect(server.Port());
    if (fd < 0 || write(fd, request.data(), request.size()) != ssize_t(request.size())) {
      state.SkipWithError("a stream did not open");
      break;
    }
    sockets.push_back(fd);
  }
  // A stream takes its first event id when it starts, which its preface shows.
  for (int fd : sockets) {
    std::string preface;
    char chunk[1024];
    ssize_t n;
    while (preface.find("retry: ") == std::string::npos && (n = read(fd, chunk, sizeof chunk)) > 0)
      preface.append(chunk, size_t(n));
  }
  {
    EventReaders readers(sockets);
    int sent = 0;
    for (auto _ : state) {
      events.Publish("changed", EventData);
      readers.WaitFor(++sent);
    }
    server.Stop();   // ends the streams, so the readers see the end
    serving.join();
    for (int fd : sockets) shutdown(fd, SHUT_RDWR);
  }
  for (int fd : sockets) close(fd);
}
BENCHMARK(BM_EventToTwentyStreams)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The raw work: the event's text written to 20 loopback connections and read at the other ends.
void BM_RawEventToTwentySockets(benchmark::State& state) {
  int const listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, Streams);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::vector<int> writers, readerSockets;
  for (int i = 0; i < Streams; ++i) {
    readerSockets.push_back(Connect(ntohs(address.sin_port)));
    writers.push_back(accept(listener, nullptr, nullptr));
  }
  std::string const text = EventLog::Format(ServerEvent{1, "changed", EventData});
  {
    EventReaders readers(readerSockets);
    int sent = 0;
    for (auto _ : state) {
      for (int fd : writers) benchmark::DoNotOptimize(write(fd, text.data(), text.size()));
      readers.WaitFor(++sent);
    }
    for (int fd : writers) shutdown(fd, SHUT_RDWR);
  }
  for (int fd : writers) close(fd);
  for (int fd : readerSockets) close(fd);
  close(listener);
}
BENCHMARK(BM_RawEventToTwentySockets)->Unit(benchmark::kMicrosecond)->UseRealTime();

bool const registered =
    RegisterBenchRatio({"Clx.Query.GetRootCustomGroupFolder posted to serve vs answered in the process", "one lookup",
                        "BM_LookupThroughHttp", "BM_LookupInProcess"}) &&
    RegisterBenchRatio({"Host.Nodes top level of a generated tree, 2 properties, vs SQL grouping of that level",
                        "500,000 parts", "BM_FirstLevelOfGeneratedTree", "BM_RawGroupByFirstProperty"}) &&
    RegisterBenchRatio({"an event fanned out to open streams vs written to plain sockets", "20 streams",
                        "BM_EventToTwentyStreams/real_time", "BM_RawEventToTwentySockets/real_time"});

}  // namespace
