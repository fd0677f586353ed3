// The generated IFC model as our own reader sees it: the same options give the
// same bytes and another seed another file; the file reads without a single
// warning; every element has a 'Body' of extruded solids drawn in its
// material's colour, a placement relative to its storey and a storey; doors and
// windows sit in the gaps their walls leave; the counts it reports are those the reader and
// the import find; GlobalIds are valid and unique; property values vary.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "Host/Ifc/IfcAttributes.h"
#include "Host/Ifc/IfcEntityTable.h"
#include "Host/Ifc/IfcModelReader.h"
#include "Host/Ifc/IfcProjectFile.h"
#include "Host/Ifc/IfcProjectPlan.h"
#include "Host/SampleIfc/IfcGlobalIds.h"
#include "Host/SampleIfc/SampleIfcWriter.h"
#include "Host/Step/StepReader.h"
#include "ifc/StepTexts.h"
#include "support/TextFile.h"

namespace {

using StepTexts::TempFile;

// Fields not named here keep the defaults of SampleIfcOptions. Tests that give no seed all build
// with seed 1.
SampleIfcOptions Options(int storeys, int baysX, int baysY, uint64_t seed = 1) {
  SampleIfcOptions options;
  options.storeys = storeys;
  options.baysX = baysX;
  options.baysY = baysY;
  options.seed = seed;
  return options;
}

// Passes true for replacing, so a file left at the same path does not make the write fail. The
// check is an EXPECT because ASSERT returns void and cannot stand in a function that gives back a
// value. A failed write is therefore recorded and the test goes on with the counts as they are.
SampleIfcCounts WriteModel(SampleIfcOptions const& options, TempFile const& file) {
  SampleIfcCounts counts;
  HostStatus const written = SampleIfcWriter::WriteFile(options, file.Path(), true, counts);
  EXPECT_TRUE(written.IsOk()) << written.Message();
  return counts;
}

// Gives the raw STEP instances, for tests that look at attributes and references directly instead
// of through IfcModel. A read failure is recorded, and the caller still gets the StepFile.
StepFile ReadAll(TempFile const& file) {
  StepFile step;
  HostStatus const read = StepReader::ReadFile(file.c_str(), nullptr, step);
  EXPECT_TRUE(read.IsOk()) << read.Message();
  return step;
}

// Takes the type name in capitals, as StepFile::TypeName gives it. A type that is no product has
// no table entry and gives false, and so does a product whose category is not an element.
bool IsElementType(std::string_view upperType) {
  IfcEntityInfo const* info = IfcEntityTable::FindProduct(upperType);
  return info && IsElement(info->category);
}

TEST(SampleIfcModelTest, TheSameOptionsGiveTheSameBytesAndAnotherSeedAnotherFile) {
  TempFile first("sample-a.ifc"), second("sample-b.ifc"), reseeded("sample-c.ifc");
  WriteModel(Options(2, 3, 2, 7), first);
  WriteModel(Options(2, 3, 2, 7), second);
  WriteModel(Options(2, 3, 2, 8), reseeded);
  std::string const bytes = ReadWholeFile(first.Path());
  // Two failed writes could both leave empty text and compare equal, so the first file must hold
  // something before the comparison means anything.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes, ReadWholeFile(second.Path()));
  EXPECT_NE(bytes, ReadWholeFile(reseeded.Path()));

  // Another seed keeps the building (the same products in the same order) and changes every GlobalId.
  IfcModel a, b;
  ASSERT_TRUE(IfcModelReader::ReadFile(first.c_str(), a).IsOk());
  ASSERT_TRUE(IfcModelReader::ReadFile(reseeded.c_str(), b).IsOk());
  // An ASSERT, because the loop below uses the indices of a to reach into b.
  ASSERT_EQ(a.objects.size(), b.objects.size());
  for (size_t i = 0; i < a.objects.size(); ++i) {
    SCOPED_TRACE(a.objects[i].name);
    EXPECT_EQ(a.objects[i].ifcClass, b.objects[i].ifcClass);
    EXPECT_EQ(a.objects[i].name, b.objects[i].name);
    EXPECT_NE(a.objects[i].globalId, b.objects[i].globalId);
  }
}

TEST(SampleIfcModelTest, GlobalIdsAreValidAndUnique) {
  TempFile file("sample-ids.ifc");
  WriteModel(Options(3, 4, 3), file);
  StepFile const step = ReadAll(file);
  std::set<std::string> ids;
  // Counts the instances that must carry a GlobalId, to be set against the number of distinct ids
  // at the end.
  size_t rooted = 0;
  for (StepInstance const& instance : step.Instances()) {
    std::string_view const type = step.TypeName(instance);
    // Only entities derived from IfcRoot have a GlobalId. Points, profiles and placements have
    // none, so their first attribute must not be read as one.
    bool const isRoot = IfcEntityTable::FindProduct(type) || type.starts_with("IFCREL") ||
                        type == "IFCPROPERTYSET" || type == "IFCELEMENTQUANTITY";
    if (!isRoot) continue;
    ++rooted;
    // GlobalId is the first attribute of everything derived from IfcRoot, hence index 0.
    std::string const id = IfcAttributes(step, instance).Text(0);
    EXPECT_TRUE(IfcGlobalIds::IsValid(id)) << "#" << instance.id << " " << id;
    // insert gives false in second when the id is already in the set, which pins the failure to
    // the instance that repeats it.
    EXPECT_TRUE(ids.insert(id).second) << "#" << instance.id << " repeats " << id;
  }
  EXPECT_EQ(ids.size(), rooted);
}

// A GlobalId is 22 digits in base 64, which is room for 132 bits. Only 128 are used, so the first
// digit carries just the top two bits and runs from 0 to 3.
TEST(SampleIfcModelTest, GlobalIdTextCarriesAllHundredTwentyEightBits) {
  struct Case {
    uint64_t high, low;
    char const* text;
  };
  // The last digit holds the lowest six bits: 63 is the final digit '$', and 64 carries into the
  // next place as "10". Bit 63 of high is the upper of the two bits in the first digit, so it
  // alone gives a leading 2. All bits set give 3 followed by 21 times '$'.
  Case const cases[] = {
      {0, 0, "0000000000000000000000"},
      {~0ULL, ~0ULL, "3$$$$$$$$$$$$$$$$$$$$$"},
      {0, 1, "0000000000000000000001"},
      {0, 63, "000000000000000000000$"},
      {0, 64, "0000000000000000000010"},
      {1ULL << 63, 0, "2000000000000000000000"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IfcGlobalIds::Encode(c.high, c.low), c.text);
    EXPECT_TRUE(IfcGlobalIds::IsValid(c.text));
  }
  // In turn: no text, a first digit beyond two bits, one character too few, and the right length
  // with a character outside the alphabet.
  for (char const* bad : {"", "4000000000000000000000", "000000000000000000000", "00000000000000000000-0"})
    EXPECT_FALSE(IfcGlobalIds::IsValid(bad)) << bad;
}

TEST(SampleIfcModelTest, OurReaderReadsItWithoutAWarning) {
  TempFile file("sample-clean.ifc");
  WriteModel(Options(2, 3, 3), file);
  StepFile const step = ReadAll(file);
  uint64_t from = 0, to = 0;
  // The message is put together only after the comparison has failed, so from and to already hold
  // what the call stored in them.
  EXPECT_EQ(step.CountDanglingReferences(&from, &to), 0u) << "#" << from << " names #" << to;

  IfcModel model;
  HostStatus const read = IfcModelReader::ReadFile(file.c_str(), model);
  ASSERT_TRUE(read.IsOk()) << read.Message();
  EXPECT_EQ(model.schema, "IFC4");
  IfcReadCounts const& counts = model.counts;
  EXPECT_EQ(counts.danglingReferences, 0u);
  EXPECT_EQ(counts.unexpectedReferences, 0u);
  EXPECT_EQ(counts.aggregationConflicts, 0u);
  EXPECT_TRUE(counts.unknownProducts.empty());
  EXPECT_TRUE(model.skippedProducts.empty());
  // The import plan is made from the same model, so an element that reads well but finds no place
  // in the plan fails here too.
  IfcProjectPlan const plan = IfcProjectPlanner::Plan(model);
  EXPECT_TRUE(plan.elementsLeftOut.empty());
  EXPECT_EQ(plan.nestedTooDeep, 0u);
  // Every element reached its material and its sets.
  for (IfcObject const& object : model.objects) {
    if (!IsElement(object.category)) continue;
    SCOPED_TRACE(object.name);
    // An element with aggregated parts counts as an assembly.
    bool const assembly = !object.aggregates.empty();
    // Compares two truth values: an assembly must have no material of its own, and every other
    // element must have one.
    EXPECT_EQ(object.material.empty(), assembly);
    // An assembly needs at least one property set, any other element at least two.
    EXPECT_GE(object.propertySets.size(), assembly ? 1u : 2u);
  }
}

// Follows an element's Representation to its 'Body' and down to the solids it draws.
class BodyWalker {
 public:
  // Keeps only a reference, so the StepFile must outlive the walker.
  explicit BodyWalker(StepFile const& file) : m_file(file) {}

