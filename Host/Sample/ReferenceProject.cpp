// Building the reference project. Every value comes from a small seeded generator
// drawn in creation order, so the same options give the same project; each
// property has only a few distinct values so that grouping by it is interesting.
// The start of the project and the rows go through ProjectWriter, and aspects
// are written as JSON text directly: a million parts stay a matter of seconds.
#include "Host/Sample/ReferenceProject.h"

#include "Host/Sample/ProjectWriter.h"

namespace {

// splitmix64: tiny, fast, and the same sequence on every platform.
class SeededSequence {
 public:
  explicit SeededSequence(uint64_t seed) : m_state(seed) {}
  uint64_t Next() {
    // The state steps by a fixed odd constant, so it passes through all 2^64 values before it
    // repeats. The unsigned overflow wraps by definition and is part of the sequence.
    uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  template <size_t N>
  char const* Pick(char const* const (&values)[N]) {
    // Each pick uses up exactly one number, so adding, removing or reordering a pick changes the
    // values drawn after it for the same seed.
    return values[Next() % N];
  }

 private:
  uint64_t m_state;
};

constexpr char const* Levels[] = {"L1", "L2", "L3"};
constexpr char const* Zones[] = {"North", "South", "East"};
constexpr char const* Statuses[] = {"Planned", "Delivered", "Installed"};
constexpr char const* SystemTypes[] = {"HVAC", "Electrical"};
constexpr char const* ComponentTypes[] = {"Frame", "Wall"};
constexpr char const* Materials[] = {"Concrete", "Steel", "Timber"};
constexpr char const* Weights[] = {"120", "250", "480.5"};   // JSON numbers, as written
constexpr char const* Heights[] = {"2.4", "3", "3.6"};

// Assembly k sits inside assembly k-1 when k % 3 == 2; every fourth (k % 4 == 1) is prefab.
bool IsNested(int k) { return k % 3 == 2; }
// The two rules are independent: of the first six assemblies, 2 and 5 are nested and 1 and 5 are
// prefab, so 5 is both.
bool IsPrefab(int k) { return k % 4 == 1; }

// Nothing is escaped, so text must hold no quote, backslash or control character. The fixed values
// above and the generated labels, such as "Part 1.2", keep to that.
Utf8String Quoted(char const* text) { return Utf8String("\"") + text + "\""; }

// Build writes the assemblies with their parts, then the loose parts, then the annotations, and
// mirrors each new id into the project. That order fixes both the ids and the draws from m_values,
// so changing it gives a different project for the same seed. Finish has to follow Build in either
// case, as it closes the change.
class Builder {
 public:
  Builder(SqliteDb& db, ReferenceProjectOptions const& options)
      : m_writer(db), m_core(m_writer.CoreClasses()), m_options(options), m_values(options.seed) {}

  bool Build(ReferenceProject& project) {
    if (!m_writer.WriteStart(project)) return false;
    m_physicalModel = project.physicalModel;

    for (int k = 0; k < m_options.assemblies && !m_writer.Failed(); ++k) {
      // Assembly k-1 is always a top-level one when k is nested.
      ReferenceAssembly* parent = IsNested(k) ? &project.assemblies.back() : nullptr;
      // The parent pointer stays valid: BuildAssembly leaves project.assemblies alone, and a
      // nested result goes into the parent's own list. With six assemblies the top level gets 0,
      // 1, 3 and 4, while 2 goes into 1 and 5 into 4.
      ReferenceAssembly assembly = BuildAssembly(k, parent ? parent->id : 0);
      if (parent)
        parent->assemblies.push_back(std::move(assembly));
      else
        project.assemblies.push_back(std::move(assembly));
    }
    // This loop and the next run on after a failed write, but then only append ids of 0; the false
    // returned below makes the caller discard them.
    for (int n = 0; n < m_options.looseParts; ++n) {
      Utf8String const label = "Loose Part " + std::to_string(n + 1);
      KynElementId const id = m_writer.AddElement(m_core.part, m_physicalModel, 0, label);
      AddPartInfo(id, label);
      project.looseParts.push_back(id);
    }
    for (int n = 0; n < m_options.annotations; ++n)
      project.annotations.push_back(
          m_writer.AddElement(m_core.textAnnotation, m_physicalModel, 0, "Note " + std::to_string(n + 1)));
    return !m_writer.Failed();
  }

  HostStatus Finish(bool built) { return m_writer.Finish(built, "Reference project"); }

