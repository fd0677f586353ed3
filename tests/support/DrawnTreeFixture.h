// A reference project whose trees a presentation engine draws, with helpers
// that build the expected trees: instance and grouping nodes, lists of them,
// and new parts with a design aspect to draw.
#pragma once

#include <vector>

#include "Clustrel/host/QoPresentation.h"
#include "support/ProjectFixture.h"

// The node a drawn tree holds for an instance of the project: its key, its
// UserLabel and the children given.
Json::Value InstanceNode(KynDb& db, KynElementId id, Json::Value children);

class DrawnTreeFixture : public ProjectFixture {
 protected:
  // The "nodes" of the whole tree engine draws for the id over the project.
  Json::Value DrawnNodes(RulesDrivenQoPresentationManager& engine, char const* rulesetId,
                         Json::Value const& settings);

  // Expected nodes: an instance (labelled with its UserLabel) or a property grouping.
  Json::Value Inst(KynElementId id, Json::Value children = Json::Value(Json::arrayValue));
  static Json::Value Grouping(char const* property, Json::Value value, Json::Value children);
  static Json::Value List(std::vector<Json::Value> nodes);
  // The instances as a list of leaves, in the order given.
  Json::Value Leaves(std::vector<KynElementId> const& ids);

  // A construction part with one "ConstructionPartInfo" aspect, saved.
  KynElementId AddPart(char const* label, Json::Value const& aspect);
};
