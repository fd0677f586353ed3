// Property values of the generated elements.
#include "Host/SampleIfc/SampleIfcProperties.h"

#include <algorithm>
#include <cmath>

namespace {

using K = SampleKind;

// A value of the seed, the element's tag (unique in the building) and a salt,
// the same on every run and every machine: FNV-1a, then a mix.
uint64_t Pick(SampleIfcOptions const& options, int storey, SampleElement const& element, uint64_t salt) {
  // Salt and storey go into separate high bits, so different salts give one element independent
  // choices. Just the low 8 bits of the salt survive the shift.
  uint64_t x = 0xcbf29ce484222325ULL ^ options.seed ^ (salt << 56) ^ (uint64_t(storey) << 32);
  // The cast to uint8_t keeps the result independent of whether char is signed; the multiplication
  // wraps modulo 2^64 by definition.
  for (char c : element.tag) x = (x ^ uint8_t(c)) * 0x100000001b3ULL;
  // Brings high bits down into the low ones, which matter here because callers take small
  // remainders of the result.
  x ^= x >> 31;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 29;
  return x;
}

template <size_t N>
std::string OneOf(char const* const (&choices)[N], uint64_t pick) {
  // N is deduced from the array, so a choice can be added to a list without touching the index.
  return choices[pick % N];
}

// Takes a std::string so that the variant holds text; a bare char const* could be converted to
// bool under older variant rules. The type is kept as a pointer in all these helpers, so it should
// be a string literal.
SampleProperty Label(char const* name, std::string text) { return {name, "IFCLABEL", std::move(text)}; }
SampleProperty Flag(char const* name, bool value) { return {name, "IFCBOOLEAN", value}; }
SampleProperty Measure(char const* name, char const* type, double value) { return {name, type, value}; }
SampleProperty Count(char const* name, int64_t value) { return {name, "IFCCOUNTMEASURE", value}; }
// The three quantity helpers store a double, and the writer reads quantities with
// std::get<double>, which throws for any other alternative.
SampleProperty Length(char const* name, double value) { return {name, "IFCQUANTITYLENGTH", value}; }
SampleProperty Area(char const* name, double value) { return {name, "IFCQUANTITYAREA", value}; }
SampleProperty Volume(char const* name, double value) { return {name, "IFCQUANTITYVOLUME", value}; }

bool IsWall(K kind) { return kind == K::ExternalWall || kind == K::Partition; }
// Includes the landing, which the writer also exports as an IfcSlab. These groupings have to agree
// with ClassOf there, or an element would carry the sets of another class.
bool IsSlab(K kind) { return kind == K::FloorSlab || kind == K::BaseSlab || kind == K::RoofSlab || kind == K::Landing; }
bool IsDoor(K kind) { return kind == K::ExternalDoor || kind == K::InternalDoor; }
bool IsMember(K kind) { return kind == K::TopChord || kind == K::TrussPost || kind == K::TrussBrace; }
// The bottom chord counts as a beam, the other truss parts as members.
bool IsBeam(K kind) { return kind == K::Beam || kind == K::BottomChord; }

// Zone by quarter of the plan, phase by group of three storeys, status further along lower down.
SamplePropertySet Planning(SampleElement const& e, int storey, SampleIfcOptions const& o) {
  char const* const zones[] = {"Zone A", "Zone B", "Zone C", "Zone D"};
  // Doubling the index avoids halving an odd number of bays. With 4 x 3 bays, position (2, 2)
  // gives 4 >= 4 and 4 >= 3, so quarter 3, Zone D; position (1, 1) gives 0, Zone A.
  int const quarter = (2 * e.gridX >= o.baysX ? 1 : 0) + (2 * e.gridY >= o.baysY ? 2 : 0);
  char const* const statuses[] = {"Installed", "Delivered", "Ordered", "Planned"};
  // A random 0 to 2 plus 0 to 3 for the height, so up to 5, which is why the index is capped at 3
  // below. Of three storeys the lowest gets Installed to Ordered, the highest Ordered or Planned.
  // The max keeps the division from a zero divisor.
  int const progress = int(Pick(o, storey, e, 1) % 3) + storey * 4 / std::max(1, o.storeys);
  return {"Clx_Planning",
          false,
          {Label("Zone", zones[quarter]), Label("Phase", "Phase " + std::to_string(storey / 3 + 1)),
           Label("Status", statuses[std::min(progress, 3)])}};
}

// Chooses the set by kind and derives the varying values from one pick, so an element gets the
// same values on each call. An empty name in the result means the kind has no common set.
SamplePropertySet Common(SampleElement const& e, int storey, SampleIfcOptions const& o) {
  uint64_t const pick = Pick(o, storey, e, 2);
  K const kind = e.kind;
  if (IsWall(kind)) {
    bool const external = kind == K::ExternalWall;
    char const* const externalRatings[] = {"REI 90", "REI 120"};
    char const* const partitionRatings[] = {"EI 30", "EI 60", "EI 90"};
    // External walls are load bearing; a partition is when pick % 4 is 0. Its fire rating uses the
    // bits from 8 upwards so that it does not simply follow that choice.
    return {"Pset_WallCommon",
            false,
            {Flag("IsExternal", external), Flag("LoadBearing", external || pick % 4 == 0),
             Label("FireRating", external ? OneOf(externalRatings, pick) : OneOf(partitionRatings, pick >> 8)),
             Measure("ThermalTransmittance", "IFCTHERMALTRANSMITTANCEMEASURE", external ? 0.24 : 1.2)}};
  }
  if (IsSlab(kind)) {
    char const* const ratings[] = {"REI 60", "REI 90"};
    return {"Pset_SlabCommon",
            false,
            {Flag("IsExternal", e.isExternal), Flag("LoadBearing", true), Label("FireRating", OneOf(ratings, pick))}};
  }
  if (kind == K::Column) {
    char const* const ratings[] = {"R 90", "R 120"};
    return {"Pset_ColumnCommon",
            false,
            {Flag("IsExternal", e.isExternal), Flag("LoadBearing", true), Label("FireRating", OneOf(ratings, pick))}};
  }
  if (IsBeam(kind)) {
    char const* const ratings[] = {"R 30", "R 60", "R 90"};
    // The span is the extruded length: 5.6 for a beam along X, and the full depth of the building
    // for a bottom chord.
    return {"Pset_BeamCommon",
            false,
            {Flag("IsExternal", e.isExternal), Flag("LoadBearing", true), Label("FireRating", OneOf(ratings, pick)),
             Measure("Span", "IFCPOSITIVELENGTHMEASURE", e.shape.depth)}};
  }
  if (IsMember(kind)) {
    // Top chords and braces are load bearing; for posts it depends on the lowest bit of the pick.
    return {"Pset_MemberCommon",
            false,
            {Flag("IsExternal", true), Flag("LoadBearing", kind != K::TrussPost || pick % 2 == 0),
             Label("FireRating", "R 30")}};
  }
  if (kind == K::Window) {
    return {"Pset_WindowCommon",
            false,
            {Flag("IsExternal", true), Measure("ThermalTransmittance", "IFCTHERMALTRANSMITTANCEMEASURE", 1.1),
             Measure("GlazingAreaFraction", "IFCPOSITIVERATIOMEASURE", 0.8)}};
  }
  if (IsDoor(kind)) {
    bool const external = kind == K::ExternalDoor;
    char const* const ratings[] = {"EI2 30-C", "EI2 60-C", "none"};
    return {"Pset_DoorCommon",
            false,
            {Flag("IsExternal", external), Label("FireRating", external ? "none" : OneOf(ratings, pick)),
             Flag("HandicapAccessible", external || pick % 3 != 0), Flag("FireExit", external)}};
  }
  if (kind == K::Duct)
    return {"Pset_DuctSegmentTypeCommon", false, {Label("Reference", "Duct 400x300"), Label("Shape", "Rectangular")}};
  // The diameter comes from the shape, 2 x 0.05 = 0.1, while the reference text is fixed and has
  // to be kept in step with the radius by hand.
  if (kind == K::Pipe)
    return {"Pset_PipeSegmentTypeCommon",
            false,
            {Label("Reference", "DN100"), Measure("NominalDiameter", "IFCPOSITIVELENGTHMEASURE", 2 * e.shape.x)}};
  // 20 is two flights of ten risers. These counts and the flight's sizes below repeat the layout's
  // constants, so a change of storey height, risers or tread has to be made here as well.
  if (kind == K::Stair)
    return {"Pset_StairCommon", false, {Flag("IsExternal", false), Count("NumberOfRiser", 20), Label("FireRating", "R 60")}};
  if (kind == K::StairFlight)
    return {"Pset_StairFlightCommon",
            false,
            {Count("NumberOfRiser", 10), Count("NumberOfTreads", 9), Measure("RiserHeight", "IFCPOSITIVELENGTHMEASURE", 0.175),
             Measure("TreadLength", "IFCPOSITIVELENGTHMEASURE", 0.28)}};
  // Reached by Truss; SetsOf recognises the empty name and leaves the set out.
  return {};
}

// Base quantities from the extruded shape: its length (depth), section and volume.
SamplePropertySet Quantities(SampleElement const& e) {
  SampleShape const& s = e.shape;
  double const area = s.Area(), volume = area * s.depth;
  K const kind = e.kind;
  if (IsWall(kind)) {
    // An external wall along X with a window: 5.6 x 3.25 = 18.2, less 1.4 x 1.5 = 2.1, leaves
    // 16.1, and times 0.3 a net volume of 4.83. Without an opening the width is 0 and nothing is
    // subtracted.
    double const side = s.x * s.depth, netSide = side - s.opening.width * s.opening.height;
    return {"Qto_WallBaseQuantities",
            true,
            {Length("Length", s.x), Length("Width", s.y), Length("Height", s.depth), Area("GrossSideArea", side),
             Area("NetSideArea", netSide), Volume("GrossVolume", volume), Volume("NetVolume", netSide * s.y)}};
  }
  if (IsSlab(kind))
    return {"Qto_SlabBaseQuantities", true, {Length("Depth", s.depth), Area("GrossArea", area), Volume("GrossVolume", volume)}};
  if (kind == K::Window || IsDoor(kind))
    return {kind == K::Window ? "Qto_WindowBaseQuantities" : "Qto_DoorBaseQuantities",
            true,
            {Length("Width", s.x), Length("Height", s.depth), Area("Area", s.x * s.depth)}};
  if (kind == K::Duct || kind == K::Pipe)
    return {kind == K::Duct ? "Qto_DuctSegmentBaseQuantities" : "Qto_PipeSegmentBaseQuantities",
            true,
            {Length("Length", s.depth), Area("GrossCrossSectionArea", area)}};
  // Length is the horizontal run, treads times their depth: 0.28 x 10 = 2.8; depth is the flight's
  // width here.
  if (kind == K::StairFlight)
    return {"Qto_StairFlightBaseQuantities", true, {Length("Length", s.x * s.z), Volume("GrossVolume", volume)}};
  // What remains at this point is columns, beams and truss members.
  char const* const name = kind == K::Column ? "Qto_ColumnBaseQuantities"
                           : IsBeam(kind)    ? "Qto_BeamBaseQuantities"
                                             : "Qto_MemberBaseQuantities";
  return {name, true, {Length("Length", s.depth), Area("CrossSectionArea", area), Volume("GrossVolume", volume)}};
}

}  // namespace