  // Why the element's body is not a set of extruded solids; empty when it is.
  // The solids found are added to solids when given.
  std::string Check(StepInstance const& element, std::vector<uint64_t>* solids = nullptr) const {
    // Attribute 6 of a product is its Representation. If it is unset or names something else,
    // Follow gives null and the reason is returned.
    StepInstance const* shape = Follow(IfcAttributes(m_file, element).Reference(6), "IFCPRODUCTDEFINITIONSHAPE");
    if (!shape) return "no IfcProductDefinitionShape";
    for (uint64_t id : IfcAttributes(m_file, *shape).References(2)) {
      StepInstance const* representation = Follow(id, "IFCSHAPEREPRESENTATION");
      // Attribute 1 is the representation's identifier. Those with another identifier are passed
      // over, and the first 'Body' found decides the result.
      if (representation && IfcAttributes(m_file, *representation).Text(1) == "Body") return CheckBody(*representation, solids);
    }
    return "no 'Body' representation";
  }

 private:
  // Gives null both when the id names nothing and when the instance has another type, so callers
  // need only one test for either case.
  StepInstance const* Follow(uint64_t id, std::string_view type) const {
    StepInstance const* instance = m_file.Find(id);
    return instance && m_file.TypeName(*instance) == type ? instance : nullptr;
  }

