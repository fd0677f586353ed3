// One session of the host application: the application it owns (with the open
// project), the library's message handler, and the JSON line protocol between a
// user interface (stdin/stdout, or any streams) and the message hub.
//
//   in:  {"id": any, "type": T, "request": R}      ("id" and "request" optional)
//   out: {"id": ..., "type": T, "status": "success"|"error", "body": B}
//        ("body" absent when the answer had no value)
//   notifications sent while a request is handled come first, in order:
//        {"notification": T, "body": B}
//
// "Host." types are what a user does in the host's own UI; they are answered by
// the session's table, everything else goes through the hub.
#pragma once

#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "Clustrel/dispatch/ClxMessageHandler.h"
#include "Clustrel/rules/GeneratedClxRuleSetLocater.h"
#include "Host/Application/HostApplication.h"
#include "Host/KynClientFx/HostMessageResponse.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/QoPresentation/TreeLevels.h"
#include "Host/Util/HostStatus.h"

struct HostSessionOptions {
  Utf8String user;        // the signed-in user, written to the UI state
  bool readonly = false;  // how projects are opened unless a request says otherwise
  Utf8String sharingStore;   // the item store's directory or server URL; empty: the per-user default
  bool projectSync = true;   // header reloads bring the project's shared copies in step
};

class HostSession {
 public:
  // Makes the application (the user signed in, the item store chosen) and starts
  // the library the way the host does.
  HostSession(std::ostream& out, HostSessionOptions options);
  // Closes the project (unsaved changes abandoned), stops the library and ends
  // the application.
  ~HostSession();
  HostSession(HostSession const&) = delete;
  HostSession& operator=(HostSession const&) = delete;

  // Opens an existing project as the application's project, closing the one open
  // before. NotFound when the path is missing, BadInput when it is not a project,
  // Database when the project cannot be opened; nothing is created then.
  HostStatus OpenProject(Utf8String const& path, bool readonly);
  // Makes a database opened elsewhere (an in-memory copy, say) the project, as
  // OpenProject does with the file it opened.
  void OpenProject(std::unique_ptr<SqliteDb> db);
  // Abandons what is not saved and closes; no-op when none is open.
  void CloseProject();
  // Closes the project as CloseProject does but answers its database, still open,
  // for a caller that reuses the connection (null when none is open).
  std::unique_ptr<SqliteDb> CloseProjectKeepingDb();
  SqliteDb* Project() const { return m_app.Project() ? m_app.Project()->Owned() : nullptr; }
  HostApplication& Application() { return m_app; }

  // Answers line after line until end of input, then closes the project. When
  // the item store announces changes of other users meanwhile, synchronises at
  // once and writes the notifications that caused (the library's
  // "Clx.SharingQuery.OnSyncOccured") without waiting for a request.
  void Serve(std::istream& in);
  // Answers one line (blank lines are skipped).
  void HandleLine(std::string const& line);

  // For hosts that carry messages other than as lines (the HTTP server): the answer
  // object to a parsed message, the same as its line would get.
  Json::Value Answer(Json::Value const& message);
  // The answer a malformed line gets (id null when unknown).
  static Json::Value MalformedAnswer(Json::Value const* id, std::string const& reason);
  // The answer a message gets when it is not well formed; null when it is.
  static Json::Value CheckMessage(Json::Value const& message);
  // The notifications sent since the last call, in order.
  std::vector<Json::Value> TakeNotifications();
  // Takes in what another process saved to the project; true when there was something.
  bool CatchUp();
  // True once when a request found and took in such a change.
  bool TakeCaughtUp();

 private:
  // A host request: reads the request, answers the response (exactly once).
  using HostRequest = void (HostSession::*)(Json::Value const& request, MessageResponse& response);
  static std::map<Utf8String, HostRequest> const& HostRequests();

  // Host requests (HostRequests.cpp).
  void Select(Json::Value const& request, MessageResponse& response);
  void Display(Json::Value const& request, MessageResponse& response);   // HostDisplayRequest.cpp
  void Elements(Json::Value const& request, MessageResponse& response);
  void ModelIndexRequest(Json::Value const& request, MessageResponse& response);
  void OpenProjectRequest(Json::Value const& request, MessageResponse& response);
  void CloseProjectRequest(Json::Value const& request, MessageResponse& response);
  void SyncRequest(Json::Value const& request, MessageResponse& response);   // HostSharingRequest.cpp
  void FrontstageRequest(Json::Value const& request, MessageResponse& response);   // HostViewRequests.cpp
  void NodesRequest(Json::Value const& request, MessageResponse& response);        // HostViewRequests.cpp
  void NodeLevelRequest(Json::Value const& request, MessageResponse& response);    // HostViewRequests.cpp
  void NodeElementsRequest(Json::Value const& request, MessageResponse& response); // HostViewRequests.cpp
  void ForgetLevelsIfChanged();                                                    // HostViewRequests.cpp
  void SelectionRequest(Json::Value const& request, MessageResponse& response);
  void CountQueryRequest(Json::Value const& request, MessageResponse& response);   // HostQueryRequests.cpp
  void MembersRequest(Json::Value const& request, MessageResponse& response);      // HostMembersRequest.cpp
  void QueryTextRequest(Json::Value const& request, MessageResponse& response);    // HostQueryRequests.cpp
  // Answers an error {"error": text}; false when a project is open.
  bool RefuseWithoutProject(MessageResponse& response);

  void Dispatch(Utf8String const& type, Json::Value const& request, MessageResponse& response);
  // Dispatch; an exception that a handler lets through is caught here, so no
  // request can end the session. Answers its text, or empty when none was thrown.
  Utf8String DispatchGuarded(Utf8String const& type, Json::Value const& request, MessageResponse& response);
  static Json::Value AnswerObject(Json::Value const* id, Utf8String const& type, HostMessageResponse const& response);
  void WriteNotifications();
  // "Host.Sync" without a request: after the store announced others' changes.
  void SyncWithOthers();
  void WriteLine(Utf8String const& text);

  std::ostream& m_out;
  HostSessionOptions m_options;
  HostApplication m_app;   // before the library's parts: they end first
  ClxMessageHandler m_handler;
  RefCountedPtr<GeneratedClxRuleSetLocater> m_locater;   // registered with the presentation engine
  int m_subscription = 0;
  std::mutex m_pendingMutex;   // notifications may come from other threads
  std::vector<Json::Value> m_pending;
  bool m_caughtUp = false;   // a request took in another process's change
  uint64_t m_outsideChanges = 0;   // other processes' changes taken in so far
  PresentationEngine::TreeLevels m_levels;   // the levels "Host.Nodes" drew
};