// Joins name, types and values in the order of the properties, for example
// Pset_ColumnCommon|IsExternal=IFCBOOLEAN1|LoadBearing=IFCBOOLEAN1|FireRating=IFCLABELR 90. The
// type is part of it so that a flag and a count of 1 differ.
std::string SamplePropertySet::Key() const {
  std::string key = name;
  for (SampleProperty const& property : properties) {
    key += '|';
    key += property.name;
    key += '=';
    key += property.type;
    std::visit([&key](auto const& value) {
      using T = std::decay_t<decltype(value)>;
      // std::to_string writes doubles with six decimals, which is the precision at which two sets
      // count as the same; a bool becomes 0 or 1.
      if constexpr (std::is_same_v<T, std::string>) key += value;
      else key += std::to_string(value);
    }, property.value);
  }
  return key;
}

namespace SampleIfcProperties {

// The planning set is added whatever the kind, so the result has at least one entry; a truss has
// just that one.
std::vector<SamplePropertySet> SetsOf(SampleElement const& element, int storey, SampleIfcOptions const& options) {
  std::vector<SamplePropertySet> sets;
  SamplePropertySet common = Common(element, storey, options);
  // Tested before the move, since the name may not be relied on afterwards.
  if (!common.name.empty()) sets.push_back(std::move(common));
  sets.push_back(Planning(element, storey, options));
  // Depth 0 marks an assembly, which has no section or volume to measure.
  if (element.shape.depth > 0) sets.push_back(Quantities(element));
  return sets;
}

// The writer groups elements by the material's name, so kinds that return the same name share one
// material entity and one relation per storey.
SampleMaterial MaterialOf(SampleKind kind) {
  switch (kind) {
    case K::FloorSlab:
    case K::BaseSlab:
    case K::RoofSlab:
    case K::Landing:
    case K::Column:
    case K::StairFlight: return {"Concrete C30/37", 0.72, 0.72, 0.70, 0};
    case K::Beam:
    case K::BottomChord:
    case K::TopChord:
    case K::TrussPost:
    case K::TrussBrace: return {"Steel S355", 0.35, 0.42, 0.50, 0};
    case K::ExternalWall: return {"Brick masonry", 0.68, 0.33, 0.24, 0};
    case K::Partition: return {"Plasterboard on steel studs", 0.93, 0.92, 0.88, 0};
    // The one material with transparency, so that the window's solid can be seen through.
    case K::Window: return {"Aluminium and glass", 0.55, 0.75, 0.90, 0.5};
    case K::ExternalDoor:
    case K::InternalDoor: return {"Timber", 0.60, 0.42, 0.24, 0};
    case K::Duct: return {"Galvanised steel", 0.80, 0.82, 0.85, 0};
    case K::Pipe: return {"Copper", 0.80, 0.48, 0.25, 0};
    // The assemblies get an empty name, which the writer takes as no material.
    case K::Stair:
    case K::Truss: return {};
  }
  // For values outside the enumeration. The switch has no default, so a compiler can warn when a
  // new kind is left out.
  return {};
}

}  // namespace SampleIfcProperties
