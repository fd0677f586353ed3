// One reference project on a temporary file, opened as the project of the
// test's own host application, with every log line captured and a message
// handler to send requests to.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Clustrel/dispatch/ClxMessageHandler.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/Sample/ReferenceProject.h"
#include "support/HostFixture.h"

struct Answer {
  bool success = false;
  bool hasBody = false;
  Json::Value body;
};

class ProjectFixture : public HostFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Options of the reference project; override before SetUp runs.
  virtual ReferenceProjectOptions Options() const { return ReferenceProjectOptions{}; }

  // Dispatches one message through the library's handler.
  Answer Send(char const* type, Json::Value const& request);
  static Json::Value Parse(char const* json);

  // Closes and reopens the project file (what was saved is all that is left).
  void Reopen();

  // Stores a group or folder directly through the host and saves it.
  KynElementId AddGroup(KynElementId parent, char const* label, KynCode const& code = KynCode::CreateEmpty(),
                        int priority = 0);
  KynElementId AddFolder(KynElementId parent, char const* label);
  void AddMember(KynElementId group, KynElementId member, int priority);

  // Error lines of the capture, texts only.
  std::vector<Utf8String> ErrorLines() const;

  KynDb& Db() { return *m_db; }
  SqliteDb& Sqlite() { return *m_db; }

  std::string m_path;
  std::unique_ptr<SqliteDb> m_db;
  ReferenceProject m_project;
  std::unique_ptr<HostLogging::Capture> m_log;
  ClxMessageHandler m_handler;
};
