// A reference project with the host's selection and display at hand, for the
// tests of members, copies and hidden batch groups: what is selected and
// displayed, the members of a group with their priorities, and a snapshot of
// every stored element and member link to compare before and after a fault.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>

#include "Clustrel/dispatch/ClxHelper.h"
#include "Clustrel/host/Strathel.h"
#include "Host/KynClientFx/HostVisibilityAdapter.h"
#include "Host/KynClientFx/SelectionRegistry.h"
#include "support/ProjectFixture.h"

class MembersFixture : public ProjectFixture {
 protected:
  void SetUp() override {
    ProjectFixture::SetUp();
    ClxHelper::Initialize(HostVisibility());
    ResetHostState();
  }
  void TearDown() override {
    ResetHostState();
    ProjectFixture::TearDown();
  }

  // The selection is kept per database address, which a later project may reuse.
  void ResetHostState() {
    HostVisibility().Clear();
    if (m_db) Selection().EmptyAll();
  }

  HostSelection& Selection() { return SelectionRegistry::Of(Db()); }
  void Select(IdSet<KynElementId> ids) { Selection().ReplaceWith(std::move(ids)); }
  void Display(IdSet<KynElementId> const& displayed, IdSet<KynElementId> const& undisplayed = {}) {
    HostVisibility().SetScene(displayed, undisplayed);
  }

  RefCountedCPtr<CustomGroup> Group(KynElementId id) { return CustomGroup::Get(Db(), id); }

  // member id -> membership priority, as the open change holds them.
  std::map<KynElementId, int> Members(KynElementId groupId) {
    std::map<KynElementId, int> members;
    KynElementCPtr group = Db().Elements().GetElement(groupId);
    if (!group) return members;
    for (KynElementId const id : ElementGroupsMembers::QueryMembers(*group))
      members[id] = ElementGroupsMembers::QueryMemberPriority(*group, *Db().Elements().GetElement(id));
    return members;
  }

  // Every element row and member link as text: "the database as it was".
  std::string Snapshot() {
    return Rows("SELECT * FROM Element ORDER BY Id") +
           Rows("SELECT GroupId, MemberId, MemberPriority FROM ElementGroupsMembers ORDER BY GroupId, MemberId");
  }

  // After a failure: the database as before, nothing pending, nothing broken.
  void ExpectUnchanged(std::string const& before) {
    EXPECT_EQ(before, Snapshot());
    EXPECT_FALSE(Sqlite().HasPendingChanges());
    EXPECT_EQ("ok", Sqlite().IntegrityCheck());
  }

  // The line a change scope of the store writes: its source file, operation, reason.
  static std::string ScopeLine(char const* storeFile, char const* operation, std::string const& reason) {
    return std::string("----- [") + CLX_SOURCE_DIR + "/Clustrel/store/" + storeFile + "::" + operation + "] - " +
           reason;
  }

  std::vector<Utf8String> InfoLines() const {
    std::vector<Utf8String> lines;
    for (HostLogging::Line const& line : m_log->Lines())
      if (line.severity == NativeSeverity::LOG_INFO) lines.push_back(line.text);
    return lines;
  }

  size_t HistoryCount() { return Sqlite().ChangeHistory().size(); }
  Utf8String LastChange() {
    auto const history = Sqlite().ChangeHistory();
    return history.empty() ? Utf8String() : history.back().description;
  }

  // Top-level assembly i of the reference project, and a nested one.
  ReferenceAssembly const& Top(size_t i) { return m_project.assemblies.at(i); }
  ReferenceAssembly const& ParentOfNested() {
    for (ReferenceAssembly const& a : m_project.assemblies)
      if (!a.assemblies.empty()) return a;
    ADD_FAILURE() << "reference project has no nested assembly";
    return m_project.assemblies.front();
  }

 private:
  std::string Rows(char const* sql) {
    sqlite3_stmt* statement = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(Sqlite().GetConnection(), sql, -1, &statement, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(Sqlite().GetConnection());
      return text;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        unsigned char const* value = sqlite3_column_text(statement, c);
        text += value ? reinterpret_cast<char const*>(value) : "NULL";
        text += '|';
      }
      text += '\n';
    }
    sqlite3_finalize(statement);
    return text;
  }
};
