// Adding what the group editing viewport shows: the screen and viewport must be
// open and active, only displayed construction elements are collected, each
// once however often the view visits it, and they join the group as one batch
// with the skips of the displayed-elements add.
#include <gtest/gtest.h>

#include <map>

#include "Clustrel/store/ClxManager.h"
#include "Clustrel/store/CustomGroupContext.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostConfigurableUi.h"
#include "store/MembersFixture.h"

namespace {

// Sets up what the host view shows through Screen() and Display(), runs the add, and compares the
// group's members, the store snapshot, the last change and the logged errors. One test drives the
// collecting context directly instead, in the order attach, visit, add. The host screen is reached
// through static calls and outlives a single test, so the fixture resets it before and after each
// one. Line() builds the expected error text from the file name below, so the exact log
// comparisons depend on it.
constexpr char const* VisibleFile = "ClxManagerVisible.cpp";

// Counts every geometry source the view hands over, per element.
class CountingContext : public ClxManager::CustomGroupContext {
 public:
  using CustomGroupContext::CustomGroupContext;
  std::map<KynElementId, int> visits;

 protected:
  int _VisitGeometrySource(GeometrySource const& source) override {
    // Counted before the base class decides anything, so repeated visits and elements that end up
    // not collected are counted too.
    ++visits[source.GetElement()->GetElementId()];
    return CustomGroupContext::_VisitGeometrySource(source);
  }
};

class VisibleElementsTest : public MembersFixture {
 protected:
  void SetUp() override {
    MembersFixture::SetUp();
    HostConfigurableUi::Reset();
    m_group = AddGroup(m_project.rootFolder, "Seen");
    // Drops whatever the setup logged, so ErrorLines() holds only what the test itself causes.
    m_log->Clear();
  }
  void TearDown() override {
    HostConfigurableUi::Reset();
    MembersFixture::TearDown();
  }

  void Screen(bool open, bool viewportActive) {
    HostConfigurableUi::GroupEditing().SetOpen(open);
    HostConfigurableUi::GroupEditingViewport().SetActive(viewportActive);
  }
  int AddVisible() { return ClxManager::AddVisibleElements(*Group(m_group)); }
  // Read before and after a call and compared as a difference: unchanged means the view was never
  // attached to, one more means a single pass.
  uint64_t Attached() { return HostConfigurableUi::GroupEditingViewport().GetAttachCount(); }
  Utf8String Line(char const* reason) { return ScopeLine(VisibleFile, "AddVisibleElements", reason); }

