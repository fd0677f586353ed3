// The host's view machinery over the "Host.Display" scene: what a scan visits,
// what a drawing context is given, how a scan stops, and the null graphics.
#include <gtest/gtest.h>

#include <map>
#include <numbers>

#include "Clustrel/host/Selection.h"
#include "Clustrel/host/ViewContext.h"
#include "Host/KynClientFx/HostClientApp.h"
#include "Host/KynClientFx/HostConfigurableUi.h"
#include "Host/KynClientFx/HostVisibilityAdapter.h"
#include "Host/KynClientFx/SelectionRegistry.h"
#include "Host/KynClientFx/ViewGraphics.h"
#include "support/ProjectFixture.h"

namespace {

// Records the points of every line string and the graphics it is given.
class RecordingBuilder : public GraphicBuilder {
 public:
  // The vector belongs to the context that creates the builder, so a builder must not outlive that
  // context. Sizes from several builders of one context collect in the same vector, in drawing
  // order.
  explicit RecordingBuilder(std::vector<size_t>& strings) : m_strings(strings) {}
  void AddPoint(Point3d const&) override { m_strings.push_back(1); }
  void AddLineString(std::vector<Point3d> const& points) override { m_strings.push_back(points.size()); }
  bool IsOpen() const override { return m_open; }
  // What was drawn survives only as sizes in the shared vector; the graphic handed back is a fresh
  // NullGraphic.
  RefCountedPtr<Graphic> Finish() override {
    m_open = false;
    return RefCountedPtr<Graphic>(new NullGraphic());
  }

 private:
  std::vector<size_t>& m_strings;
  bool m_open = true;
};

// Turns the ViewContext hooks into counters and switches: a test sets the switches before the scan
// and reads the records after it. Counts add up over the life of the object, so a new count needs
// a new context.
class RecordingContext : public ViewContext {
 public:
  std::map<KynElementId, std::vector<bool>> visits;   // id -> undisplayed flag of each visit
  std::vector<size_t> strings;                        // points of each drawn line string
  size_t graphics = 0;
  bool children = false;
  bool decorations = false;
  // Counts the visits let through, and -1 switches the stop off. With 1, the first visit lowers it
  // to 0 and goes on to the base class, and the second lowers it to -1 and answers 1.
  int stopAfter = -1;                                 // hook answer non-zero after that many visits
  uint32_t pollInterval = 0;
  bool stopWhenPolled = false;

 protected:
  int _VisitGeometrySource(GeometrySource const& source) override {
    // Recorded before the stop check, so the visit that answers stop is in the map too.
    visits[source.GetElement()->GetElementId()].push_back(source.IsUndisplayed());
    if (stopAfter >= 0 && --stopAfter < 0) return 1;
    return ViewContext::_VisitGeometrySource(source);
  }
  RefCountedPtr<GraphicBuilder> _CreateGraphicBuilder() override {
    return RefCountedPtr<GraphicBuilder>(new RecordingBuilder(strings));
  }
  void _AddGraphic(Graphic const&) override { ++graphics; }
  bool _WantsChildElements() const override { return children; }
  bool _WantsDecorations() const override { return decorations; }
  uint32_t _GetCheckStopInterval() const override { return pollInterval; }
  bool _CheckStop() override { return stopWhenPolled; }
  StrokeTolerance _GetStrokeTolerance() const override { return StrokeTolerance{std::numbers::pi / 2, 0}; }
};

class ViewContextTest : public ProjectFixture {
 protected:
  // The base runs first because Db() is used right after it. Clearing at both ends keeps the scene
  // and selection of one test out of the next.
  void SetUp() override {
    ProjectFixture::SetUp();
    HostVisibility().Clear();
    SelectionSetManager::GetManager(Db()).EmptyAll();
  }
  void TearDown() override {
    // Done before the base tears down, while Db() can still be used.
    HostVisibility().Clear();
    SelectionSetManager::GetManager(Db()).EmptyAll();
    ProjectFixture::TearDown();
  }
  HostViewport& Viewport() { return HostConfigurableUi::GroupEditingViewport(); }

