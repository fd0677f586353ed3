// Writing contexts, placements, profiles and extruded solids.
#include "Host/SampleIfc/SampleIfcGeometry.h"


// Writes the shapes of an IFC model as STEP instances through m_out, passing on instance ids for
// later instances to refer to. WriteContexts comes first, since the other methods use the shared
// ids it stores. ProductShape leads from a shape and a material through style, profile and solid
// to a representation, by way of a map for mapped shapes or of several solids around an opening.
// Directions, profiles, solids, styles and maps are remembered by value, so equal input gets the
// same id back. Whatever an instance refers to is finished before that instance begins, so one
// instance is open at a time.
void SampleIfcGeometry::WriteContexts() {
  uint64_t const point = m_out.RealsInstance("IFCCARTESIANPOINT", std::array{0.0, 0.0, 0.0});
  m_origin = m_out.Begin("IFCAXIS2PLACEMENT3D");
  m_out.Ref(point).Unset().Unset();
  m_out.End();
  uint64_t const point2d = m_out.RealsInstance("IFCCARTESIANPOINT", std::array{0.0, 0.0});
  m_profileOrigin = m_out.Begin("IFCAXIS2PLACEMENT2D");
  m_out.Ref(point2d).Unset();
  m_out.End();
  uint64_t const north = m_out.RealsInstance("IFCDIRECTION", std::array{0.0, 1.0});

  m_modelContext = m_out.Begin("IFCGEOMETRICREPRESENTATIONCONTEXT");
  m_out.Unset().Text("Model").Integer(3).Real(1e-5).Ref(m_origin).Ref(north);
  m_out.End();
  m_bodyContext = m_out.Begin("IFCGEOMETRICREPRESENTATIONSUBCONTEXT");
  // The four derived attributes (dimension, precision, world coordinate system and true north) are
  // those of the parent context, so they are not given again.
  m_out.Text("Body").Text("Model").Derived().Derived().Derived().Derived().Ref(m_modelContext).Unset().Enum("MODEL_VIEW").Unset();
  m_out.End();
  m_identity = m_out.Begin("IFCCARTESIANTRANSFORMATIONOPERATOR3D");
  // Unset axes, the origin and a scale of 1 move nothing, so one operator can serve every mapped
  // item.
  m_out.Unset().Unset().Ref(point).Real(1.0).Unset();
  m_out.End();
}

uint64_t SampleIfcGeometry::Direction(SampleVector const& direction) {
  auto const known = m_directions.find(direction);
  if (known != m_directions.end()) return known->second;
  uint64_t const id = m_out.RealsInstance("IFCDIRECTION", direction);
  m_directions.emplace(direction, id);
  return id;
}

uint64_t SampleIfcGeometry::Placement(uint64_t relativeTo, SampleVector const& origin, SampleVector const& axis,
                                      SampleVector const& refDirection) {
  // The axes are compared exactly, and both are written or both left unset, because
  // IfcAxis2Placement3D does not allow just one of them.
  bool const defaultAxes = axis == SampleVector{0, 0, 1} && refDirection == SampleVector{1, 0, 0};
  uint64_t axisId = 0, refId = 0;
  if (!defaultAxes) {
    axisId = Direction(axis);
    refId = Direction(refDirection);
  }
  uint64_t const point = m_out.RealsInstance("IFCCARTESIANPOINT", origin);
  uint64_t const frame = m_out.Begin("IFCAXIS2PLACEMENT3D");
  m_out.Ref(point);
  if (defaultAxes) m_out.Unset().Unset();
  else m_out.Ref(axisId).Ref(refId);
  m_out.End();
  uint64_t const placement = m_out.Begin("IFCLOCALPLACEMENT");
  if (relativeTo) m_out.Ref(relativeTo);
  else m_out.Unset();
  m_out.Ref(frame);
  m_out.End();
  return placement;
}

uint64_t SampleIfcGeometry::Profile(SampleShape const& s) {
  // Depth and opening are left out because NewProfile does not read them: two columns of equal
  // section but different height share a profile. The kind is part of the key, since the same
  // numbers mean something else for another kind.
  std::array<double, 5> const key{double(s.profile), s.x, s.y, s.z, s.w};
  auto const known = m_profiles.find(key);
  if (known != m_profiles.end()) return known->second;
  uint64_t const profile = NewProfile(s);
  m_profiles.emplace(key, profile);
  return profile;
}