  KynElementId m_group = 0;
};

TEST_F(VisibleElementsTest, ClosedScreenOrInactiveViewportFailsWithoutVisitingTheView) {
  struct Case {
    bool open;
    bool active;
    char const* reason;
  };
  // With both conditions broken the frontstage message is expected, which pins the order of the
  // checks: screen first, then viewport.
  Case const cases[] = {
      {false, true, "'manualCustomGroup' frontstage is not open"},
      {false, false, "'manualCustomGroup' frontstage is not open"},
      {true, false, "ViewPort is inactive"},
  };
  // Something collectable is on display, so a failure below cannot come from an empty view.
  Display({m_project.looseParts.at(0), Top(0).id});
  for (Case const& c : cases) {
    SCOPED_TRACE(c.reason);
    m_log->Clear();
    Screen(c.open, c.active);
    std::string const before = Snapshot();
    uint64_t const attached = Attached();

    EXPECT_EQ(ClxManager::Failure, AddVisible());
    EXPECT_EQ(attached, Attached());
    ExpectUnchanged(before);
    EXPECT_EQ(std::vector<Utf8String>{Line(c.reason)}, ErrorLines());
  }
}

TEST_F(VisibleElementsTest, DisplayedConstructionElementsJoinAsOneNewBatch) {
  KynElementId const loose = m_project.looseParts.at(0);
  KynElementId const hiddenLoose = m_project.looseParts.at(1);
  KynElementId const annotation = m_project.annotations.at(0);
  ReferenceAssembly const& assembly = Top(1);
  AddMember(m_group, Top(0).id, 4);
  Screen(true, true);
  // The old member is shown again, the assembly with its parts, an annotation,
  // and one loose part hidden in the view.
  IdSet<KynElementId> displayed = {loose, annotation, Top(0).id, assembly.id};
  // The parts are displayed in their own right, yet the expected members leave them out because
  // their assembly joins.
  displayed.insert(assembly.parts.begin(), assembly.parts.end());
  Display(displayed, {hiddenLoose});
  uint64_t const attached = Attached();

  ASSERT_EQ(0, AddVisible());
  // The member already present keeps its 4, and both new ones share 5, one above the highest value
  // in the group. The annotation and the hidden loose part are absent.
  std::map<KynElementId, int> const expected = {{Top(0).id, 4}, {loose, 5}, {assembly.id, 5}};
  EXPECT_EQ(expected, Members(m_group));
  EXPECT_EQ("Visible elementes added to CustomGroup", LastChange());
  EXPECT_EQ(attached + 1, Attached());
  EXPECT_TRUE(ErrorLines().empty());

  Reopen();
  EXPECT_EQ(expected, Members(m_group));
}

TEST_F(VisibleElementsTest, AnElementVisitedTwiceIsCollectedOnce) {
  ReferenceAssembly const& assembly = Top(2);
  KynElementId const shownPart = assembly.parts.at(0);
  KynElementId const hiddenPart = assembly.parts.at(1);
  Screen(true, true);
  // The parts are in the scene themselves and are drawn with their assembly.
  Display({assembly.id, shownPart}, {hiddenPart});

  CountingContext context(*Group(m_group), 0);
  ASSERT_TRUE(context.Attach(HostConfigurableUi::GroupEditingViewport(), DrawPurpose::Collect));
  ASSERT_TRUE(context.VisitAllViewElements());
  // Each part is reached once by itself and once through its assembly, hence 2. The hidden part is
  // visited just as often but is missing from Collected(), so hiding is applied after the visit,
  // not by the traversal.
  std::map<KynElementId, int> const visits = {{assembly.id, 1}, {shownPart, 2}, {hiddenPart, 2}};
  EXPECT_EQ(visits, context.visits);
  EXPECT_EQ((IdSet<KynElementId>{assembly.id, shownPart}), context.Collected());

  // The part comes with its assembly and is left out.
  EXPECT_EQ(1u, context.AddCollectedMembers());
  std::map<KynElementId, int> const members = {{assembly.id, 0}};
  EXPECT_EQ(members, Members(m_group));
}

TEST_F(VisibleElementsTest, AFailedInsertAbandonsTheWholeBatch) {
  Screen(true, true);
  Display({m_project.looseParts.at(0), m_project.looseParts.at(1), m_project.looseParts.at(2)});
  std::string const before = Snapshot();
  // Three parts are on display and the second member insert fails, so the unchanged snapshot also
  // requires the first insert to be undone.
  Sqlite().FailWrites({.nth = 2, .only = WriteSite::MemberInsert});

  EXPECT_EQ(ClxManager::Failure, AddVisible());
  ExpectUnchanged(before);
  EXPECT_EQ(std::vector<Utf8String>{Line("Failed to add visible elements")}, ErrorLines());
}

TEST_F(VisibleElementsTest, AViewportWithoutAProjectCollectsNothingAndFails) {
  Screen(true, true);
  Display({m_project.looseParts.at(0)});
  // Fetched and held before the project is taken away, so the call below works on a group that is
  // already loaded.
  RefCountedCPtr<CustomGroup> group = Group(m_group);
  std::string const before = Snapshot();
  HostClientApp::App().SetProject(nullptr);   // the view shows no project

  EXPECT_EQ(ClxManager::Failure, ClxManager::AddVisibleElements(*group));
  // Put back before the checks and the teardown. The expectation above is non-fatal, so this line
  // runs even when it fails.
  HostClientApp::App().SetProject(m_db.get());
  ExpectUnchanged(before);
  EXPECT_EQ(std::vector<Utf8String>{Line("Failed to add visible elements")}, ErrorLines());
}

TEST_F(VisibleElementsTest, NothingVisibleStillSucceedsWithoutMembers) {
  Screen(true, true);
  // The annotation is no construction element and the loose part is hidden, so nothing is
  // collected. Unlike a view without a project, this counts as success and still records the
  // change.
  Display({m_project.annotations.at(0)}, {m_project.looseParts.at(0)});
  EXPECT_EQ(0, AddVisible());
  EXPECT_TRUE(Members(m_group).empty());
  EXPECT_EQ("Visible elementes added to CustomGroup", LastChange());
}

}  // namespace
