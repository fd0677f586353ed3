// The geometry of a generated model: the representation contexts, placements
// and every element's 'Body' representation, an IfcExtrudedAreaSolid over its
// profile. Solids (with their profiles) are written once per shape and shared
// by every element of that shape; doors and windows go through one
// IfcRepresentationMap per shape and an IfcMappedItem of their own. A wall
// with an opening is the solids around it: two piers, and the parts below and
// above the opening where it leaves any. Every solid is drawn in its
// material's colour (an IfcStyledItem with the material's IfcSurfaceStyle).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Host/SampleIfc/SampleIfcLayout.h"
#include "Host/SampleIfc/SampleIfcProperties.h"
#include "Host/SampleIfc/StepWriter.h"

class SampleIfcGeometry {
 public:
  explicit SampleIfcGeometry(StepWriter& out) : m_out(out) {}

  // The model context (3D, with its world coordinate system and true north)
  // and its 'Body' subcontext; call once, before anything else here.
  void WriteContexts();
  uint64_t ModelContext() const { return m_modelContext; }

  // An IfcLocalPlacement relative to another one (0: absolute) at origin, its
  // axes given by axis (local Z) and refDirection (local X); the default axes
  // are left unset.
  uint64_t Placement(uint64_t relativeTo, SampleVector const& origin, SampleVector const& axis = {0, 0, 1},
                     SampleVector const& refDirection = {1, 0, 0});

  // A new IfcProductDefinitionShape holding the shape's 'Body' representation,
  // its solids in the material's colour (none for a material without a name).
  uint64_t ProductShape(SampleShape const& shape, SampleMaterial const& material);

 private:
  uint64_t Direction(SampleVector const& direction);
  // The shape's solid in a style (0: none), extruded from position (in the element's coordinates).
  uint64_t Solid(SampleShape const& shape, uint64_t style, SampleVector const& position = {0, 0, 0});
  std::vector<uint64_t> SolidsAround(SampleShape const& wall, uint64_t style);
  uint64_t SurfaceStyle(SampleMaterial const& material);
  // The shape's profile, written once per kind and dimensions.
  uint64_t Profile(SampleShape const& shape);
  uint64_t NewProfile(SampleShape const& shape);
  uint64_t RepresentationMap(SampleShape const& shape, uint64_t style);
  uint64_t BodyRepresentation(char const* type, std::vector<uint64_t> const& items);

  StepWriter& m_out;
  uint64_t m_modelContext = 0, m_bodyContext = 0;
  uint64_t m_origin = 0;           // IfcAxis2Placement3D at the origin, default axes
  uint64_t m_profileOrigin = 0;    // IfcAxis2Placement2D at the origin
  uint64_t m_identity = 0;         // the transformation of every mapped item
  std::map<SampleVector, uint64_t> m_directions;
  std::map<std::array<double, 5>, uint64_t> m_profiles;
  std::map<std::tuple<std::array<double, 10>, SampleVector, uint64_t>, uint64_t> m_solids;   // (shape, position, style)
  std::map<std::pair<std::array<double, 10>, uint64_t>, uint64_t> m_maps;                    // (shape, style)
  std::map<std::string, uint64_t> m_styles;                                                  // by material name
};
