// A host session on a fresh reference project file: the file made in the temp
// folder with the options a test asks for (and, when asked, one stored manual
// group under the root folder), a HostSession that opened it, and the file and
// its companions removed afterwards. Log lines stay off stderr meanwhile.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Host/Sample/ReferenceProject.h"
#include "apps/clustrel-host/HostSession.h"

class SessionProjectFixture : public ::testing::Test {
 protected:
  // Makes <temp>/<stem>-<pid>.kyn and opens it; with groupLabel a manual group of
  // that label is stored first (its id in m_group). Call from SetUp: a failure
  // here skips the test.
  void OpenReferenceProject(char const* stem, ReferenceProjectOptions const& options,
                            char const* groupLabel = nullptr);
  void TearDown() override;

  // Every line the session wrote for one input line, parsed, notifications included.
  std::vector<Json::Value> Lines(std::string const& line);

  std::string m_path;
  ReferenceProject m_project;
  KynElementId m_group = 0;
  std::ostringstream m_out;
  std::unique_ptr<HostSession> m_session;

 private:
  void RemoveFiles() const;
};
