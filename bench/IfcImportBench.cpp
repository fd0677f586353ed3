// Importing IFC models beside the raw work every import must do: reading the
// file's bytes once. The FZK house of shared/data (skipped when absent) and a
// synthetic model of about 50 MB written once per run: storeys, walls and
// slabs with property sets, element assemblies of plates, and faceted
// geometry for the bulk, as real exports are.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/BenchRatios.h"
#include "support/IfcBenchWork.h"

namespace {

// shared/data beside the repository (this file is bench/ of it), else the usual place.
std::string FzkPath() {
  // Two parent_path calls strip the file name and then bench/. __FILE__ is the path as the
  // compiler was given it, so a relative one depends on the working directory at run time.
  std::filesystem::path const repo = std::filesystem::path(__FILE__).parent_path().parent_path();
  for (std::filesystem::path const& dir : {repo / ".." / "shared" / "data", std::filesystem::path("/work/shared/data")}) {
    std::filesystem::path const path = dir / "AC20-FZK-Haus.ifc";
    if (std::filesystem::exists(path)) return path.string();
  }
  // The empty string tells both FZK benchmarks to skip.
  return {};
}

// Appends one element with its placement, a faceted box of `faces` faces and a property set.
class SyntheticWriter {
 public:
  // The stream is borrowed: WriteSyntheticModel opens it and closes it after the last line.
  explicit SyntheticWriter(FILE* out) : m_out(out) {}

  uint64_t Next() { return ++m_id; }

  // The id is taken only after the text has been built, so Line calls nested in the argument are
  // written first and references point backwards. With a fresh writer, one face gives points #1 to
  // #4, the loop #5, its bound #6 and the face #7.
  uint64_t Line(std::string const& text) {
    uint64_t const id = Next();
    std::fprintf(m_out, "#%llu=%s;\n", static_cast<unsigned long long>(id), text.c_str());
    return id;
  }

  std::string Ref(uint64_t id) const { return "#" + std::to_string(id); }

  // Corners are not shared between faces, so each face costs seven lines. Six faces make 42 lines,
  // and the shell, brep, representation and definition bring it to 46. The returned id is that of
  // the definition, which Element puts in its shape attribute.
  uint64_t Geometry(int faces, double x) {
    std::string faceList;
    for (int f = 0; f < faces; ++f) {
      std::string loop;
      for (int p = 0; p < 4; ++p) {
        char point[128];
        std::snprintf(point, sizeof point, "IFCCARTESIANPOINT((%.6f,%.6f,%.6f))", x + p * 0.25, f * 0.125 - p, 2.75 + p);
        loop += (p ? "," : "") + Ref(Line(point));
      }
      uint64_t const polyloop = Line("IFCPOLYLOOP((" + loop + "))");
      uint64_t const bound = Line("IFCFACEOUTERBOUND(" + Ref(polyloop) + ",.T.)");
      faceList += (f ? "," : "") + Ref(Line("IFCFACE((" + Ref(bound) + "))"));
    }
    uint64_t const shell = Line("IFCCLOSEDSHELL((" + faceList + "))");
    uint64_t const brep = Line("IFCFACETEDBREP(" + Ref(shell) + ")");
    uint64_t const shape = Line("IFCSHAPEREPRESENTATION($,'Body','Brep',(" + Ref(brep) + "))");
    return Line("IFCPRODUCTDEFINITIONSHAPE($,$,(" + Ref(shape) + "))");
  }

  // Adds a point, an axis, a placement and the element itself to the geometry, so a six-faced
  // element takes 50 lines. The tail is pasted in after the last common attribute and must
  // therefore start with a comma or be empty.
  uint64_t Element(char const* type, std::string const& name, int faces, double x, std::string const& tail) {
    uint64_t const shape = Geometry(faces, x);
    uint64_t const point = Line("IFCCARTESIANPOINT((" + std::to_string(x) + ",0.,0.))");
    uint64_t const axis = Line("IFCAXIS2PLACEMENT3D(" + Ref(point) + ",$,$)");
    uint64_t const placement = Line("IFCLOCALPLACEMENT($," + Ref(axis) + ")");
    // m_id is still the placement's id at this point, so the remainder spreads the elements over
    // seven type names, "Type 0" to "Type 6".
    return Line(std::string(type) + "('" + Guid() + "',$,'" + name + "',$,'Type " + std::to_string(m_id % 7) + "'," +
                Ref(placement) + "," + Ref(shape) + ",'" + name + "'" + tail + ")");
  }

