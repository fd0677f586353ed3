// The view machinery of the reference host: the viewport over the scene that
// "Host.Display" sets (kept by the visibility adapter), and the scan of a view
// context over it — models, their range trees, the elements and, for contexts
// that ask for them, the scene children drawn with each element.
#include "Clustrel/host/ViewContext.h"

#include <cmath>
#include <numbers>

#include "Clustrel/host/KynClientApp.h"
#include "Clustrel/host/Selection.h"
#include "Host/KynClientFx/HostViewport.h"
#include "Host/KynClientFx/HostVisibilityAdapter.h"
#include "Host/KynClientFx/ViewGraphics.h"

namespace {

// Owned trees are finite; the limit only guards a damaged database whose
// parent links form a cycle.
constexpr size_t MaxChildDepth = 256;

}  // namespace

bool KynViewport::IsActive() const { return m_active; }
// The current application's project, whichever viewport is asked; Attach refuses the viewport when
// this is null.
KynDb* KynViewport::GetDb() const { return KynClientApp::App().Project(); }
std::map<KynElementId, bool> HostViewport::GetScene() const { return HostVisibility().Scene(); }

RefCountedPtr<Graphic> NullGraphicBuilder::Finish() {
  if (!m_open) return nullptr;
  m_open = false;
  return RefCountedPtr<Graphic>(new NullGraphic());
}

void StrokeGeometry(GeometrySource const&, GraphicBuilder& builder, StrokeTolerance const& tolerance) {
  double const full = 2 * std::numbers::pi;
  // Ten-degree steps when the tolerance sets no positive angle.
  size_t segments = 36;
  // Rounded up so that no step exceeds the angle: 0.5 radians gives 12.57, hence 13 segments.
  if (tolerance.angle > 0) segments = static_cast<size_t>(std::ceil(full / tolerance.angle));
  // Fewer than three segments enclose no area; an angle of 4 radians would give two.
  if (segments < 3) segments = 3;
  std::vector<Point3d> ring;
  ring.reserve(segments + 1);
  for (size_t i = 0; i <= segments; ++i) {
    // The modulo brings the last point back to angle 0, so it equals the first exactly and the
    // ring closes without a rounding gap.
    double const a = full * static_cast<double>(i % segments) / static_cast<double>(segments);
    ring.push_back(Point3d{std::cos(a), std::sin(a), 0});
  }
  builder.AddLineString(ring);
}

// Detaches first, so a failed attach leaves the context detached and not on its former viewport.
bool ViewContext::Attach(KynViewport& viewport, DrawPurpose purpose) {
  Detach();
  KynDb* db = viewport.GetDb();
  if (!db) return false;
  m_viewport = &viewport;
  m_db = db;
  m_purpose = purpose;
  // Told only after the attach has succeeded; other viewport types are not notified.
  if (HostViewport* host = dynamic_cast<HostViewport*>(&viewport)) host->NoteAttached();
  return true;
}

void ViewContext::Detach() {
  m_viewport = nullptr;
  m_db = nullptr;
  m_purpose = DrawPurpose::NotSpecified;
  m_scene.clear();
  m_ranges.clear();
}

// Groups the scene's elements by model, scans the models, then draws decorations. False means that
// the context is not attached or that the visit was stopped.
bool ViewContext::VisitAllViewElements() {
  if (!m_viewport || !m_db) return false;
  // An abort left from an earlier visit would otherwise end this one at its first entry.
  ClearAborted();
  m_sincePoll = 0;
  // The scene is read once: what the view shows when the visit starts.
  HostViewport const* host = dynamic_cast<HostViewport const*>(m_viewport);
  // A viewport that is not a HostViewport has an empty scene here, so the visit completes without
  // elements.
  m_scene = host ? host->GetScene() : std::map<KynElementId, bool>();
  m_ranges.clear();
  for (auto const& [id, displayed] : m_scene) {
    KynElementCPtr element = m_db->Elements().GetElement(id);
    if (!element) continue;   // gone from the project: nothing to draw
    RangeTreeNode& node = m_ranges[element->GetModelId()];
    node.modelId = element->GetModelId();
    // The scene stores "displayed" and the entry "undisplayed", hence the negation. Undisplayed
    // elements are still visited; _VisitGeometrySource is what leaves them undrawn.
    node.entries.push_back(RangeTreeEntry{id, !displayed});
  }
  bool const complete = _VisitAllModelElements() && !WasAborted();
  // Decorations look elements up in m_scene, so they must come before it is cleared.
  if (complete && _WantsDecorations()) _OutputDecorations();
  m_scene.clear();
  m_ranges.clear();
  // Asked again because drawing the decorations can abort too.
  return complete && !WasAborted();
}