  // The representation's type in attribute 2 decides how its items are read. The first item that
  // does not fit ends the check, so solids may already hold the ids found before it.
  std::string CheckBody(StepInstance const& representation, std::vector<uint64_t>* solids) const {
    IfcAttributes const a(m_file, representation);
    std::string const type = a.Text(2);
    std::vector<uint64_t> const items = a.References(3);
    if (items.empty()) return "an empty Body";
    for (uint64_t id : items) {
      if (type == "SweptSolid") {
        StepInstance const* solid = Follow(id, "IFCEXTRUDEDAREASOLID");
        if (!solid) return "a SweptSolid item that is no IfcExtrudedAreaSolid";
        // The depth must have been read as a Real above zero. A depth written without a point
        // would have another kind and be turned down.
        StepValue const* depth = IfcAttributes(m_file, *solid).At(3);
        if (!depth || depth->kind != StepKind::Real || depth->real <= 0) return "an extrusion without a depth";
        StepInstance const* profile = m_file.Find(IfcAttributes(m_file, *solid).Reference(0));
        if (!profile || !m_file.TypeName(*profile).ends_with("PROFILEDEF")) return "an extrusion without a profile";
        if (solids) solids->push_back(id);
      } else if (type == "MappedRepresentation") {
        StepInstance const* item = Follow(id, "IFCMAPPEDITEM");
        // Walks from the mapped item to its map and on to the representation that map holds. A
        // null at one step carries through to the next, so a single test at the end covers the
        // whole chain.
        StepInstance const* map = item ? Follow(IfcAttributes(m_file, *item).Reference(0), "IFCREPRESENTATIONMAP") : nullptr;
        StepInstance const* mapped = map ? Follow(IfcAttributes(m_file, *map).Reference(1), "IFCSHAPEREPRESENTATION") : nullptr;
        if (!mapped) return "a mapped item without its map's representation";
        // Recurses with the same vector, so solids behind a map are gathered as if they were the
        // element's own. Elements that share a map give the same solid ids.
        if (std::string const why = CheckBody(*mapped, solids); !why.empty()) return "mapped: " + why;
      } else {
        return "a Body of type '" + type + "'";
      }
    }
    return {};
  }

