// The shared test fixture over a reference project.
#include "support/ProjectFixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "Clustrel/host/Strathel.h"
#include "Host/KynClientFx/HostMessageResponse.h"
#include "Host/KynClientFx/HostClientApp.h"

namespace {

// Gives each test a project file of its own and the shortcuts to fill it, send messages to the
// library and read the captured log. SetUp creates the file, builds the reference project in it
// and makes it the application's current project; TearDown undoes this in reverse. The path joins
// the process id and a counter, so neither parallel test processes nor tests within one share a
// file. The Add methods save at once, so what they store survives Reopen.
std::string TempProjectPath() {
  static int counter = 0;
  std::filesystem::path dir = std::filesystem::temp_directory_path();
  return (dir / ("clx-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".kyn")).string();
}

// SQLite may leave a write-ahead log, its shared-memory file or a rollback journal beside the
// database. A stale one must not meet a new file of the same name.
void RemoveProjectFiles(std::string const& path) {
  for (char const* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
}

}  // namespace

void ProjectFixture::SetUp() {
  m_path = TempProjectPath();
  RemoveProjectFiles(m_path);
  ReferenceProjectOptions const options = Options();
  KynDbStatus status = 0;
  m_db = SqliteDb::Create(m_path.c_str(), ReferenceProjectGuid(options), &status);
  ASSERT_TRUE(m_db) << "status " << status;
  m_project = BuildReferenceProject(*m_db, options);
  HostClientApp::App().SetProject(m_db.get());
  // The capture starts only now, so lines logged while the project was built do not show up in
  // ErrorLines.
  m_log = std::make_unique<HostLogging::Capture>();
}

void ProjectFixture::TearDown() {
  m_log.reset();
  // The application was given a bare pointer, so it has to let go before the database is
  // destroyed. This also runs after a failed SetUp, when m_db and m_log may be null.
  HostClientApp::App().SetProject(nullptr);
  m_db.reset();
  RemoveProjectFiles(m_path);
}

Answer ProjectFixture::Send(char const* type, Json::Value const& request) {
  JsonMessage message(type, request, false);
  HostMessageResponse response;
  m_handler.HandleMessage(message, response);
  EXPECT_TRUE(response.IsAnswered()) << type;
  return Answer{response.IsSuccess(), response.HasValue(), response.GetValue()};
}

Json::Value ProjectFixture::Parse(char const* json) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string const text(json);
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
  return value;
}

// The old connection is closed before the file is opened again. References taken from Db() or
// Sqlite() before the call are dangling afterwards and must be fetched anew.
void ProjectFixture::Reopen() {
  HostClientApp::App().SetProject(nullptr);
  m_db.reset();
  KynDbStatus status = 0;
  m_db = SqliteDb::Open(m_path.c_str(), false, &status);
  ASSERT_TRUE(m_db) << "status " << status;
  HostClientApp::App().SetProject(m_db.get());
}

KynElementId ProjectFixture::AddGroup(KynElementId parent, char const* label, KynCode const& code, int priority) {
  RefCountedPtr<CustomGroup> group;
  // The parent may be a group or a folder: it is looked up as a group first, then as a folder. If
  // it is neither, group stays null, the test fails and the id returned is 0.
  if (RefCountedCPtr<CustomGroup> parentGroup = CustomGroup::Get(*m_db, parent))
    group = CustomGroup::Create(*parentGroup, priority, code);
  else if (RefCountedCPtr<CustomGroupFolder> parentFolder = CustomGroupFolder::Get(*m_db, parent))
    group = CustomGroup::Create(*parentFolder, priority, code);
  EXPECT_TRUE(group) << "no parent " << parent;
  if (!group) return 0;
  group->SetUserLabel(label);
  KynDbStatus status = 0;
  RefCountedCPtr<CustomGroup> stored = group->Insert(&status);
  EXPECT_EQ(0, status);
  EXPECT_EQ(0, m_db->SaveChanges("test group"));
  return stored ? stored->GetElementId() : 0;
}

KynElementId ProjectFixture::AddFolder(KynElementId parent, char const* label) {
  RefCountedCPtr<CustomGroupFolder> parentFolder = CustomGroupFolder::Get(*m_db, parent);
  EXPECT_TRUE(parentFolder);
  if (!parentFolder) return 0;
  RefCountedPtr<CustomGroupFolder> folder = CustomGroupFolder::Create(*parentFolder, 0, KynCode::CreateEmpty());
  folder->SetUserLabel(label);
  KynDbStatus status = 0;
  RefCountedCPtr<CustomGroupFolder> stored = folder->Insert(&status);
  EXPECT_EQ(0, status);
  EXPECT_EQ(0, m_db->SaveChanges("test folder"));
  return stored ? stored->GetElementId() : 0;
}

void ProjectFixture::AddMember(KynElementId group, KynElementId member, int priority) {
  KynElementCPtr groupElement = m_db->Elements().GetElement(group);
  KynElementCPtr memberElement = m_db->Elements().GetElement(member);
  // An ASSERT leaves this method only, so the calling test carries on after a failure here.
  ASSERT_TRUE(groupElement && memberElement);
  ASSERT_EQ(0, ElementGroupsMembers::Insert(*groupElement, *memberElement, priority));
  ASSERT_EQ(0, m_db->SaveChanges("test member"));
}

std::vector<Utf8String> ProjectFixture::ErrorLines() const {
  std::vector<Utf8String> lines;
  for (HostLogging::Line const& line : m_log->Lines())
    if (line.severity == NativeSeverity::LOG_ERROR) lines.push_back(line.text);
  return lines;
}