  // Writes seven lines: five values, the set holding them, and the relation tying that one set to
  // all the given elements.
  void Properties(std::vector<uint64_t> const& elements) {
    std::string props;
    char const* const names[] = {"IsExternal", "LoadBearing", "FireRating", "ThermalTransmittance", "Reference"};
    for (int i = 0; i < 5; ++i) {
      // The first two names get a boolean, then come a label, a real and an identifier, in step
      // with the names array. Only the identifier varies, through the running id.
      std::string value = i < 2 ? "IFCBOOLEAN(.T.)" : i == 2 ? "IFCLABEL('F90')" : i == 3 ? "IFCREAL(0.24)"
                                                                                    : "IFCIDENTIFIER('R-" + std::to_string(m_id % 13) + "')";
      props += (i ? "," : "") + Ref(Line(std::string("IFCPROPERTYSINGLEVALUE('") + names[i] + "',$," + value + ",$)"));
    }
    uint64_t const set = Line("IFCPROPERTYSET('" + Guid() + "',$,'Pset_Common',$,(" + props + "))");
    Line("IFCRELDEFINESBYPROPERTIES('" + Guid() + "',$,$,$,(" + List(elements) + ")," + Ref(set) + ")");
  }

  std::string List(std::vector<uint64_t> const& ids) const {
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + Ref(ids[i]);
    return text;
  }

  std::string Guid() {
    static char const digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
    std::string guid(22, '0');
    // Derived from a counter and not from a random source, so each run writes the same ids.
    // Unsigned overflow simply wraps.
    uint64_t v = ++m_guid * 0x9E3779B97F4A7C15ULL;
    for (char& c : guid) {
      c = digits[v % 64];
      // A 64-bit value runs out after eleven base-64 digits; adding the counter keeps the rest of
      // the 22 characters from all being zero.
      v = v / 64 + m_guid;
    }
    return guid;
  }