  StepFile const& m_file;
};

TEST(SampleIfcModelTest, EveryElementHasABodyOfExtrusionsInItsMaterialsColourAndAStorey) {
  TempFile file("sample-bodies.ifc");
  WriteModel(Options(2, 2, 3), file);
  StepFile const step = ReadAll(file);
  IfcModel model;
  ASSERT_TRUE(IfcModelReader::ReadFile(file.c_str(), model).IsOk());

  BodyWalker const walker(step);
  // The name of the surface style each styled solid is drawn in.
  std::map<uint64_t, std::string> styleOf;
  for (StepInstance const& instance : step.Instances()) {
    if (step.TypeName(instance) != "IFCSTYLEDITEM") continue;
    IfcAttributes const styled(step, instance);
    // Takes the first style of the item; at throws if the list is empty, which fails the test.
    StepInstance const* style = step.Find(styled.References(1).at(0));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(step.TypeName(*style), "IFCSURFACESTYLE");
    // emplace does not overwrite, so a second style for the same solid shows up as false in
    // second.
    EXPECT_TRUE(styleOf.emplace(styled.Reference(0), IfcAttributes(step, *style).Text(0)).second) << "styled twice";
  }
  size_t elements = 0;
  for (StepInstance const& instance : step.Instances()) {
    if (!IsElementType(step.TypeName(instance))) continue;
    ++elements;
    // Objects of the model are looked up by their STEP instance number, which ties the raw
    // instance to what the reader made of it.
    IfcObject const* object = model.Find(instance.id);
    ASSERT_NE(object, nullptr);
    SCOPED_TRACE(object->name);
    EXPECT_NE(object->storey, 0u);
    // Placed relative to its storey's placement.
    IfcObject const* storey = model.Find(object->storey);
    ASSERT_NE(storey, nullptr);
    StepInstance const* placement = step.Find(IfcAttributes(step, instance).Reference(5));
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(step.TypeName(*placement), "IFCLOCALPLACEMENT");
    // Attribute 0 of a local placement is the placement it is relative to. It must be the very
    // instance the storey names in its attribute 5, not another one with equal coordinates.
    EXPECT_EQ(IfcAttributes(step, *placement).Reference(0), IfcAttributes(step, *step.Find(storey->id)).Reference(5));
    // An assembly is drawn by its parts; everything else by its own body.
    if (!object->aggregates.empty()) {
      // Reference gives 0 for an attribute that is unset, so the assembly must have no
      // Representation at all.
      EXPECT_EQ(IfcAttributes(step, instance).Reference(6), 0u);
      continue;
    }
    std::vector<uint64_t> solids;
    EXPECT_EQ(walker.Check(instance, &solids), "");
    // Drawn in the colour of its own material.
    ASSERT_FALSE(object->material.empty());
    // Looking up a solid without a style adds an empty name, which cannot equal the material
    // asserted non-empty above. Unstyled solids therefore fail as well.
    for (uint64_t solid : solids) EXPECT_EQ(styleOf[solid], object->material) << "#" << solid;
  }
  // Without this total the loop would also pass on a file with no elements in it.
  EXPECT_EQ(elements, SampleIfcLayout::ElementCount(Options(2, 2, 3)));
}

// Boxes in a wall's own coordinates (x along the wall, z up) from the file's numbers.
class WallGeometry {
 public:
  // Keeps only a reference, so the StepFile must outlive this object.
  explicit WallGeometry(StepFile const& file) : m_file(file) {}

  struct Box {
    double x0, x1, z0, z1;
    double Area() const { return (x1 - x0) * (z1 - z0); }
    // The margin keeps boxes that merely touch from counting as overlapping. A piece ending at x =
    // 2 and a door starting at x = 2 would need 2 < 2 - 1e-9, which is false.
    bool Overlaps(Box const& o) const {
      double constexpr eps = 1e-9;
      return x0 < o.x1 - eps && o.x0 < x1 - eps && z0 < o.z1 - eps && o.z0 < z1 - eps;
    }
  };