uint64_t SampleIfcGeometry::NewProfile(SampleShape const& s) {
  if (s.profile == SampleProfile::Steps) {
    // The nosings of z steps of tread x and riser y, and an underside of thickness w parallel to the pitch.
    int const steps = int(s.z);
    // With z = 2, x = 3, y = 2 and w = 1 the outline is (0,0), (0,2), (3,2), (3,4), (6,4), (6,3),
    // (0,-1) and back to the start. The underside rises 4 over 6, the same pitch as the steps.
    std::vector<uint64_t> points;
    auto point = [&](double x, double y) { points.push_back(m_out.RealsInstance("IFCCARTESIANPOINT", std::array{x, y})); };
    point(0, 0);
    for (int k = 0; k < steps; ++k) {
      point(k * s.x, (k + 1) * s.y);
      point((k + 1) * s.x, (k + 1) * s.y);
    }
    point(steps * s.x, steps * s.y - s.w);
    point(0, -s.w);
    points.push_back(points.front());   // a closed polyline ends where it starts
    uint64_t const line = m_out.Begin("IFCPOLYLINE");
    m_out.Refs(points);
    m_out.End();
    uint64_t const profile = m_out.Begin("IFCARBITRARYCLOSEDPROFILEDEF");
    m_out.Enum("AREA").Text("Steps").Ref(line);
    m_out.End();
    return profile;
  }
  // Indexed by the enum's value, so the names must stand in the order of SampleProfile. Steps has
  // returned above and needs no entry.
  static constexpr char const* Types[] = {"IFCRECTANGLEPROFILEDEF", "IFCCIRCLEPROFILEDEF", "IFCISHAPEPROFILEDEF",
                                          "IFCRECTANGLEHOLLOWPROFILEDEF", "IFCCIRCLEHOLLOWPROFILEDEF"};
  uint64_t const profile = m_out.Begin(Types[int(s.profile)]);
  m_out.Enum("AREA").Unset().Ref(m_profileOrigin);
  switch (s.profile) {
    case SampleProfile::Rectangle: m_out.Real(s.x).Real(s.y); break;
    case SampleProfile::Circle: m_out.Real(s.x); break;
    case SampleProfile::IShape: m_out.Real(s.x).Real(s.y).Real(s.z).Real(s.w).Unset().Unset().Unset(); break;
    case SampleProfile::RectangleHollow: m_out.Real(s.x).Real(s.y).Real(s.z).Unset().Unset(); break;
    case SampleProfile::CircleHollow: m_out.Real(s.x).Real(s.z); break;
    case SampleProfile::Steps: break;
  }
  m_out.End();
  return profile;
}

// Styles are told apart by name alone, so a second material of the same name gets the colour of
// the first. The 0 for a nameless material makes Solid leave out the styled item.
uint64_t SampleIfcGeometry::SurfaceStyle(SampleMaterial const& material) {
  if (material.name.empty()) return 0;
  auto const known = m_styles.find(material.name);
  if (known != m_styles.end()) return known->second;
  uint64_t const colour = m_out.Begin("IFCCOLOURRGB");
  m_out.Unset().Real(material.red).Real(material.green).Real(material.blue);
  m_out.End();
  uint64_t const shading = m_out.Begin("IFCSURFACESTYLESHADING");
  m_out.Ref(colour).Real(material.transparency);
  m_out.End();
  uint64_t const style = m_out.Begin("IFCSURFACESTYLE");
  m_out.Text(material.name).Enum("BOTH").OpenList().Ref(shading).Close();
  m_out.End();
  m_styles.emplace(material.name, style);
  return style;
}

