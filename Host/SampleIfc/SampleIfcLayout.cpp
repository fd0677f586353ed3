// Laying out the storeys of a generated building.
#include "Host/SampleIfc/SampleIfcLayout.h"

#include <cmath>

namespace {

// Lays out one storey at a time as a stream of SampleElement values handed to a visitor.
// ForEachElement makes a short-lived builder whose Run calls one method per group of elements;
// these fill an element through At and pass it to Emit, which completes its name and tag, calls
// the visitor and numbers it. That running number links parts to their stair or truss, so an
// assembly has to be emitted before its parts. ElementCount repeats the same quantities as
// arithmetic, so a change to what Run emits needs the same change there. Lengths are in metres,
// with z measured from the top of the storey's floor slab.
constexpr double Pi = 3.14159265358979323846;

constexpr double ColumnSize = 0.4;
constexpr double BeamDepth = 0.4;
constexpr double ExternalWallThickness = 0.3;
constexpr double PartitionThickness = 0.12;
constexpr double DuctWidth = 0.4, DuctHeight = 0.3;
constexpr double PipeRadius = 0.05;
constexpr double TrussHeight = 1.5;
constexpr int RisersPerFlight = 10;
constexpr double Tread = 0.28, FlightWidth = 1.2;

constexpr SampleVector Up{0, 0, 1};
constexpr SampleVector AlongX{1, 0, 0};
constexpr SampleVector AlongY{0, 1, 0};
constexpr SampleVector Minus(SampleVector v) { return {-v[0], -v[1], -v[2]}; }

// Grid lines: numbers along X from 1, letters along Y from A (Z, AA, AB, ...).
std::string GridLetters(int j) {
  // Works in base 26 without a zero digit, hence the minus one in both the remainder and the
  // division. For j = 26, n is 27: 26 % 26 gives A, n becomes 1 and gives another A, so the name
  // is AA; j = 25 stops after the single letter Z.
  std::string letters;
  for (int n = j + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return letters;
}

// Letter from j, number from i plus one: i = 1, j = 0 is A2.
std::string GridName(int i, int j) { return GridLetters(j) + std::to_string(i + 1); }

// Leaves the profile at its default, Rectangle, with no opening and not mapped; callers set those
// afterwards where needed.
SampleShape Rectangle(double x, double y, double depth) {
  SampleShape shape;
  shape.x = x;
  shape.y = y;
  shape.depth = depth;
  return shape;
}

// Builds the elements of one storey and hands each to the visitor as it is made.
class StoreyBuilder {
 public:
  // Keeps references to the options and the visitor, so both have to outlive the builder.
  // ForEachElement meets this by running the builder within a single expression.
  StoreyBuilder(SampleIfcOptions const& options, int storey,
                std::function<void(int, SampleElement const&)> const& visit)
      : m_o(options), m_storey(storey), m_visit(visit), m_level(" L" + std::to_string(storey)) {}

  // The order of these calls fixes the index of each element. With 4 x 3 bays the slabs take 0 to
  // 11, the columns 12 to 31 and the beams 32 to 62. The visitor runs synchronously inside these
  // loops.
  void Run() {
    // Bay counts here; they hide the member functions X and Y, which turn a grid index into a
    // coordinate.
    int const X = m_o.baysX, Y = m_o.baysY;
    // In a building of one storey this is true for storey 0, which then gets both the base slabs
    // and the roof.
    bool const top = m_storey == m_o.storeys - 1;
    // The slab lies below z = 0 by its own thickness, so columns, walls and doors stand at 0 on
    // its upper face.
    for (int j = 0; j < Y; ++j)
      for (int i = 0; i < X; ++i) Slab(m_storey == 0 ? SampleKind::BaseSlab : SampleKind::FloorSlab, i, j, -Thickness());
    // Nodes run to X and Y inclusive, since a row of 4 bays has 5 columns.
    for (int j = 0; j <= Y; ++j)
      for (int i = 0; i <= X; ++i) Column(i, j);
    for (int j = 0; j <= Y; ++j)
      for (int i = 0; i < X; ++i) Beam(i, j, true);
    for (int i = 0; i <= X; ++i)
      for (int j = 0; j < Y; ++j) Beam(i, j, false);
    ExternalWalls();
    for (int j = 0; j < Y; ++j)
      for (int i = 0; i < X; ++i) Bay(i, j);
    Stair();
    if (!top) return;
    // The roof slab starts at 3.25 and ends at 3.5, the height at which the trusses stand.
    for (int j = 0; j < Y; ++j)
      for (int i = 0; i < X; ++i) Slab(SampleKind::RoofSlab, i, j, SampleIfcLayout::StoreyHeight - Thickness());
    for (int i = 0; i <= X; ++i) Truss(i);
  }

 private:
  static double Thickness() { return SampleIfcLayout::SlabThickness; }
  // From the floor's upper face to the underside of the slab above: 3.5 - 0.25 = 3.25.
  static double ClearHeight() { return SampleIfcLayout::StoreyHeight - SampleIfcLayout::SlabThickness; }
  static double X(int i) { return i * SampleIfcLayout::BayX; }
  static double Y(int j) { return j * SampleIfcLayout::BayY; }

  // Takes the element by value, so the level added to the name does not reach the caller's copy.
  // Returns the index the visitor was given, which Stair and Truss store in partOf of their parts.
  int Emit(SampleElement element, char const* tagPrefix) {
    element.name += m_level;
    // Prefix, storey and grid position, then the suffix if one is set. The two beams starting at
    // node (1, 1) of storey 0 differ just by it: B-0-1-1-X and B-0-1-1-Y. Property values are
    // picked from the tag, so changing its format changes them too.
    element.tag = std::string(tagPrefix) + "-" + std::to_string(m_storey) + "-" + std::to_string(element.gridX) + "-" +
                  std::to_string(element.gridY) + (m_tagSuffix.empty() ? "" : "-" + m_tagSuffix);
    m_visit(m_next, element);
    return m_next++;
  }

  // Fills in what the kinds have in common; axis and refDirection keep their defaults, local Z up
  // and local X along the building's X.
  SampleElement At(SampleKind kind, std::string name, int i, int j, SampleVector origin) const {
    SampleElement element;
    element.kind = kind;
    element.name = std::move(name);
    element.gridX = i;
    element.gridY = j;
    element.origin = origin;
    // A test for grid nodes, which suits columns. The other callers overwrite it, because a bay or
    // beam with index 0 is not external for that reason alone.
    element.isExternal = i == 0 || j == 0 || i == m_o.baysX || j == m_o.baysY;
    return element;
  }

  // The rectangle is centred on its origin, so the origin is the middle of the bay, while z is the
  // underside and the shape rises from it.
  void Slab(SampleKind kind, int i, int j, double z) {
    SampleElement slab = At(kind, (kind == SampleKind::RoofSlab ? "Roof slab " : "Slab ") + GridName(i, j), i, j,
                            {X(i) + SampleIfcLayout::BayX / 2, Y(j) + SampleIfcLayout::BayY / 2, z});
    // Base and roof slabs count as external wherever they lie, floor slabs as internal even on the
    // outline.
    slab.isExternal = kind != SampleKind::FloorSlab;
    slab.shape = Rectangle(SampleIfcLayout::BayX, SampleIfcLayout::BayY, Thickness());
    Emit(slab, kind == SampleKind::RoofSlab ? "R" : "S");
  }

  void Column(int i, int j) {
    SampleElement column = At(SampleKind::Column, "Column " + GridName(i, j), i, j, {X(i), Y(j), 0});
    column.shape = Rectangle(ColumnSize, ColumnSize, ClearHeight());
    Emit(column, "C");
  }

  // A beam from column face to column face, its web upright, just under the slab above.
  void Beam(int i, int j, bool alongX) {
    // The profile is centred on the axis, so half the depth is taken off: the centre is at 3.05
    // and the beam fills 2.85 to 3.25.
    double const z = ClearHeight() - BeamDepth / 2;
    SampleElement beam = At(SampleKind::Beam, "Beam " + GridName(i, j) + (alongX ? " X" : " Y"), i, j,
                            alongX ? SampleVector{X(i) + ColumnSize / 2, Y(j), z} : SampleVector{X(i), Y(j) + ColumnSize / 2, z});
    // A beam is external when it lies on an outline grid line; one that merely ends at the outline
    // is not.
    beam.isExternal = alongX ? (j == 0 || j == m_o.baysY) : (i == 0 || i == m_o.baysX);
    beam.axis = alongX ? AlongX : AlongY;
    // Local Y is axis x refDirection, and it has to point up for the web to stand upright: X x Y =
    // Z and Y x -X = Z. With plain X for the second case the profile would be upside down.
    beam.refDirection = alongX ? AlongY : Minus(AlongX);
    beam.shape.profile = SampleProfile::IShape;
    beam.shape.x = 0.18;
    beam.shape.y = BeamDepth;
    beam.shape.z = 0.0086;
    beam.shape.w = 0.0135;
    // Half a column is left free at either end: 6.0 - 0.4 = 5.6 along X and 7.2 - 0.4 = 6.8 along
    // Y.
    beam.shape.depth = (alongX ? SampleIfcLayout::BayX : SampleIfcLayout::BayY) - ColumnSize;
    // Set just around Emit and cleared after it, because a suffix left behind would end up in the
    // tags of later elements.
    m_tagSuffix = alongX ? "X" : "Y";
    Emit(beam, "B");
    m_tagSuffix.clear();
  }

  // Walls on the outline between the columns, a window in each; the ground
  // floor's first wall on grid line A has the entrance door instead.
  void ExternalWalls() {
    struct Side {
      char const* name;
      bool alongX;
      int line;   // the grid line the side lies on
      int bays;
    };
    // The far sides lie on lines baysY and baysX, one past the last bay index, so their grid
    // positions differ from those of the near sides.
    Side const sides[] = {{"A", true, 0, m_o.baysX},
                          {"end", true, m_o.baysY, m_o.baysX},
                          {"1", false, 0, m_o.baysY},
                          {"end", false, m_o.baysX, m_o.baysY}};
    for (Side const& side : sides) {
      for (int n = 0; n < side.bays; ++n) {
        int const i = side.alongX ? n : side.line, j = side.alongX ? side.line : n;
        double const length = (side.alongX ? SampleIfcLayout::BayX : SampleIfcLayout::BayY) - ColumnSize;
        SampleVector const centre = side.alongX ? SampleVector{X(n) + SampleIfcLayout::BayX / 2, Y(side.line), 0}
                                                : SampleVector{X(side.line), Y(n) + SampleIfcLayout::BayY / 2, 0};
        // At a corner, walls of two sides share a grid position; for (0, 0) the suffix separates
        // EW-0-0-0-X from EW-0-0-0-Y.
        m_tagSuffix = side.alongX ? "X" : "Y";
        SampleElement wall = At(SampleKind::ExternalWall, "External wall " + GridName(i, j) + (side.alongX ? " X" : " Y"),
                                i, j, centre);
        wall.isExternal = true;
        wall.refDirection = side.alongX ? AlongX : AlongY;
        // Storey 0, line A, first bay: one opening in the whole building. The door replaces a
        // window there, so the number of elements stays the same.
        bool const entrance = m_storey == 0 && side.line == 0 && side.alongX && n == 0;
        // Copied after the position, direction and external flag are set but before the wall gets
        // its shape, so the filling shares the former and receives a shape of its own.
        SampleElement filling = wall;
        filling.kind = entrance ? SampleKind::ExternalDoor : SampleKind::Window;
        filling.name = (entrance ? "Entrance door " : "Window ") + GridName(i, j) + (side.alongX ? " X" : " Y");
        // A window's sill is at 0.9, so with a height of 1.5 it ends at 2.4, below the beam at
        // 2.85.
        filling.origin[2] = entrance ? 0.0 : 0.9;
        filling.shape = entrance ? Rectangle(1.0, 0.08, 2.2) : Rectangle(1.4, 0.1, 1.5);
        filling.shape.mapped = true;

        wall.shape = Rectangle(length, ExternalWallThickness, ClearHeight());
        // The opening is taken from the filling, so hole and window agree by construction. The
        // wall's origin is at z = 0, which makes the filling's z usable as the height within the
        // wall.
        wall.shape.opening = {filling.shape.x, filling.origin[2], filling.shape.depth};
        Emit(wall, "EW");
        Emit(filling, entrance ? "ED" : "WI");
        m_tagSuffix.clear();
      }
    }
  }

  // The partition with its door, the duct and the pipe of one bay.
  void Bay(int i, int j) {
    // Three quarters into the bay: 5.4 of 7.2.
    double const yPartition = Y(j) + 0.75 * SampleIfcLayout::BayY;
    SampleElement wall = At(SampleKind::Partition, "Partition " + GridName(i, j), i, j,
                            {X(i) + SampleIfcLayout::BayX / 2, yPartition, 0});
    // Has to come before the copy below, as the door takes its external flag from the wall.
    wall.isExternal = false;
    SampleElement door = wall;
    door.kind = SampleKind::InternalDoor;
    door.name = "Door " + GridName(i, j);
    door.shape = Rectangle(0.9, 0.05, 2.1);
    door.shape.mapped = true;

    wall.shape = Rectangle(SampleIfcLayout::BayX - ColumnSize, PartitionThickness, ClearHeight());
    wall.shape.opening = {door.shape.x, 0, door.shape.depth};
    Emit(wall, "PW");
    Emit(door, "D");

    // Centred at z = 2.6 and 0.3 high, the duct fills 2.45 to 2.75 and passes under the beams,
    // whose lower edge is at 2.85. It runs from column line to column line at a quarter of the
    // bay.
    SampleElement duct = At(SampleKind::Duct, "Duct " + GridName(i, j), i, j,
                            {X(i) + ColumnSize / 2, Y(j) + 0.25 * SampleIfcLayout::BayY, ClearHeight() - 0.65});
    duct.isExternal = false;
    duct.axis = AlongX;
    duct.refDirection = AlongY;
    duct.shape.profile = SampleProfile::RectangleHollow;
    duct.shape.x = DuctWidth;
    duct.shape.y = DuctHeight;
    duct.shape.z = 0.002;
    duct.shape.depth = SampleIfcLayout::BayX - ColumnSize;
    Emit(duct, "DU");

    // Centred at 2.3 with radius 0.05, its top at 2.35 stays below the duct's underside at 2.45
    // where the two cross.
    SampleElement pipe = At(SampleKind::Pipe, "Pipe " + GridName(i, j), i, j,
                            {X(i) + 0.25 * SampleIfcLayout::BayX, Y(j) + ColumnSize / 2, ClearHeight() - 0.95});
    pipe.isExternal = false;
    pipe.axis = AlongY;
    pipe.refDirection = Minus(AlongX);
    pipe.shape.profile = SampleProfile::CircleHollow;
    pipe.shape.x = PipeRadius;
    pipe.shape.z = 0.004;
    pipe.shape.depth = SampleIfcLayout::BayY - ColumnSize;
    Emit(pipe, "P");
  }

  // Two flights of steps and the landing between them, up to the next storey,
  // in the first bay: the first flight rises along X, the second comes back.
  void Stair() {
    // Ten risers climb half a storey, 1.75, so a riser is 0.175; ten treads of 0.28 give a run of
    // 2.8.
    double const half = SampleIfcLayout::StoreyHeight / 2, run = RisersPerFlight * Tread;
    SampleElement stair = At(SampleKind::Stair, "Stair", 0, 0, {0.5, 0.5, 0});
    stair.isExternal = false;
    // The stair has no shape, so its depth stays 0; its index is what ties the flights and the
    // landing to it.
    int const stairIndex = Emit(stair, "ST");

    SampleShape steps;
    steps.profile = SampleProfile::Steps;
    steps.x = Tread;
    steps.y = half / RisersPerFlight;
    steps.z = RisersPerFlight;
    steps.w = 0.18;
    steps.depth = FlightWidth;

    // Steps drawn in the local XY plane (X the run, Y up), extruded across the flight.
    SampleElement first = At(SampleKind::StairFlight, "Stair flight 1", 0, 0, {0.5, 0.5 + FlightWidth, 0});
    first.isExternal = false;
    first.axis = Minus(AlongY);
    first.refDirection = AlongX;
    first.shape = steps;
    first.partOf = stairIndex;
    m_tagSuffix = "1";
    Emit(first, "SF");

    // Starts where the first flight ends, x = 3.3, and spans both flights and the 0.1 gap between
    // them, y from 0.5 to 3.0. Its top is at 1.75, the height the first flight reaches.
    SampleElement landing = At(SampleKind::Landing, "Landing", 0, 0,
                               {0.5 + run + FlightWidth / 2, 0.5 + FlightWidth + 0.05, half - 0.18});
    landing.isExternal = false;
    landing.shape = Rectangle(FlightWidth, 2 * FlightWidth + 0.1, 0.18);
    landing.partOf = stairIndex;
    m_tagSuffix.clear();
    Emit(landing, "LA");

    // Begins at the landing's edge and height and runs back along -X, filling y from 1.8 to 3.0.
    // Its ten risers end at 3.5, the next floor.
    SampleElement second = At(SampleKind::StairFlight, "Stair flight 2", 0, 0, {0.5 + run, 0.6 + FlightWidth, half});
    second.isExternal = false;
    second.axis = AlongY;
    second.refDirection = Minus(AlongX);
    second.shape = steps;
    second.partOf = stairIndex;
    // The flights share a grid position and prefix, so the suffix alone keeps their tags apart.
    m_tagSuffix = "2";
    Emit(second, "SF");
    m_tagSuffix.clear();
  }

  // A parallel-chord truss along grid line i across the roof: a bottom chord
  // (a beam), a top chord, a post on every grid line and a brace in every bay.
  void Truss(int i) {
    // Measured from the top storey's floor, so the base at 3.5 is the upper face of the roof slab.
    double const base = SampleIfcLayout::StoreyHeight, span = Y(m_o.baysY);
    SampleElement truss = At(SampleKind::Truss, "Truss " + std::to_string(i + 1), i, 0, {X(i), 0, base});
    truss.isExternal = true;
    int const trussIndex = Emit(truss, "T");

    auto chord = [&](SampleKind kind, char const* name, double z, char const* tag) {
      SampleElement element = At(kind, std::string(name) + " " + std::to_string(i + 1), i, 0, {X(i), 0, z});
      element.isExternal = true;
      element.axis = AlongY;
      element.refDirection = Minus(AlongX);
      element.shape = Rectangle(0.15, 0.2, span);
      element.partOf = trussIndex;
      Emit(element, tag);
    };
    // The chord is 0.2 high and centred on z, so adding 0.1 rests its lower face on the roof slab.
    chord(SampleKind::BottomChord, "Bottom chord", base + 0.1, "TB");
    chord(SampleKind::TopChord, "Top chord", base + TrussHeight, "TC");

    // Upper face of the bottom chord and lower face of the top chord, 3.7 and 4.9, so the posts
    // are 1.2 high and fit between them.
    double const low = base + 0.2, high = base + TrussHeight - 0.1;
    for (int j = 0; j <= m_o.baysY; ++j) {
      SampleElement post = At(SampleKind::TrussPost, "Truss post " + GridName(i, j), i, j, {X(i), Y(j), low});
      post.isExternal = true;
      post.shape = Rectangle(0.1, 0.1, high - low);
      post.partOf = trussIndex;
      Emit(post, "TP");
    }
    // Length of the diagonal: a bay of 7.2 with a rise of 1.2 gives about 7.30. Dividing by it
    // below makes the axis a unit vector.
    double const rise = high - low, length = std::sqrt(SampleIfcLayout::BayY * SampleIfcLayout::BayY + rise * rise);
    for (int j = 0; j < m_o.baysY; ++j) {
      bool const rising = j % 2 == 0;   // braces alternate, as in a Warren truss
      // An even brace starts at the bottom and climbs, an odd one starts at the top and falls, so
      // neighbours meet at the post between them.
      SampleElement brace = At(SampleKind::TrussBrace, "Truss brace " + GridName(i, j), i, j,
                               {X(i), Y(j), rising ? low : high});
      brace.isExternal = true;
      brace.axis = {0, SampleIfcLayout::BayY / length, (rising ? rise : -rise) / length};
      brace.refDirection = AlongX;
      brace.shape = Rectangle(0.08, 0.08, length);
      brace.partOf = trussIndex;
      Emit(brace, "TR");
    }
  }

  SampleIfcOptions const& m_o;
  int m_storey;
  std::function<void(int, SampleElement const&)> const& m_visit;
  std::string m_level;
  std::string m_tagSuffix;
  // Index of the next element; it restarts at 0 for each storey because each storey gets its own
  // builder.
  int m_next = 0;
};

}  // namespace

double SampleShape::Area() const {
  switch (profile) {
    case SampleProfile::Rectangle: return x * y;
    case SampleProfile::Circle: return Pi * x * x;
    case SampleProfile::IShape: return 2 * x * w + (y - 2 * w) * z;
    case SampleProfile::RectangleHollow: return x * y - (x - 2 * z) * (y - 2 * z);
    case SampleProfile::CircleHollow: return Pi * (x * x - (x - z) * (x - z));
    // For each step the triangle above the slope, plus a strip of thickness w along the slope: 10
    // x (0.0245 + 0.18 x 0.3302), about 0.839.
    case SampleProfile::Steps: return z * (x * y / 2 + w * std::sqrt(x * x + y * y));
  }
  return 0;
}

// The index is not checked against the number of storeys; storey 2 is Level 2 at elevation 7.0.
SampleStorey SampleIfcLayout::Storey(int index) const {
  SampleStorey storey;
  storey.index = index;
  storey.name = "Level " + std::to_string(index);
  storey.elevation = index * StoreyHeight;
  return storey;
}

void SampleIfcLayout::ForEachElement(int storey, std::function<void(int, SampleElement const&)> const& visit) const {
  StoreyBuilder(m_options, storey, visit).Run();
}

// Mirrors StoreyBuilder::Run term by term. For 3 storeys of 4 x 3 bays a storey has 60 + 20 + 31 +
// 28 + 4 = 143 elements and the roof 12 + 5 x 10 = 62, so the total is 491.
uint64_t SampleIfcLayout::ElementCount(SampleIfcOptions const& o) {
  // Widened before multiplying, so the products are not formed in int. Negative options would turn
  // into huge numbers here, so callers check the ranges first.
  uint64_t const X = uint64_t(o.baysX), Y = uint64_t(o.baysY), N = uint64_t(o.storeys);
  uint64_t const bays = X * Y, nodes = (X + 1) * (Y + 1), outline = 2 * (X + Y);
  uint64_t const beams = X * (Y + 1) + Y * (X + 1);
  // Slab, partition, door, duct and pipe per bay; wall and window (or door) per outline bay; the stair and its three parts.
  uint64_t const perStorey = 5 * bays + nodes + beams + 2 * outline + 4;
  // Each of the X + 1 trusses is itself, two chords, Y + 1 posts and Y braces.
  uint64_t const roof = bays + (X + 1) * (3 + (Y + 1) + Y);
  return N == 0 ? 0 : N * perStorey + roof;
}