  // The element's placement as (the placement it is relative to, x, y of its origin, its local X
  // direction): where a wall and what fills it meet.
  std::vector<double> Seat(StepInstance const& element) const {
    StepInstance const& placement = Referenced(element, 5);
    StepInstance const& frame = Referenced(placement, 1);
    std::vector<double> seat = Reals(Referenced(frame, 0), 0);
    // Drops z, so that a window raised above the floor still gets the same seat as its wall.
    seat.resize(2);
    // The parent placement's id goes first, so walls at the same x and y on different storeys get
    // different seats.
    seat.insert(seat.begin(), double(IfcAttributes(m_file, placement).Reference(0)));
    uint64_t const ref = IfcAttributes(m_file, frame).Reference(2);
    // A reference direction left out means the local X axis is (1, 0, 0), so it is filled in to
    // compare equal with one written out.
    std::vector<double> const x = ref ? Reals(*m_file.Find(ref), 0) : std::vector<double>{1, 0, 0};
    seat.insert(seat.end(), x.begin(), x.end());
    return seat;
  }
  // The height that Seat leaves out, taken along the same path of placement, axis placement and
  // location.
  double OriginZ(StepInstance const& element) const {
    return Reals(Referenced(Referenced(Referenced(element, 5), 1), 0), 0).at(2);
  }

  // The boxes of the element's body solids (through a mapped item too), shifted up by z.
  std::vector<Box> Solids(StepInstance const& element, double z = 0) const {
    StepInstance const& shape = Referenced(element, 6);
    // Uses the first representation in the list, without looking at its identifier.
    StepInstance const& representation = *m_file.Find(IfcAttributes(m_file, shape).References(2).at(0));
    return SolidsOf(representation, z);
  }

 private:
  std::vector<Box> SolidsOf(StepInstance const& representation, double z) const {
    std::vector<Box> boxes;
    for (uint64_t id : IfcAttributes(m_file, representation).References(3)) {
      StepInstance const& item = *m_file.Find(id);
      if (m_file.TypeName(item) == "IFCMAPPEDITEM") {
        // Attribute 0 of a mapped item is its map, and attribute 1 of the map is the mapped
        // representation. The boxes come out in the map's own coordinates, shifted by z alone.
        StepInstance const& mapped = Referenced(Referenced(item, 0), 1);
        for (Box const& box : SolidsOf(mapped, z)) boxes.push_back(box);
        continue;
      }
      StepInstance const& profile = Referenced(item, 0);
      // The box below is worked out from a rectangle's length, so other profiles have no valid
      // reading here.
      EXPECT_EQ(m_file.TypeName(profile), "IFCRECTANGLEPROFILEDEF");
      std::vector<double> const at = Reals(Referenced(Referenced(item, 1), 0), 0);
      double const length = Real(profile, 3), depth = Real(item, 3);
      // The rectangle is centred on the solid's position and taken as extruded upwards. With at =
      // (1.5, 0, 0), a length of 1 and a depth of 2, the box runs from x = 1 to 2 and from z = 0
      // to 2.
      boxes.push_back({at[0] - length / 2, at[0] + length / 2, z + at[2], z + at[2] + depth});
    }
    return boxes;
  }
  StepInstance const& Referenced(StepInstance const& instance, size_t index) const {
    StepInstance const* target = m_file.Find(IfcAttributes(m_file, instance).Reference(index));
    EXPECT_NE(target, nullptr) << "#" << instance.id << " attribute " << index;
    // A reference has to name something, so a missing target is recorded as a failure and the
    // instance itself is given back. What is read from it afterwards carries no meaning.
    return target ? *target : instance;
  }
  double Real(StepInstance const& instance, size_t index) const {
    StepValue const* value = IfcAttributes(m_file, instance).At(index);
    // A missing value or one that is not a Real counts as 0.
    return value && value->kind == StepKind::Real ? value->real : 0;
  }
  std::vector<double> Reals(StepInstance const& instance, size_t index) const {
    std::vector<double> reals;
    if (StepValue const* list = IfcAttributes(m_file, instance).At(index))
      for (StepValue const& value : m_file.Children(*list)) reals.push_back(value.real);
    return reals;
  }

