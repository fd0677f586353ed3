// Sharing a large group: exporting it to its group data document and importing
// that into another user's project, beside the XML work alone — the same
// document built, turned into text, parsed and read back, with no project.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/host/NvXml.h"
#include "Clustrel/host/Strathel.h"
#include "Clustrel/store/ClxManager.h"
#include "Host/KynClientFx/HostLogging.h"
#include "Host/KynPlatform/SqliteDb.h"
#include "Host/Sample/ReferenceProject.h"
#include "support/BenchRatios.h"

namespace {

constexpr int Assemblies = 2500;
constexpr int PartsPerAssembly = 4;   // 10,000 parts
constexpr int GroupMembers = 10000;
constexpr int ChildGroups = 100;

std::unique_ptr<SqliteDb> NewProject(std::string const& path, ReferenceProject& project) {
  for (char const* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
  ReferenceProjectOptions options;
  options.assemblies = Assemblies;
  options.partsPerAssembly = PartsPerAssembly;
  std::unique_ptr<SqliteDb> db = SqliteDb::Create(path.c_str(), ReferenceProjectGuid(options));
  project = BuildReferenceProject(*db, options);
  return db;
}

// Two projects built from the same options, so element ids agree: the
// exporting one holds the shared group, the importing one receives it.
struct SharingProjects {
  std::string targetPath;
  std::unique_ptr<SqliteDb> source;
  std::unique_ptr<SqliteDb> target;
  ReferenceProject sourceProject;
  ReferenceProject targetProject;
  KynElementId group = 0;

  SharingProjects() {
    HostLogging::EnableStderr(false);
    std::filesystem::path const dir = std::filesystem::temp_directory_path();
    source = NewProject((dir / "clx-bench-sharing-source.kyn").string(), sourceProject);
    targetPath = (dir / "clx-bench-sharing-target.kyn").string();
    target = NewProject(targetPath, targetProject);

    std::vector<KynElementId> parts;
    auto collect = [&parts](ReferenceAssembly const& a, auto const& self) -> void {
      parts.insert(parts.end(), a.parts.begin(), a.parts.end());
      for (ReferenceAssembly const& nested : a.assemblies) self(nested, self);
    };
    for (ReferenceAssembly const& a : sourceProject.assemblies) collect(a, collect);
    RefCountedPtr<CustomGroup> plan =
        CustomGroup::Create(*CustomGroupFolder::Get(*source, sourceProject.rootFolder), 0, KynCode::CreateEmpty());
    plan->SetUserLabel("Plan");
    plan->Insert();
    for (int i = 0; i < ChildGroups; ++i) {
      RefCountedPtr<CustomGroup> child = CustomGroup::Create(*plan, i + 1, KynCode::CreateEmpty());
      child->SetUserLabel(("Step " + std::to_string(i)).c_str());
      child->Insert();
    }
    for (int m = 0; m < GroupMembers && size_t(m) < parts.size(); ++m)
      ElementGroupsMembers::Insert(*plan, *source->Elements().GetElement(parts[size_t(m)]), m % 5);
    source->SaveChanges("benchmark shared group");
    group = plan->GetElementId();
  }

  RefCountedCPtr<CustomGroup> Group() const { return CustomGroup::Get(*source, group); }

  // The group a shared item lands in, as the sharing requests make it.
  RefCountedCPtr<CustomGroup> NewTarget() const {
    RefCountedPtr<CustomGroup> made = ClxManager::CreateShareableGroupOnBim(
        *CustomGroupFolder::Get(*target, targetProject.rootFolder), "Plan", "item", false);
    return made ? CustomGroup::Get(*target, made->GetElementId()) : nullptr;
  }

  // The importing project as a user opens it: nothing of it read yet.
  void ReopenTarget() {
    target.reset();
    target = SqliteDb::Open(targetPath.c_str(), false);
  }

  void Drop(KynElementId id) const {
    target->Elements().GetElement(id)->Delete();
    target->SaveChanges("benchmark cleanup");
  }
};

SharingProjects& Projects() {
  static SharingProjects projects;
  return projects;
}

Json::Value ImportInput(Json::Value const& exported) {
  Json::Value input(Json::objectValue);
  input["FileData"] = exported;
  input["FileData"]["LastDumpId"] = "dump";
  input["DataId"] = "item";
  return input;
}

void BM_ExportGroupDataDocument(benchmark::State& state) {
  RefCountedCPtr<CustomGroup> group = Projects().Group();
  size_t bytes = 0;
  for (auto _ : state) {
    Json::Value out;
    if (ClxManager::ExportCustomGroupToJson(*group, out) != 0) state.SkipWithError("the export failed");
    bytes = out["GroupData"].asString().size();
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ExportGroupDataDocument)->Unit(benchmark::kMillisecond);

// One import of the document into a new group; primed, when asked, by one
// import before the timed ones.
void RunImports(benchmark::State& state, bool reopenFirst) {
  SharingProjects& p = Projects();
  Json::Value exported;
  ClxManager::ExportCustomGroupToJson(*p.Group(), exported);
  Json::Value const input = ImportInput(exported);
  for (auto _ : state) {
    state.PauseTiming();
    if (reopenFirst) p.ReopenTarget();
    RefCountedCPtr<CustomGroup> target = p.NewTarget();
    state.ResumeTiming();
    if (ClxManager::ImportCustomGroupFromJson(target, input) != 0) state.SkipWithError("the import failed");
    state.PauseTiming();
    p.Drop(target->GetElementId());
    state.ResumeTiming();
  }
}

// The same file imported again and again: its members are read from the
// project's element cache after the first.
void BM_ImportGroupDataDocument(benchmark::State& state) { RunImports(state, false); }
BENCHMARK(BM_ImportGroupDataDocument)->Unit(benchmark::kMillisecond);

// Each import into the project just opened, so every member is read from the file.
void BM_ImportGroupDataDocumentFirstAfterOpening(benchmark::State& state) { RunImports(state, true); }
BENCHMARK(BM_ImportGroupDataDocumentFirstAfterOpening)->Unit(benchmark::kMillisecond);

// Sharing end to end as the project sync brings an item in: the export, then
// the group that receives it made and filled in one change, saved once.
void BM_ExportAndImportGroupDataDocument(benchmark::State& state) {
  SharingProjects& p = Projects();
  RefCountedCPtr<CustomGroup> group = p.Group();
  size_t members = 0;
  for (auto _ : state) {
    Json::Value exported;
    if (ClxManager::ExportCustomGroupToJson(*group, exported) != 0) state.SkipWithError("the export failed");
    RefCountedCPtr<CustomGroupFolder> root = CustomGroupFolder::Get(*p.target, p.targetProject.rootFolder);
    {
      Finalizer::Finalizer scope("BM_ExportAndImportGroupDataDocument", *p.target);
      if (!root || ClxManager::ImportNewShareableGroup(scope, *root, "Plan", ImportInput(exported)) != 0 ||
          !scope.Commit("benchmark import"))
        state.SkipWithError("the import failed");
    }
    state.PauseTiming();
    std::vector<KynElementId> const groups = root->QueryGroups();
    KynElementId const made = *std::max_element(groups.begin(), groups.end());   // the group just made
    members = ElementGroupsMembers::QueryMembers(*CustomGroup::Get(*p.target, made)).size();
    p.Drop(made);
    state.ResumeTiming();
  }
  state.counters["members"] = double(members);
}
BENCHMARK(BM_ExportAndImportGroupDataDocument)->Unit(benchmark::kMillisecond);

// What one member or child group is in the document.
struct DocumentEntry {
  std::string name;
  uint64_t id = 0;
  uint64_t classId = 0;
  uint64_t priority = 0;
};

// The same document from values at hand: built, turned into text, parsed, and
// every element's attributes read back.
void BM_SerialiseAndParseGroupDataXml(benchmark::State& state) {
  SharingProjects& p = Projects();
  RefCountedCPtr<CustomGroup> group = p.Group();
  std::vector<DocumentEntry> members, children;
  for (KynElementId const id : ElementGroupsMembers::QueryMembers(*group)) {
    KynElementCPtr member = p.source->Elements().GetElement(id);
    members.push_back({member->GetUserLabel(), id, member->GetClassId(),
                       uint64_t(int64_t(ElementGroupsMembers::QueryMemberPriority(*group, *member)))});
  }
  for (KynElementId const id : group->QueryChildGroups()) {
    RefCountedCPtr<CustomGroup> child = CustomGroup::Get(*p.source, id);
    children.push_back({child->GetUserLabel(), id, child->GetClassId(),
                        uint64_t(int64_t(child->GetPropertyValueInt32("Priority")))});
  }
  size_t read = 0;
  for (auto _ : state) {
    RefCountedPtr<NvXmlDom> document = NvXmlDom::CreateEmpty();
    NvXmlNode* root = document->AddNewElement("Root", nullptr, nullptr);
    root->AddAttributeStringValue("Name", group->GetUserLabel().c_str());
    for (DocumentEntry const& m : members) {
      NvXmlNode* element = document->AddNewElement("Selection", nullptr, root);
      element->AddAttributeStringValue("Name", m.name.c_str());
      element->AddAttributeUInt64Value("Id", m.id);
      element->AddAttributeUInt64Value("QoClassId", m.classId);
      element->AddAttributeUInt64Value("Prioritiy", m.priority);
    }
    for (DocumentEntry const& c : children) {
      NvXmlNode* element = document->AddNewElement("Folder", nullptr, root);
      element->AddAttributeStringValue("Name", c.name.c_str());
      element->AddAttributeUInt64Value("QoClassId", c.classId);
      element->AddAttributeUInt64Value("Prioritiy", c.priority);
    }
    Utf8String const text = document->ToString(0);

    NvXmlStatus status = NvXmlStatus::ReadError;
    RefCountedPtr<NvXmlDom> parsed = NvXmlDom::CreateAndReadFromString(status, text.data(), text.size());
    if (!parsed) state.SkipWithError("the text did not parse");
    read = 0;
    for (NvXmlNode* element = parsed->GetRootElement()->GetFirstChild(NvXmlNodeType::Element); element;
         element = element->GetNextSibling(NvXmlNodeType::Element)) {
      Utf8String name;
      uint64_t id = 0, priority = 0;
      element->GetAttributeStringValue(name, "Name");
      element->GetAttributeUInt64Value(id, "Id");
      element->GetAttributeUInt64Value(priority, "Prioritiy");
      benchmark::DoNotOptimize(element->GetName());
      benchmark::DoNotOptimize(id + priority + name.size());
      ++read;
    }
  }
  state.counters["elements"] = double(read);
}
BENCHMARK(BM_SerialiseAndParseGroupDataXml)->Unit(benchmark::kMillisecond);

// The project work the trip cannot do without, through the host calls the
// export and import make: the members' links with their priorities read in
// one statement and each member's snapshot taken in one project, the members
// looked up in the other and linked with one statement per priority, the
// child groups stored, and one save.
void BM_ProjectWorkOfGroupDataDocument(benchmark::State& state) {
  SharingProjects& p = Projects();
  RefCountedCPtr<CustomGroup> group = p.Group();
  std::vector<KynElementId> const children = group->QueryChildGroups();
  size_t linked = 0;
  for (auto _ : state) {
    std::vector<MemberLink> const links = ElementGroupsMembers::QueryMemberLinks(*group);
    std::vector<KynElementId> ids;
    ids.reserve(links.size());
    for (MemberLink const& link : links) ids.push_back(link.member);
    benchmark::DoNotOptimize(p.source->Elements().GetElements(ids));
    state.PauseTiming();
    RefCountedCPtr<CustomGroup> target = p.NewTarget();
    state.ResumeTiming();
    benchmark::DoNotOptimize(p.target->Elements().GetElements(ids));
    std::vector<KynElementId> added;
    ElementGroupsMembers::InsertEach(*target, links, &added);
    for (size_t c = 0; c < children.size(); ++c) CustomGroup::Create(*target, int(c), KynCode::CreateEmpty())->Insert();
    p.target->SaveChanges("benchmark project work");
    state.PauseTiming();
    linked = added.size();
    p.Drop(target->GetElementId());
    state.ResumeTiming();
  }
  state.counters["members"] = double(linked);
}
BENCHMARK(BM_ProjectWorkOfGroupDataDocument)->Unit(benchmark::kMillisecond);

bool const registered =
    RegisterBenchRatio({"Export and import of a shared group", "10,000 members, 100 child groups",
                        "BM_ExportAndImportGroupDataDocument", "BM_SerialiseAndParseGroupDataXml"}) &&
    RegisterBenchRatio({"Export and import of a shared group, against its project reads and writes",
                        "10,000 members, 100 child groups", "BM_ExportAndImportGroupDataDocument",
                        "BM_ProjectWorkOfGroupDataDocument"}) &&
    RegisterBenchRatio({"Import of a shared group, the same file again, against the XML alone",
                        "10,000 members, 100 child groups", "BM_ImportGroupDataDocument",
                        "BM_SerialiseAndParseGroupDataXml"}) &&
    RegisterBenchRatio({"Import of a shared group, first after opening the project, against the same file again",
                        "10,000 members, 100 child groups", "BM_ImportGroupDataDocumentFirstAfterOpening",
                        "BM_ImportGroupDataDocument"});

}  // namespace
