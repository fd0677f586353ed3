// The building of a generated model, decided on its options alone: a grid of
// bays (baysX x baysY) on every storey, with a floor slab, columns at the grid
// nodes, beams along the grid lines, external walls with windows (and on the
// ground floor one external door), a partition wall with a door, a duct and a
// pipe in every bay, and a stair of two flights and a landing in the first bay.
// The top storey also carries the roof slabs and a steel truss on every grid
// line across the roof. Storeys are laid out one at a time through a visitor,
// so a large building is never held in memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

struct SampleIfcOptions {
  int storeys = 3;
  int baysX = 4;
  int baysY = 3;
  uint64_t seed = 1;
};

// What an element is for the generator; the IFC class, its predefined type
// and its property sets follow from it.
enum class SampleKind {
  FloorSlab,
  BaseSlab,
  RoofSlab,
  Column,
  Beam,
  ExternalWall,
  Partition,
  Window,
  ExternalDoor,
  InternalDoor,
  Duct,
  Pipe,
  Stair,          // aggregates its flights and landing
  StairFlight,
  Landing,
  Truss,          // aggregates its chords, posts and braces
  BottomChord,    // an IfcBeam of the truss
  TopChord,
  TrussPost,
  TrussBrace,
};

enum class SampleProfile { Rectangle, Circle, IShape, RectangleHollow, CircleHollow, Steps };

// A hole through a rectangular wall for its door or window: centred on the
// wall's length, from bottom up by height (local Z).
struct SampleOpening {
  double width = 0, bottom = 0, height = 0;
};

// An extruded shape in the element's own coordinates: the profile lies in the
// local XY plane, centred on the origin (Steps: starting at it), and is
// extruded along local Z by depth. Doors and windows are drawn from one shared
// representation map per shape; a wall with an opening is drawn as the solids
// around it, so viewers show the door or window without cutting anything.
struct SampleShape {
  SampleProfile profile = SampleProfile::Rectangle;
  // Rectangle: x, y. Circle: radius in x. IShape: width x, depth y, web z, flange w.
  // RectangleHollow: x, y, wall z. CircleHollow: radius x, wall z.
  // Steps: tread x, riser y, count z, thickness w.
  double x = 0, y = 0, z = 0, w = 0;
  double depth = 0;
  bool mapped = false;
  SampleOpening opening;   // width 0: none

  // Area of the profile, for the quantity sets.
  double Area() const;
  auto Key() const {
    return std::array<double, 10>{double(profile), x, y, z, w, depth, mapped ? 1.0 : 0.0,
                                  opening.width, opening.bottom, opening.height};
  }
};

using SampleVector = std::array<double, 3>;

struct SampleElement {
  SampleKind kind = SampleKind::Column;
  std::string name;         // "Column B2 L0": kind, grid position, storey
  std::string tag;          // unique in the building: "C-0-1-1"
  // Placement relative to the storey: origin, local Z (axis) and local X (refDirection).
  SampleVector origin{0, 0, 0};
  SampleVector axis{0, 0, 1};
  SampleVector refDirection{1, 0, 0};
  SampleShape shape;        // depth 0: no shape of its own (the assemblies)
  int gridX = 0, gridY = 0;   // the bay or node it belongs to
  bool isExternal = false;
  // The element of this storey's sequence that aggregates this one, -1 for none.
  int partOf = -1;
};

struct SampleStorey {
  int index = 0;
  std::string name;         // "Level 0"
  double elevation = 0;
};

class SampleIfcLayout {
 public:
  static constexpr double BayX = 6.0, BayY = 7.2, StoreyHeight = 3.5, SlabThickness = 0.25;

  explicit SampleIfcLayout(SampleIfcOptions const& options) : m_options(options) {}

  SampleStorey Storey(int index) const;

  // Calls visit for every element of the storey, assemblies before their
  // parts; the index passed counts the storey's elements from 0.
  void ForEachElement(int storey, std::function<void(int index, SampleElement const&)> const& visit) const;

  // Elements of the whole building, worked out without laying it out.
  static uint64_t ElementCount(SampleIfcOptions const& options);

 private:
  SampleIfcOptions m_options;
};