 private:
  FILE* m_out;
  uint64_t m_id = 0;
  uint64_t m_guid = 0;
};

// About targetBytes of IFC2X3: storeys of walls and slabs, assemblies of plates.
void WriteSyntheticModel(std::string const& path, uint64_t targetBytes) {
  // Binary mode keeps each newline a single byte on every platform, so the size checked below is
  // the size on disk.
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return;
  std::fputs("ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');\n"
             "FILE_NAME('synthetic.ifc','2024-01-01T00:00:00',(''),(''),'bench','bench','');\n"
             "FILE_SCHEMA(('IFC2X3'));\nENDSEC;\nDATA;\n", out);
  SyntheticWriter w(out);
  uint64_t const project = w.Line("IFCPROJECT('" + w.Guid() + "',$,'Synthetic',$,$,$,$,$,$)");
  uint64_t const building = w.Line("IFCBUILDING('" + w.Guid() + "',$,'Building',$,$,$,$,$,.ELEMENT.,$,$,$)");
  w.Line("IFCRELAGGREGATES('" + w.Guid() + "',$,$,$," + w.Ref(project) + ",(" + w.Ref(building) + "))");
  uint64_t const material = w.Line("IFCMATERIAL('Concrete C30/37')");
  // The size is tested only between storeys, so the last one is written whole and the file ends
  // somewhat above the target. One storey is 25,623 lines.
  for (int storey = 0; std::ftell(out) < long(targetBytes); ++storey) {
    std::string const level = "Level " + std::to_string(storey + 1);
    uint64_t const storeyId = w.Line("IFCBUILDINGSTOREY('" + w.Guid() + "',$,'" + level + "',$,$,$,$,$,.ELEMENT.," +
                                     std::to_string(storey * 3.0) + ")");
    w.Line("IFCRELAGGREGATES('" + w.Guid() + "',$,$,$," + w.Ref(building) + ",(" + w.Ref(storeyId) + "))");
    std::vector<uint64_t> contained;
    for (int e = 0; e < 400; ++e) {
      char const* type = e % 4 == 0 ? "IFCSLAB" : "IFCWALLSTANDARDCASE";
      contained.push_back(w.Element(type, level + " element " + std::to_string(e), 6, e * 0.5, ""));
      // Runs at e = 19, 39 and so on up to 399, each time for the 20 elements just added. The
      // element count must stay a multiple of 20, or the remainder would get neither properties
      // nor material.
      if (e % 20 == 19) {
        w.Properties(std::vector<uint64_t>(contained.end() - 20, contained.end()));
        w.Line("IFCRELASSOCIATESMATERIAL('" + w.Guid() + "',$,$,$,(" +
               w.List(std::vector<uint64_t>(contained.end() - 20, contained.end())) + ")," + w.Ref(material) + ")");
      }
    }
    for (int a = 0; a < 20; ++a) {
      std::vector<uint64_t> plates;
      for (int p = 0; p < 5; ++p) plates.push_back(w.Element("IFCPLATE", "plate " + std::to_string(p), 6, p, ""));
      // Written after its plates, with a single face. Only the assembly joins the storey's
      // contained list; the plates reach the storey through the aggregation below.
      uint64_t const assembly = w.Element("IFCELEMENTASSEMBLY", level + " truss " + std::to_string(a), 1, a, ",$,.TRUSS.");
      w.Line("IFCRELAGGREGATES('" + w.Guid() + "',$,$,$," + w.Ref(assembly) + ",(" + w.List(plates) + "))");
      w.Properties(plates);
      contained.push_back(assembly);
    }
    // Comes last because it needs all 420 ids of the storey: 400 walls and slabs and 20
    // assemblies.
    w.Line("IFCRELCONTAINEDINSPATIALSTRUCTURE('" + w.Guid() + "',$,$,$,(" + w.List(contained) + ")," +
           w.Ref(storeyId) + ")");
  }
  std::fputs("ENDSEC;\nEND-ISO-10303-21;\n", out);
  std::fclose(out);
}

// Written on first use, removed when the run ends.
struct SyntheticModel {
  std::string path = BenchTempPath("clx-bench-synthetic.ifc");
  // The path member is initialized before this body runs. The target is 52,428,800 bytes.
  SyntheticModel() { WriteSyntheticModel(path, 50u << 20); }
  ~SyntheticModel() { std::remove(path.c_str()); }
};

std::string const& SyntheticPath() {
  // Three benchmarks share this one file. It is written while their argument is evaluated, before
  // the measuring helper is entered, and not at all if a filter leaves out the synthetic
  // benchmarks.
  static SyntheticModel const model;
  return model.path;
}

void BM_IfcImportFzk(benchmark::State& state) {
  std::string const path = FzkPath();
  if (path.empty()) return state.SkipWithError("no shared/data/AC20-FZK-Haus.ifc on this machine");
  Import(state, path);
}

void BM_RawReadFzk(benchmark::State& state) {
  std::string const path = FzkPath();
  if (path.empty()) return state.SkipWithError("no shared/data/AC20-FZK-Haus.ifc on this machine");
  RawRead(state, path);
}

void BM_IfcImportSynthetic(benchmark::State& state) { Import(state, SyntheticPath()); }
void BM_IfcReadSynthetic(benchmark::State& state) { ReadModel(state, SyntheticPath()); }
void BM_RawReadSynthetic(benchmark::State& state) { RawRead(state, SyntheticPath()); }

BENCHMARK(BM_IfcImportFzk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadFzk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IfcImportSynthetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IfcReadSynthetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadSynthetic)->Unit(benchmark::kMillisecond);

// The chain registers from left to right and stops at the first call that returns false. The
// synthetic raw read is the baseline of two rows, the full import and the model read alone.
bool const registered =
    RegisterBenchRatio({"IFC import (project written)", "FZK house, 2.4 MB", "BM_IfcImportFzk", "BM_RawReadFzk"}) &&
    RegisterBenchRatio({"IFC import (project written)", "synthetic, 50 MB", "BM_IfcImportSynthetic",
                        "BM_RawReadSynthetic"}) &&
    RegisterBenchRatio({"IFC model read (no project)", "synthetic, 50 MB", "BM_IfcReadSynthetic",
                        "BM_RawReadSynthetic"});

}  // namespace