  ReferenceAssembly const& Assembly() { return m_project.assemblies.at(0); }
  // An assembly and its first part displayed, a loose part undisplayed, and an
  // id that names no element.
  void ShowScene() {
    // The made-up id has no entry in the expected visits, so a scan has to pass over it and still
    // succeed.
    HostVisibility().SetScene({Assembly().id, Assembly().parts.at(0), 987654321}, {m_project.looseParts.at(0)});
  }
};

TEST_F(ViewContextTest, ScanVisitsTheSceneOnceAndDrawsTheDisplayedElements) {
  ShowScene();
  // Selected in all three cases; the plain case expects two graphics, so a selection adds nothing
  // until decorations are wanted.
  SelectionRegistry::Of(Db()).ReplaceWith({Assembly().id, m_project.looseParts.at(0)});
  struct Case {
    char const* name;
    bool children;
    bool decorations;
    std::map<KynElementId, std::vector<bool>> visits;
    size_t graphics;
  };
  KynElementId const part = Assembly().parts.at(0), loose = m_project.looseParts.at(0);
  // Undisplayed elements are visited with the flag set but draw nothing: plain makes three visits
  // and two graphics. Children add a second visit of the part and its graphic, while decorations
  // add a graphic without a visit.
  Case const cases[] = {
      {"plain", false, false, {{Assembly().id, {false}}, {part, {false}}, {loose, {true}}}, 2},
      // The part is drawn again with its assembly.
      {"with children", true, false, {{Assembly().id, {false}}, {part, {false, false}}, {loose, {true}}}, 3},
      // The highlight of the selected, displayed assembly; the hidden loose part has none.
      {"with decorations", false, true, {{Assembly().id, {false}}, {part, {false}}, {loose, {true}}}, 3},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingContext context;
    context.children = c.children;
    context.decorations = c.decorations;
    ASSERT_TRUE(context.Attach(Viewport(), DrawPurpose::Update));
    EXPECT_TRUE(context.VisitAllViewElements());
    EXPECT_EQ(c.visits, context.visits);
    EXPECT_EQ(c.graphics, context.graphics);
    // A quarter-turn tolerance strokes each marker in four segments.
    EXPECT_EQ(std::vector<size_t>(c.graphics, 5), context.strings);
  }
}

TEST_F(ViewContextTest, AScanStopsWhenTheHookOrAPollSaysSo) {
  ShowScene();
  RecordingContext hooked;
  hooked.stopAfter = 1;
  ASSERT_TRUE(hooked.Attach(Viewport(), DrawPurpose::Update));
  EXPECT_FALSE(hooked.VisitAllViewElements());
  // The map counts distinct ids. That equals the number of visits here because children are off
  // and no element comes up twice.
  EXPECT_EQ(2u, hooked.visits.size());   // the second visit said stop

  RecordingContext polled;
  // With an interval of 1 the poll comes before the first visit, so nothing is recorded.
  polled.pollInterval = 1;
  polled.stopWhenPolled = true;
  ASSERT_TRUE(polled.Attach(Viewport(), DrawPurpose::Update));
  EXPECT_FALSE(polled.VisitAllViewElements());
  EXPECT_TRUE(polled.visits.empty());

  RecordingContext detached;
  EXPECT_FALSE(detached.VisitAllViewElements());
  EXPECT_TRUE(detached.visits.empty());
}

TEST_F(ViewContextTest, AttachNeedsAProjectAndIsCounted) {
  // Compared as a difference, so attaches made to this viewport by earlier tests do not matter.
  uint64_t const before = Viewport().GetAttachCount();
  RecordingContext context;
  HostClientApp::App().SetProject(nullptr);
  EXPECT_FALSE(context.Attach(Viewport(), DrawPurpose::Update));
  // The project is put back before the remaining checks. The check above is an EXPECT, so this
  // line runs even when it fails.
  HostClientApp::App().SetProject(m_db.get());
  EXPECT_EQ(before, Viewport().GetAttachCount());
  // The same context is used again, so a refused attach must not spoil it for a later one.
  EXPECT_TRUE(context.Attach(Viewport(), DrawPurpose::Collect));
  EXPECT_EQ(DrawPurpose::Collect, context.GetDrawPurpose());
  EXPECT_EQ(before + 1, Viewport().GetAttachCount());
}

TEST(NullGraphicsTest, BuilderAcceptsDrawingUntilFinishedAndYieldsAnEmptyGraphic) {
  RefCountedPtr<GraphicBuilder> builder(new NullGraphicBuilder());
  EXPECT_TRUE(builder->IsOpen());
  builder->AddPoint(Point3d{1, 2, 3});
  builder->AddLineString({Point3d{}, Point3d{1, 0, 0}});
  EXPECT_TRUE(builder->IsOpen());
  RefCountedPtr<Graphic> graphic = builder->Finish();
  ASSERT_TRUE(graphic);
  EXPECT_EQ(0u, graphic->GetPrimitiveCount());
  EXPECT_FALSE(builder->IsOpen());
  // The graphic is handed out once; a second Finish gives a null pointer.
  EXPECT_FALSE(builder->Finish());
}

}  // namespace
