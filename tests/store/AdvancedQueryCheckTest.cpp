// Whether a group, or a group below it, holds an advanced query.
#include <gtest/gtest.h>

#include "Clustrel/store/ClxManager.h"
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

}  // namespace
