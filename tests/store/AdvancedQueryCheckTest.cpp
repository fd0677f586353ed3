// Whether a group, or a group below it, holds an advanced query.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "Clustrel/rules/QueryText.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynPlatform/ElementTable.h"
#include "requests/TreeRequestsFixture.h"

namespace {

class AdvancedQueryCheckTest : public TreeRequestsFixture {};

TEST_F(AdvancedQueryCheckTest, OwnOrAnywhereBelow) {
  // GROUP > CHILD > GRAND (the advanced query); GROUP > OTHER holds a null entry.
  Name("CHILD", AddGroup(Id("GROUP"), "Child"));
  Name("GRAND", AddGroup(Id("CHILD"), "Grand"));
  Name("OTHER", AddGroup(Id("GROUP"), "Other"));
  SetUserProps(Id("GRAND"), Parse(R"({"AdvancedQuery": {"AdvancedQuery": []}})"));
  SetUserProps(Id("OTHER"), Parse(R"({"AdvancedQuery": null, "GeneratedClx": {}})"));
  struct Case {
    char const* group;
    bool own, below;
  } const cases[] = {
      {"GROUP", false, true}, {"CHILD", false, true}, {"GRAND", true, true}, {"OTHER", false, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.group);
    RefCountedCPtr<CustomGroup> group = CustomGroup::Get(Db(), Id(c.group));
    EXPECT_EQ(c.own, ClxManager::HasAdvancedQuery(*group, false));
    EXPECT_EQ(c.below, ClxManager::HasAdvancedQuery(*group, true));
  }
  EXPECT_TRUE(ErrorLines().empty());
}

// The walk as it was written first, snapshot by snapshot, the reference the
// row-based walk must agree with.
bool SnapshotWalk(KynDb& db, CustomGroup const& group) {
  bool found = QueryText::DrawsQuery(group);
  IdSet<KynElementId> visited{group.GetElementId()};
  std::vector<KynElementId> pending = group.QueryChildGroups();
  while (!pending.empty()) {
    KynElementId const id = pending.back();
    pending.pop_back();
    if (!visited.insert(id).second) continue;
    RefCountedCPtr<CustomGroup> child = ClxManager::GetCustomGroup(db, id);
    if (!child) continue;
    found = QueryText::DrawsQuery(*child) || found;
    std::vector<KynElementId> const grandChildren = child->QueryChildGroups();
    pending.insert(pending.end(), grandChildren.begin(), grandChildren.end());
  }
  return found;
}

TEST_F(AdvancedQueryCheckTest, RowsTellWhatSnapshotsTell) {
  // GROUP > A > A1 > A2 (advanced query); GROUP > B (null query, a generated
  // entry); GROUP > C, a plain query group of GROUP; GROUP > D (nothing).
  Name("A", AddGroup(Id("GROUP"), "A"));
  Name("A1", AddGroup(Id("A"), "A1"));
  Name("A2", AddGroup(Id("A1"), "A2"));
  Name("B", AddGroup(Id("GROUP"), "B"));
  Name("D", AddGroup(Id("GROUP"), "D"));
  Json::Value const query = Parse(R"({"AdvancedQuery": [{"queries": [{"QoClass": {"QoClassName": "X"}}]}]})");
  SetUserProps(Id("A2"), query);
  SetUserProps(Id("B"), Parse(R"({"AdvancedQuery": null, "GeneratedClx": {}})"));
  KynCode const plain(KynCode::CreateEmpty().GetCodeSpecId(), ClxManager::FormatScopeId(Id("GROUP")),
                      R"({"QoClass": {"QoClassName": "X"}})");
  Name("C", AddGroup(Id("GROUP"), "C", plain));
  ASSERT_EQ(0, Db().SaveChanges("tree"));

  auto const setProps = [this](char const* name, char const* props) {
    KynElementPtr edit = Db().Elements().GetElement(Id(name))->CopyForEdit();
    edit->GetJsonPropertiesR() = Parse(props);
    ASSERT_TRUE(Db().Elements().Update(*edit, nullptr));
  };
  auto const rawProps = [this](char const* name, char const* text) {
    std::string const sql = "UPDATE Element SET JsonProperties = '" + std::string(text) +
                            "' WHERE Id = " + std::to_string(Id(name));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(Sqlite().GetConnection(), sql.c_str(), nullptr, nullptr, nullptr));
    dynamic_cast<ElementTable&>(Db().Elements()).DropSnapshots();
  };
  struct Step {
    char const* change;
    std::function<void()> apply;
    bool groupFinds;   // what GROUP answers after the change
  } const steps[] = {
      {"saved tree", [] {}, true},
      {"the plain query group's code moved to another scope, unsaved",
       [&] {
         KynElementPtr edit = Db().Elements().GetElement(Id("C"))->CopyForEdit();
         edit->SetCode(KynCode(plain.GetCodeSpecId(), ClxManager::FormatScopeId(Id("A")), plain.GetValue()));
         ASSERT_TRUE(Db().Elements().Update(*edit, nullptr));
       },
       true},
      {"the deep advanced query removed, unsaved", [&] { setProps("A2", R"({"UserProps": {}})"); }, false},
      {"an advanced query set on D, unsaved", [&] { setProps("D", R"({"UserProps": {"AdvancedQuery": 1}})"); },
       true},
      {"D deleted, unsaved",
       [&] { ASSERT_EQ(0, Db().Elements().Delete(*Db().Elements().GetElement(Id("D")))); }, false},
      {"all abandoned", [&] { ASSERT_EQ(0, Db().AbandonChanges()); }, true},
      {"A2's properties not JSON", [&] { rawProps("A2", "{not json"); }, true},
      {"UserProps of A1 not an object", [&] { rawProps("A1", R"({"UserProps": [1]})"); }, true},
  };
  for (Step const& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply();
    for (char const* name : {"GROUP", "A", "A1", "A2", "B", "C", "D"}) {
      SCOPED_TRACE(name);
      RefCountedCPtr<CustomGroup> group = CustomGroup::Get(Db(), Id(name));
      if (!group) continue;
      m_log->Clear();
      bool const expected = SnapshotWalk(Db(), *group);
      std::vector<Utf8String> const expectedLines = ErrorLines();
      m_log->Clear();
      EXPECT_EQ(expected, ClxManager::HasAdvancedQuery(*group, true));
      EXPECT_EQ(expectedLines, ErrorLines());
      if (std::string(name) == "GROUP") {
        EXPECT_EQ(step.groupFinds, expected);
      }
    }
  }
}

}  // namespace
