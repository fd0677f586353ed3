/*
 * Runs a host session inside the test process on a temporary project file, feeding it input lines
 * and parsing what it writes to m_out. OpenReferenceProject must come first, as Lines uses the
 * session without checking it. Tests see the project through the session alone, since the
 * connection that built it is closed by then.
 */
#include "support/SessionProjectFixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "Clustrel/host/Strathel.h"
#include "Host/KynClientFx/HostLogging.h"
#include "apps/clustrel-host/JsonLine.h"

void SessionProjectFixture::OpenReferenceProject(char const* stem, ReferenceProjectOptions const& options,
                                                 char const* groupLabel) {
  HostLogging::EnableStderr(false);
  m_path = (std::filesystem::temp_directory_path() / (std::string(stem) + "-" + std::to_string(getpid()) + ".kyn"))
               .string();
  RemoveFiles();
  {
    // The inner block closes this connection before the session opens the file, so the session
    // does not compete with it for locks.
    std::unique_ptr<SqliteDb> db = SqliteDb::Create(m_path.c_str(), ReferenceProjectGuid(options));
    ASSERT_TRUE(db);
    m_project = BuildReferenceProject(*db, options);
    if (groupLabel) {
      RefCountedPtr<CustomGroup> group =
          CustomGroup::Create(*CustomGroupFolder::Get(*db, m_project.rootFolder), 0, KynCode::CreateEmpty());
      group->SetUserLabel(groupLabel);
      RefCountedCPtr<CustomGroup> stored = group->Insert();
      ASSERT_TRUE(stored);
      m_group = stored->GetElementId();
      ASSERT_EQ(0, db->SaveChanges("test group"));
    }
  }
  m_session = std::make_unique<HostSession>(m_out, HostSessionOptions{});
  HostStatus const opened = m_session->OpenProject(m_path, false);
  ASSERT_TRUE(opened.IsOk()) << opened.Message();
}

void SessionProjectFixture::TearDown() {
  // The session goes first, so that the project is no longer open when its files are removed.
  m_session.reset();
  RemoveFiles();
  HostLogging::EnableStderr(true);
}

std::vector<Json::Value> SessionProjectFixture::Lines(std::string const& line) {
  m_session->HandleLine(line);
  std::istringstream in(m_out.str());
  // Emptying the buffer means the next call returns only newer output. Whatever the session wrote
  // since the last call, not just the answer to this line, is in the result.
  m_out.str("");
  std::vector<Json::Value> lines;
  std::string text;
  while (std::getline(in, text)) {
    Json::Value value;
    // A line that does not parse fails the test but still takes its place in the result, so the
    // count matches the lines written.
    EXPECT_TRUE(JsonLine::Parse(text, value).IsOk()) << text;
    lines.push_back(value);
  }
  return lines;
}

void SessionProjectFixture::RemoveFiles() const {
  for (char const* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((m_path + suffix).c_str());
}
