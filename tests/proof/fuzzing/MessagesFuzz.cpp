// Fuzz target "messages": request lines of any type with any JSON, through a
// host session over a fresh copy of the fuzz project.
#include <set>
#include <sstream>

#include "Clustrel/dispatch/ClxMessageHandler.h"
#include "Host/KynClientFx/HostConfigurableUi.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/Application/HostApplication.h"
#include "apps/clustrel-host/HostSession.h"
#include "apps/clustrel-host/JsonLine.h"
#include "proof/fuzzing/AnswerLines.h"
#include "proof/fuzzing/FuzzHarness.h"
#include "proof/fuzzing/FuzzProject.h"

namespace FuzzHarness {

namespace {

// Enough for a sequence that builds, fills and changes a tree, and no more,
// so one input stays fast.
constexpr size_t MaxLines = 24;

// Host requests that keep the session's project open; opening and closing
// projects would only test the file system.
char const* const HostTypes[] = {"Host.Select", "Host.Display", "Host.Frontstage",
                                 "Host.Nodes",  "Host.Elements", "Host.Sync"};

bool IsAllowedHostType(std::string const& type) {
  for (char const* allowed : HostTypes)
    if (type == allowed) return true;
  return false;
}

// The type a line names: a leading number picks one of MessageTypes(), a
// leading word is taken as it is (unknown types included), except host
// requests outside HostTypes. Empty: skip the line.
std::string TypeOf(std::string const& head) {
  std::vector<std::string> const& types = MessageTypes();
  if (!head.empty() && head.find_first_not_of("0123456789") == std::string::npos) {
    size_t index = 0;
    for (char digit : head.substr(0, 9)) index = index * 10 + size_t(digit - '0');
    return types[index % types.size()];
  }
  if (head.rfind("Host.", 0) == 0 && !IsAllowedHostType(head)) return "";
  return head;
}

}  // namespace

std::vector<std::string> const& MessageTypes() {
  static std::vector<std::string> const types = [] {
    ClxMessageHandler handler;
    std::vector<std::string> all;
    for (Utf8String const& type : handler.GetMessageTypes()) all.push_back(type);
    for (char const* type : HostTypes) all.push_back(type);
    return all;
  }();
  return types;
}

std::string Messages(uint8_t const* data, size_t size) {
  // The project is a copy in memory: no file is copied, opened or read back.
  char const* const project = "clx-fuzz-messages";
  std::string const store = FuzzProject::WorkDirectory() + "/messages-store";
  FuzzProject::Session& session = FuzzProject::TheSession();
  // Each input starts from a closed group editing screen and an empty item store.
  session.out.str("");
  HostConfigurableUi::Reset();
  FuzzProject::UseStore(store);

  std::string broken;
  {
    HostLogging::Capture capture;
    std::unique_ptr<SqliteDb> copy = FuzzProject::FreshProject(project);
    if (!copy) return "the project could not be copied";
    session.host.OpenProject(std::move(copy));

    std::istringstream input(std::string(reinterpret_cast<char const*>(data), size));
    std::string line;
    size_t sent = 0;
    for (size_t lines = 0; lines < MaxLines && std::getline(input, line); ++lines) {
      size_t const space = line.find(' ');
      std::string const type = TypeOf(line.substr(0, space));
      if (type.empty()) continue;
      Json::Value request;
      if (space != std::string::npos && !JsonLine::Parse(line.substr(space + 1), request).IsOk()) continue;
      Json::Value message(Json::objectValue);
      message["id"] = Json::UInt64(sent);
      message["type"] = type;
      message["request"] = request;
      session.host.HandleLine(JsonLine::Write(message));
      ++sent;
    }

    size_t const answers = CountAnswers(session.out.str(), broken);
    SqliteDb* open = session.host.Project();
    if (!broken.empty()) {
    } else if (answers != sent) {
      broken = std::to_string(sent) + " requests got " + std::to_string(answers) + " answers";
    } else if (!open) {
      broken = "the project was closed";
    } else if (Utf8String const check = FuzzProject::IntegrityCheck(project, *open); check != "ok") {
      broken = "integrity check: " + check;
    } else if (open->HasPendingChanges()) {
      broken = "a change was left pending";
    }
    for (HostLogging::Line const& logged : capture.Lines())
      if (broken.empty() && logged.text.find("was routed but not answered") != std::string::npos)
        broken = logged.text;
    // Closing keeps exactly what was saved. Without a write transaction the
    // session read what is committed, so closing must commit nothing; with one,
    // the project read back after closing is the image the session read, or at
    // least holds the same rows. The connection is kept for the next input.
    bool const writing = open && FuzzProject::HoldsWrite(*open);
    std::string const saved = writing ? FuzzProject::ImageOf(*open) : "";
    int64_t const version = FuzzProject::MemoryDataVersion(project);
    std::unique_ptr<SqliteDb> closed = session.host.CloseProjectKeepingDb();
    if (!broken.empty()) {
    } else if (!writing && FuzzProject::MemoryDataVersion(project) != version) {
      broken = "the project was written to while it closed";
    } else if (writing && FuzzProject::MemoryImage(project) != saved &&
               FuzzProject::DumpImage(FuzzProject::MemoryImage(project)) != FuzzProject::DumpImage(saved)) {
      broken = "the closed project differs from what the session had saved";
    }
    if (!FuzzProject::KeepProject(project, std::move(closed)) && broken.empty())
      broken = "the project could not be made fresh for the next input";
  }
  if (!FuzzProject::EndInput(session) && broken.empty()) broken = "the item store could not be emptied";
  return broken;
}

}  // namespace FuzzHarness