bool ViewContext::_VisitAllModelElements() {
  for (auto const& [modelId, node] : m_ranges) {
    RefCountedCPtr<KynModel> model = m_db->Models().GetModel(modelId);
    // A missing model is skipped; only a false from the visit ends the scan.
    if (!model) continue;
    if (!_VisitKynModel(*model)) return false;
  }
  return true;
}

bool ViewContext::_VisitKynModel(KynModel const& model) { return _ScanKynModel(model); }

bool ViewContext::_ScanKynModel(KynModel const& model) {
  auto const found = m_ranges.find(model.GetModelId());
  // True here means "carry on with the next model": having no entries or a refused node is not an
  // abort.
  if (found == m_ranges.end() || !_CheckRangeTreeNode(found->second)) return true;
  for (RangeTreeEntry const& entry : found->second.entries)
    if (!_VisitRangeTreeEntry(entry)) return false;
  return true;
}

bool ViewContext::_VisitRangeTreeEntry(RangeTreeEntry const& entry) {
  uint32_t const interval = _GetCheckStopInterval();
  // Counts entries across all models of the visit. An interval of 3 asks _CheckStop at entries 3,
  // 6 and 9; 0 turns polling off.
  if (interval != 0 && ++m_sincePoll >= interval) {
    m_sincePoll = 0;
    if (_CheckStop()) SetAborted();
  }
  if (WasAborted()) return false;
  if (KynElementCPtr element = m_db->Elements().GetElement(entry.elementId))
    _OnRangeElementFound(element, entry.undisplayed);
  return !WasAborted();
}

void ViewContext::_OnRangeElementFound(KynElementCPtr const& element, bool undisplayed) {
  _VisitElement(element, undisplayed);
  // A scene child also has a range entry of its own, so it can be visited both there and here.
  if (_WantsChildElements()) VisitSceneChildren(*element, 1);
}

void ViewContext::VisitSceneChildren(KynElement const& element, size_t depth) {
  // Children start at depth 1, so levels 1 to 256 are visited.
  if (depth > MaxChildDepth) return;
  for (KynElementId const childId : m_db->Elements().QueryChildren(element.GetElementId(), 0)) {
    if (WasAborted()) return;
    auto const inScene = m_scene.find(childId);
    // A child outside the scene is passed over together with everything below it.
    if (inScene == m_scene.end()) continue;
    KynElementCPtr child = m_db->Elements().GetElement(childId);
    if (!child) continue;
    _VisitElement(child, !inScene->second);
    VisitSceneChildren(*child, depth + 1);
  }
}

void ViewContext::_VisitElement(KynElementCPtr const& element, bool undisplayed) {
  GeometrySource const source(element, undisplayed);
  // The base _VisitGeometrySource returns 0, so an abort from here takes an override that returns
  // something else.
  if (_VisitGeometrySource(source) != 0) SetAborted();
}

int ViewContext::_VisitGeometrySource(GeometrySource const& source) {
  if (!source.IsUndisplayed()) _OutputGeometry(source);
  return 0;
}

void ViewContext::_OutputGeometry(GeometrySource const& source) {
  RefCountedPtr<GraphicBuilder> builder = _CreateGraphicBuilder();
  // A context may supply no builder; the element is then not drawn.
  if (!builder) return;
  StrokeGeometry(source, *builder, _GetStrokeTolerance());
  if (RefCountedPtr<Graphic> graphic = builder->Finish()) _AddGraphic(*graphic);
}

// The selection highlight: one graphic per selected element the view shows.
void ViewContext::_OutputDecorations() {
  for (KynElementId const id : SelectionSetManager::GetManager(*m_db).GetElements()) {
    auto const inScene = m_scene.find(id);
    // Only displayed elements are highlighted, which is why the source below is built with
    // undisplayed false.
    if (inScene == m_scene.end() || !inScene->second) continue;
    KynElementCPtr element = m_db->Elements().GetElement(id);
    if (element) _OutputGeometry(GeometrySource(element, false));
  }
}

// The scan and the stroking run as for a drawing context, but the graphics come out with no
// primitives.
RefCountedPtr<GraphicBuilder> NullContext::_CreateGraphicBuilder() {
  return RefCountedPtr<GraphicBuilder>(new NullGraphicBuilder());
}
