// A project served over HTTP.
#include "apps/clustrel-host/ProjectServer.h"

#include "Host/KynPlatform/ModelFileTable.h"

namespace {

// How often the library thread looks for changes other processes saved.
constexpr std::chrono::milliseconds IdlePeriod{250};

}  // namespace

// HTTP workers reach the session only through m_library.Call, both to post a message and to read
// the model, and block until the library thread has the answer. Start builds the session before
// the messages that refer to it, and Close resets them in the opposite order.
ProjectServer::ProjectServer(HostSessionOptions session, HttpServerOptions http)
    : m_sessionOptions(std::move(session)),
      m_library(IdlePeriod),
      m_http(std::move(http),
             [this](std::string const& body) {
               ApiAnswer answer;
               m_library.Call([&] { answer = m_messages->Post(body); });
               return answer;
             },
             m_events, [this] { return ReadModel(); }) {}

// Stop comes first because the post handler uses m_messages, which Close resets.
ProjectServer::~ProjectServer() {
  m_http.Stop();
  Close();
}

bool ProjectServer::Start(std::string const& path, std::string& error) {
  HostStatus opened;
  m_library.Call([&] {
    m_session = std::make_unique<HostSession>(m_noLines, m_sessionOptions);
    opened = m_session->OpenProject(path, m_sessionOptions.readonly);
    m_messages = std::make_unique<ServeMessages>(*m_session, m_events);
  });
  // Plain reads suffice here: Call returned only after the task had set opened.
  if (!opened.IsOk()) {
    error = opened.Message();
    Close();
    return false;
  }
  if (!m_http.Bind(error)) {
    Close();
    return false;
  }
  m_library.SetIdle([this] { m_messages->Idle(); });
  return true;
}

ModelAnswer ProjectServer::ReadModel() {
  StoredModelFile file;
  KynDbStatus status = KYNDB_STATUS_NotFound;
  m_library.Call([&] {
    // Without an open project the status stays NotFound and the default answer goes back.
    if (m_session && m_session->Project()) status = ModelFileTable::Read(*m_session->Project(), file);
  });
  ModelAnswer answer;
  if (status != KYNDB_STATUS_Success) return answer;
  answer.hash = file.hash;
  answer.encoding = file.encoding;
  answer.data = std::make_shared<std::string const>(std::move(file.data));
  return answer;
}

void ProjectServer::Close() {
  // Cleared first, so no idle run that starts later finds m_messages gone.
  m_library.SetIdle(nullptr);
  m_library.Call([this] {
    m_messages.reset();
    m_session.reset();
  });
}
