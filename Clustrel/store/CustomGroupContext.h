// The view context of "add visible elements": it draws nothing, and collects
// the construction elements whose geometry the group editing viewport would
// draw, so that they can be added to one group as one batch of members.
#pragma once

#include "Clustrel/host/Strathel.h"
#include "Clustrel/host/ViewContext.h"
#include "Clustrel/store/ClxManager.h"

class ClxManager::CustomGroupContext : public NullContext {
 public:
  // batch: the membership priority the collected elements are added with.
  CustomGroupContext(CustomGroup const& group, int batch);

  IdSet<KynElementId> const& Collected() const { return m_collected; }
  int Batch() const { return m_batch; }
  bool Failed() const { return m_failed; }
  void SetFailed() { m_failed = true; }

  // Adds the collected elements to the group as members of the batch, in
  // ascending ids, leaving out members already present and elements whose
  // parent was collected too (the parent stands for them). The first element
  // that cannot be added sets failed and ends the adding. Returns how many were
  // added; nothing is added once failed is set.
  size_t AddCollectedMembers();

 protected:
  // Keeps the id of each displayed construction element; never stops the visit.
  int _VisitGeometrySource(GeometrySource const& source) override;

  // Parts are visited with their assemblies too, the visit is never polled to
  // stop part way, and the viewport's decorations are no elements to collect.
  bool _WantsChildElements() const override { return true; }
  bool _WantsDecorations() const override { return false; }
  uint32_t _GetCheckStopInterval() const override { return 0; }
  StrokeTolerance _GetStrokeTolerance() const override;

 private:
  IdSet<KynElementId> m_collected;
  RefCountedCPtr<CustomGroup> m_group;
  int m_batch;
  bool m_failed = false;
};