  StepFile const& m_file;
};

TEST(SampleIfcModelTest, EveryDoorAndWindowFillsTheGapItsWallLeaves) {
  TempFile file("sample-openings.ifc");
  WriteModel(Options(2, 2, 2), file);
  StepFile const step = ReadAll(file);
  WallGeometry const geometry(step);
  // Seats are compared as exact doubles, so a filling finds its wall only if both were written
  // with the same numbers. Should two walls share a seat, emplace keeps the first.
  std::map<std::vector<double>, StepInstance const*> walls;
  for (StepInstance const& instance : step.Instances())
    if (step.TypeName(instance) == "IFCWALL") walls.emplace(geometry.Seat(instance), &instance);

  size_t fillings = 0;
  for (StepInstance const& instance : step.Instances()) {
    std::string_view const type = step.TypeName(instance);
    if (type != "IFCDOOR" && type != "IFCWINDOW") continue;
    ++fillings;
    SCOPED_TRACE(IfcAttributes(step, instance).Text(2));
    auto const wall = walls.find(geometry.Seat(instance));
    ASSERT_NE(wall, walls.end()) << "no wall where it sits";
    std::vector<WallGeometry::Box> const pieces = geometry.Solids(*wall->second);
    // The filling is lifted by its own origin's height to bring it into the wall's coordinates,
    // since the shared seat says nothing about z.
    std::vector<WallGeometry::Box> const filling = geometry.Solids(instance, geometry.OriginZ(instance));
    ASSERT_EQ(filling.size(), 1u);
    // A wall with a gap is made of several solids, so a single piece would mean that no gap was
    // left.
    ASSERT_GE(pieces.size(), 2u);
    // Nothing of the wall in front of the door or window, and the wall whole around it.
    double covered = filling[0].Area();
    WallGeometry::Box outline = pieces[0];
    for (WallGeometry::Box const& piece : pieces) {
      EXPECT_FALSE(piece.Overlaps(filling[0]));
      covered += piece.Area();
      outline = {std::min(outline.x0, piece.x0), std::max(outline.x1, piece.x1), std::min(outline.z0, piece.z0),
                 std::max(outline.z1, piece.z1)};
    }
    EXPECT_NEAR(covered, outline.Area(), 1e-6);
  }
  // With 2 storeys of 2 by 2 bays this is 8 doors for the bays and 2 * 8 = 16 fillings along the
  // outline, 24 in all. It also shows that the loop met fillings.
  EXPECT_EQ(fillings, 2 * 2 * 2 + 2 * (2 * (2 + 2)));   // a door per bay, a window or door per outline bay
}

// The counts the writer reports, against the reader's objects and the import's stats.
TEST(SampleIfcModelTest, TheReportedCountsAreWhatTheReaderAndTheImportFind) {
  // The smallest building, a middling one, and a long narrow one with a seed of its own.
  SampleIfcOptions const sizes[] = {Options(1, 1, 1), Options(3, 4, 3), Options(2, 7, 2, 99)};
  for (SampleIfcOptions const& options : sizes) {
    SCOPED_TRACE(std::to_string(options.storeys) + " storeys, " + std::to_string(options.baysX) + "x" +
                 std::to_string(options.baysY));
    TempFile file("sample-counts.ifc"), project("sample-counts.kyn");
    SampleIfcCounts const counts = WriteModel(options, file);
    EXPECT_EQ(counts.totalElements, SampleIfcLayout::ElementCount(options));
    EXPECT_EQ(counts.storeys, uint64_t(options.storeys));

    IfcModel model;
    ASSERT_TRUE(IfcModelReader::ReadFile(file.c_str(), model).IsOk());
    std::map<std::string, uint64_t> byClass;
    uint64_t assemblies = 0;
    for (IfcObject const& object : model.objects) {
      if (!IsElement(object.category)) continue;
      ++byClass[object.ifcClass];
      if (!object.aggregates.empty()) ++assemblies;
    }
    // Compares whole maps, so a class found on only one side fails as well as a differing number.
    EXPECT_EQ(byClass, counts.elements);
    EXPECT_EQ(assemblies, counts.assemblies);

    IfcProjectFile::Options importOptions;
    Json::Value description;
    IfcImportStats stats;
    HostStatus const imported = IfcProjectFile::Create(file.c_str(), project.c_str(), importOptions, description, &stats);
    ASSERT_TRUE(imported.IsOk()) << imported.Message();
    EXPECT_EQ(stats.read.instances, counts.instances);
    EXPECT_EQ(stats.storeys, counts.storeys);
    // The three element kinds of the import must add up to the writer's total, so an element
    // counted twice or under no kind shows.
    EXPECT_EQ(stats.buildingElements + stats.distributionElements + stats.elementAssemblies, counts.totalElements);
    // The same total seen from the output: each element is written either as a part or as an
    // assembly.
    EXPECT_EQ(stats.partsWritten + stats.assembliesWritten, counts.totalElements);
    EXPECT_EQ(stats.assembliesWritten, counts.assemblies);
    // Storeys become location assemblies, which are counted apart from the element assemblies
    // above.
    EXPECT_EQ(stats.locationAssembliesWritten, counts.storeys);
  }
}

TEST(SampleIfcModelTest, PropertyValuesVaryAcrossTheBuilding) {
  TempFile file("sample-values.ifc");
  WriteModel(Options(3, 4, 4), file);
  IfcModel model;
  ASSERT_TRUE(IfcModelReader::ReadFile(file.c_str(), model).IsOk());
  // Values seen per (class, property) among the elements' sets.
  std::map<std::pair<std::string, std::string>, std::set<std::string>> seen;
  // An object's propertySets are indices into model.propertySets, so sets shared by several
  // objects are read once for each of them.
  for (IfcObject const& object : model.objects)
    for (uint32_t set : object.propertySets)
      for (IfcProperty const& property : model.propertySets[set].properties)
        seen[{object.ifcClass, property.name}].insert(std::visit([](auto const& v) {
          // Streaming turns whichever type the value holds into text, so values of different types
          // can go into one set.
          std::ostringstream text;
          text << v;
          return text.str();
        }, property.value));
  std::pair<char const*, char const*> const varying[] = {
      {"IfcWall", "FireRating"}, {"IfcWall", "LoadBearing"}, {"IfcWall", "IsExternal"}, {"IfcSlab", "IsExternal"},
      {"IfcColumn", "FireRating"}, {"IfcBeam", "FireRating"}, {"IfcDoor", "IsExternal"}, {"IfcDoor", "FireRating"},
      {"IfcColumn", "Zone"},       {"IfcSlab", "Status"},      {"IfcWall", "Length"},
  };
  for (auto const& [ifcClass, property] : varying) {
    SCOPED_TRACE(std::string(ifcClass) + " " + property);
    // A class or property that never occurs gives an empty set here and fails too, so a misspelt
    // name cannot pass unnoticed.
    EXPECT_GE((seen[{ifcClass, property}].size()), 2u);
  }
}

TEST(SampleIfcModelTest, AFileThatExistsIsReplacedOnlyWhenAsked) {
  TempFile file("sample-exists.ifc");
  // Text that no writer would produce, so any change to the file can be told afterwards.
  file.Write("keep me");
  SampleIfcCounts counts;
  HostStatus const refused = SampleIfcWriter::WriteFile(Options(1, 1, 1), file.Path(), false, counts);
  EXPECT_FALSE(refused.IsOk());
  EXPECT_NE(refused.Message().find("exists; use --force to replace it"), std::string::npos) << refused.Message();
  // The refusal must come before the file is opened for writing, or the old contents would already
  // be gone.
  EXPECT_EQ(ReadWholeFile(file.Path()), "keep me");
  ASSERT_TRUE(SampleIfcWriter::WriteFile(Options(1, 1, 1), file.Path(), true, counts).IsOk());
  // This is how every STEP file begins, so the old text was replaced and not added to.
  EXPECT_TRUE(ReadWholeFile(file.Path()).starts_with("ISO-10303-21;"));
}

}  // namespace