 private:
  ReferenceAssembly BuildAssembly(int k, KynElementId parentId) {
    ReferenceAssembly assembly;
    KynClassId const classId = IsPrefab(k) ? m_core.prefabAssembly : m_core.assembly;
    assembly.className = IsPrefab(k) ? "PrefabAssembly" : "ConstructionAssembly";
    Utf8String const label = "Assembly " + std::to_string(k + 1);
    assembly.id = m_writer.AddElement(classId, m_physicalModel, parentId, label);
    bool const system = k % 2 == 0;
    Utf8String json = CommonProperties(label);
    // Only the chosen branch is evaluated, so an assembly draws four values whether it is a system
    // (even k) or a component (odd k).
    json += system ? ",\"SystemType\":" + Quoted(m_values.Pick(SystemTypes))
                   : ",\"ComponentType\":" + Quoted(m_values.Pick(ComponentTypes));
    m_writer.AddAspectJson(assembly.id, system ? Aspects().systemAssembly : Aspects().componentAssembly, json + "}");
    for (int j = 0; j < m_options.partsPerAssembly; ++j) {
      Utf8String const partLabel = "Part " + std::to_string(k + 1) + "." + std::to_string(j + 1);
      // If the assembly's own insert failed, its id is 0, but the writer skips this call too, so
      // no part is written without its owner.
      KynElementId const part = m_writer.AddElement(m_core.part, m_physicalModel, assembly.id, partLabel);
      AddPartInfo(part, partLabel);
      assembly.parts.push_back(part);
    }
    return assembly;
  }

  // Returns a JSON object that is still open: the caller appends its own properties and the
  // closing brace.
  Utf8String CommonProperties(Utf8String const& name) {
    Utf8String json = "{\"Name\":" + Quoted(name.c_str());
    json += ",\"Level\":" + Quoted(m_values.Pick(Levels));
    json += ",\"Zone\":" + Quoted(m_values.Pick(Zones));
    json += ",\"Status\":" + Quoted(m_values.Pick(Statuses));
    return json;
  }

  void AddPartInfo(KynElementId id, Utf8String const& name) {
    Utf8String json = CommonProperties(name);
    json += ",\"Material\":" + Quoted(m_values.Pick(Materials));
    // Weight and height go in without quotes, which makes them JSON numbers, as in "Weight":480.5.
    json += ",\"Weight\":" + Utf8String(m_values.Pick(Weights));
    json += ",\"Height\":" + Utf8String(m_values.Pick(Heights));
    m_writer.AddAspectJson(id, Aspects().part, json + "}");
  }

  DesignAspectClasses const& Aspects() const { return m_writer.AspectClasses(); }

  // Must stay declared before m_core, which is initialised from it: members are initialised in
  // declaration order.
  ProjectWriter m_writer;
  CoreClassIds const& m_core;
  // Only a reference is kept, so the options must outlive the builder.
  ReferenceProjectOptions const& m_options;
  SeededSequence m_values;
  KynElementId m_physicalModel = 0;
};

Json::Value IdArray(std::vector<KynElementId> const& ids) {
  // Created as an array so that an empty list comes out as [] and not as null.
  Json::Value array(Json::arrayValue);
  for (KynElementId id : ids) array.append(Json::UInt64(id));
  return array;
}

// Recurses through the nested assemblies and ends at one that has none; Build makes a single level
// of nesting.
Json::Value AssemblyJson(ReferenceAssembly const& assembly) {
  Json::Value value(Json::objectValue);
  value["id"] = Json::UInt64(assembly.id);
  value["class"] = assembly.className;
  value["parts"] = IdArray(assembly.parts);
  value["assemblies"] = Json::Value(Json::arrayValue);
  for (ReferenceAssembly const& nested : assembly.assemblies) value["assemblies"].append(AssemblyJson(nested));
  return value;
}

}  // namespace

Json::Value ReferenceProject::ToJson() const {
  Json::Value value(Json::objectValue);
  value["rootFolder"] = Json::UInt64(rootFolder);
  value["groupModel"] = Json::UInt64(groupModel);
  value["physicalModel"] = Json::UInt64(physicalModel);
  value["assemblies"] = Json::Value(Json::arrayValue);
  for (ReferenceAssembly const& assembly : assemblies) value["assemblies"].append(AssemblyJson(assembly));
  value["looseParts"] = IdArray(looseParts);
  value["annotations"] = IdArray(annotations);
  return value;
}

ReferenceProject BuildReferenceProject(SqliteDb& db, ReferenceProjectOptions const& options) {
  ReferenceProject project;
  Builder builder(db, options);
  bool const built = builder.Build(project);
  // Finish runs even when Build gave up, because it abandons the open change. The half-filled
  // project is then replaced by an empty one, whose rootFolder of 0 tells the caller of the
  // failure.
  if (!builder.Finish(built).IsOk()) return ReferenceProject();
  return project;
}

NvGuid ReferenceProjectGuid(ReferenceProjectOptions const& options) {
  return options.sampleGuid ? NvGuid() : NvGuid::Create();
}
