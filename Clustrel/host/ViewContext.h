// The host's view machinery as the library sees it: a viewport shows the
// elements of the project's scene; a view context attached to it visits them,
// model by model, and is handed a geometry source for every element the view
// would draw. The null context draws nothing: every graphic it builds is empty.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Clustrel/host/KynDb.h"

class KynViewport {
 public:
  virtual ~KynViewport() = default;
  KynViewport(KynViewport const&) = delete;
  KynViewport& operator=(KynViewport const&) = delete;

  // Whether the viewport takes part in the view now (its window shows a view).
  bool IsActive() const;
  // The project whose elements it shows: the open project, null when none.
  KynDb* GetDb() const;

 protected:
  // Viewports are the host's: it makes them and switches them on and off.
  KynViewport() = default;

  bool m_active = false;
};

// How finely curves are stroked: the largest angle one segment may span (radians)
// and the largest distance between the curve and a segment; 0 means no limit.
struct StrokeTolerance {
  double angle = 0;
  double distance = 0;
};

// What a context draws into; the host's drawing, declared with its view machinery.
class Graphic;
class GraphicBuilder;

// What the view hands the context for one visited element.
class GeometrySource {
 public:
  GeometrySource(KynElementCPtr element, bool undisplayed) : m_element(std::move(element)), m_undisplayed(undisplayed) {}
  KynElementCPtr const& GetElement() const { return m_element; }
  // The element is in the scene but hidden from the view.
  bool IsUndisplayed() const { return m_undisplayed; }

 private:
  KynElementCPtr m_element;
  bool m_undisplayed;
};

// One node of a model's range tree. The reference host's elements carry no
// extents, so a model's tree is one node that holds all its scene elements.
struct RangeTreeEntry {
  KynElementId elementId = 0;
  bool undisplayed = false;
};
struct RangeTreeNode {
  KynElementId modelId = 0;
  std::vector<RangeTreeEntry> entries;   // ascending element ids
};

class NonCopyableClass {
 protected:
  NonCopyableClass() = default;
  ~NonCopyableClass() = default;

 public:
  NonCopyableClass(NonCopyableClass const&) = delete;
  NonCopyableClass& operator=(NonCopyableClass const&) = delete;
};

// A scan that may be stopped part way: by the context itself or by the user.
class CheckStop {
 public:
  virtual ~CheckStop() = default;
  bool WasAborted() const { return m_aborted; }
  void SetAborted() { m_aborted = true; }
  void ClearAborted() { m_aborted = false; }

 protected:
  // Asked now and then during a scan; true stops it.
  virtual bool _CheckStop() { return m_aborted; }

 private:
  bool m_aborted = false;
};

// Which range-tree nodes a scan enters; with no sub-rectangle, every node.
class ScanCriteria {
 public:
  virtual ~ScanCriteria() = default;

 protected:
  virtual bool _CheckRangeTreeNode(RangeTreeNode const&) { return true; }
};

enum class DrawPurpose : int { NotSpecified = 0, Update = 1, Pick = 2, Collect = 3 };

class ViewContext : public ScanCriteria, public NonCopyableClass, public CheckStop {
 public:
  ViewContext() = default;
  ~ViewContext() override = default;

  // Binds the context to the viewport and to the project it shows; false (and
  // nothing bound) when it shows none.
  bool Attach(KynViewport& viewport, DrawPurpose purpose);
  void Detach();
  KynViewport* GetViewport() const { return m_viewport; }
  DrawPurpose GetDrawPurpose() const { return m_purpose; }

  // Visits every element of the attached viewport's scene. False when nothing
  // is attached or the scan was stopped before its end.
  bool VisitAllViewElements();

 protected:
  KynDb* GetDb() const { return m_db; }

  // The scan, outermost first.
  virtual bool _VisitAllModelElements();
  virtual bool _VisitKynModel(KynModel const& model);
  virtual bool _ScanKynModel(KynModel const& model);
  virtual bool _VisitRangeTreeEntry(RangeTreeEntry const& entry);
  virtual void _OnRangeElementFound(KynElementCPtr const& element, bool undisplayed);
  virtual void _VisitElement(KynElementCPtr const& element, bool undisplayed);
  // The geometry of one visited element. The default draws it unless it is
  // undisplayed. A non-zero answer stops the scan.
  virtual int _VisitGeometrySource(GeometrySource const& source);
  virtual void _OutputGeometry(GeometrySource const& source);
  virtual void _OutputDecorations();

  // Drawing.
  virtual RefCountedPtr<GraphicBuilder> _CreateGraphicBuilder() = 0;
  virtual void _AddGraphic(Graphic const& graphic) = 0;

  // Configuration.
  // Visit an element's owned children of the scene again along with it (an
  // assembly is drawn with its parts).
  virtual bool _WantsChildElements() const { return false; }
  // Draw the viewport's decorations (the selection highlight) after the elements.
  virtual bool _WantsDecorations() const { return true; }
  // Entries between two _CheckStop polls; 0 never polls.
  virtual uint32_t _GetCheckStopInterval() const { return 64; }
  virtual StrokeTolerance _GetStrokeTolerance() const { return StrokeTolerance{0.1, 0.001}; }

 private:
  void VisitSceneChildren(KynElement const& element, size_t depth);

  KynViewport* m_viewport = nullptr;
  KynDb* m_db = nullptr;
  DrawPurpose m_purpose = DrawPurpose::NotSpecified;
  std::map<KynElementId, bool> m_scene;            // of the visit under way
  std::map<KynElementId, RangeTreeNode> m_ranges;  // model id -> its node
  uint32_t m_sincePoll = 0;
};

// A context that draws nothing: its builders are null builders.
class NullContext : public ViewContext {
 protected:
  RefCountedPtr<GraphicBuilder> _CreateGraphicBuilder() override;
  void _AddGraphic(Graphic const&) override {}
};