uint64_t SampleIfcGeometry::Solid(SampleShape const& shape, uint64_t style, SampleVector const& position) {
  // Being mapped does not change the solid itself, so the flag is cleared for the key and both
  // uses of a shape share one solid.
  SampleShape plain = shape;
  plain.mapped = false;
  // The style belongs to the key because the styled item is attached to the solid: the same shape
  // in another colour needs a solid of its own.
  auto const key = std::make_tuple(plain.Key(), position, style);
  auto const known = m_solids.find(key);
  if (known != m_solids.end()) return known->second;
  uint64_t const profile = Profile(shape);
  uint64_t const up = Direction({0, 0, 1});
  uint64_t placement = m_origin;
  if (position != SampleVector{0, 0, 0}) {
    uint64_t const point = m_out.RealsInstance("IFCCARTESIANPOINT", position);
    placement = m_out.Begin("IFCAXIS2PLACEMENT3D");
    m_out.Ref(point).Unset().Unset();
    m_out.End();
  }
  uint64_t const solid = m_out.Begin("IFCEXTRUDEDAREASOLID");
  m_out.Ref(profile).Ref(placement).Ref(up).Real(shape.depth);
  m_out.End();
  if (style) {
    // The id is not kept, as the styled item points to the solid and nothing written here points
    // back.
    m_out.Begin("IFCSTYLEDITEM");
    m_out.Ref(solid).OpenList().Ref(style).Close().Unset();
    m_out.End();
  }
  m_solids.emplace(key, solid);
  return solid;
}

std::vector<uint64_t> SampleIfcGeometry::SolidsAround(SampleShape const& wall, uint64_t style) {
  SampleOpening const& hole = wall.opening;
  // The opening is centred along the wall and must be narrower than it, or the piers have no
  // length. For a wall of length 4 and depth 3 with an opening 1 wide, 2 high and at bottom 0,
  // pier is 1.5 and top is 2.
  double const pier = (wall.x - hole.width) / 2, top = hole.bottom + hole.height;
  auto piece = [&wall](double length, double depth) {
    SampleShape shape;
    shape.x = length;
    shape.y = wall.y;
    shape.depth = depth;
    return shape;
  };
  std::vector<uint64_t> solids;
  // Positions are the centres of the pieces along the wall: in that example 1.25, so the right
  // pier runs from 0.5 to 2.
  double const pierCentre = (hole.width + pier) / 2;
  solids.push_back(Solid(piece(pier, wall.depth), style, {-pierCentre, 0, 0}));
  solids.push_back(Solid(piece(pier, wall.depth), style, {pierCentre, 0, 0}));
  // A part without height is left out: the example has nothing below the opening, and a piece 1
  // high above it, starting at 2.
  if (hole.bottom > 0) solids.push_back(Solid(piece(hole.width, hole.bottom), style, {0, 0, 0}));
  if (top < wall.depth) solids.push_back(Solid(piece(hole.width, wall.depth - top), style, {0, 0, top}));
  return solids;
}

uint64_t SampleIfcGeometry::BodyRepresentation(char const* type, std::vector<uint64_t> const& items) {
  uint64_t const representation = m_out.Begin("IFCSHAPEREPRESENTATION");
  m_out.Ref(m_bodyContext).Text("Body").Text(type).Refs(items);
  m_out.End();
  return representation;
}

uint64_t SampleIfcGeometry::RepresentationMap(SampleShape const& shape, uint64_t style) {
  auto const key = std::make_pair(shape.Key(), style);
  auto const known = m_maps.find(key);
  if (known != m_maps.end()) return known->second;
  uint64_t const representation = BodyRepresentation("SweptSolid", {Solid(shape, style)});
  uint64_t const map = m_out.Begin("IFCREPRESENTATIONMAP");
  m_out.Ref(m_origin).Ref(representation);
  m_out.End();
  m_maps.emplace(key, map);
  return map;
}

uint64_t SampleIfcGeometry::ProductShape(SampleShape const& shape, SampleMaterial const& material) {
  uint64_t const style = SurfaceStyle(material);
  uint64_t representation = 0;
  // Mapped is tested first, so the split around an opening applies to unmapped shapes only.
  if (shape.mapped) {
    uint64_t const map = RepresentationMap(shape, style);
    // The map is shared by equal shapes of one style, while each product gets its own mapped item.
    uint64_t const item = m_out.Begin("IFCMAPPEDITEM");
    m_out.Ref(map).Ref(m_identity);
    m_out.End();
    representation = BodyRepresentation("MappedRepresentation", {item});
  } else if (shape.opening.width > 0) {
    representation = BodyRepresentation("SweptSolid", SolidsAround(shape, style));
  } else {
    representation = BodyRepresentation("SweptSolid", {Solid(shape, style)});
  }
  uint64_t const product = m_out.Begin("IFCPRODUCTDEFINITIONSHAPE");
  m_out.Unset().Unset().OpenList().Ref(representation).Close();
  m_out.End();
  return product;
}
