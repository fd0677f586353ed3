// The presentation test fixture.
#include "presentation/PresentationFixture.h"

#include <algorithm>

#include "Clustrel/host/Strathel.h"
#include "Host/QoPresentation/TreeDump.h"

RuleSetList TextLocater::LocateRuleSets(char const* rulesetId) {
  auto const found = texts.find(rulesetId ? rulesetId : "");
  if (found == texts.end()) return {};
  PresentationRuleSetPtr ruleset = PresentationRuleSet::ReadFromXmlString(found->second);
  if (!ruleset) return {};
  ++located;
  OnRulesetCreated(*ruleset);
  return {ruleset};
}

void PresentationFixture::SetUp() {
  ProjectFixture::SetUp();
  m_engine = std::make_unique<RulesDrivenQoPresentationManager>();
  m_texts = RefCountedPtr<TextLocater>(new TextLocater());
  m_engine->GetLocaters().RegisterLocater(m_texts);
}

void PresentationFixture::TearDown() {
  m_engine.reset();
  m_texts = nullptr;
  ProjectFixture::TearDown();
}

Json::Value PresentationFixture::Options(char const* rulesetId) const {
  Json::Value options(Json::objectValue);
  options[CommonOptions::OPTION_NAME_RulesetId] = rulesetId;
  options[CommonOptions::OPTION_NAME_Locale] = "";
  return options;
}

Json::Value PresentationFixture::Dump(char const* rulesetId, Json::Value const& settings) {
  Json::Value tree;
  EXPECT_EQ(PresentationEngine::TREE_DUMP_Success,
            PresentationEngine::DumpTree(*m_engine, &Db(), rulesetId, settings, tree))
      << rulesetId;
  return tree["nodes"];
}

Json::Value PresentationFixture::Inst(KynElementId id, Json::Value children) {
  KynElementCPtr const element = Db().Elements().GetElement(id);
  EXPECT_TRUE(element) << id;
  Json::Value node(Json::objectValue);
  node["key"]["classId"] = Json::UInt64(element ? element->GetClassId() : 0);
  node["key"]["instanceId"] = Json::UInt64(id);
  node["label"] = element ? element->GetUserLabel() : Utf8String();
  node["children"] = std::move(children);
  return node;
}

Json::Value PresentationFixture::Grouping(char const* property, Json::Value value, Json::Value children) {
  Json::Value node(Json::objectValue);
  node["key"]["grouping"] = property;
  node["label"] = value.isNull() ? "Not specified" : value == "" ? "(empty text)" : value.asString();
  node["key"]["value"] = std::move(value);
  node["children"] = std::move(children);
  return node;
}

Json::Value PresentationFixture::List(std::vector<Json::Value> nodes) {
  Json::Value list(Json::arrayValue);
  for (Json::Value& node : nodes) list.append(std::move(node));
  return list;
}

namespace {

void CollectAssembly(ReferenceAssembly const& assembly, std::vector<KynElementId>& parts,
                     std::vector<KynElementId>& assemblies) {
  assemblies.push_back(assembly.id);
  parts.insert(parts.end(), assembly.parts.begin(), assembly.parts.end());
  for (ReferenceAssembly const& nested : assembly.assemblies) CollectAssembly(nested, parts, assemblies);
}

}  // namespace

std::vector<KynElementId> PresentationFixture::AllParts() const {
  std::vector<KynElementId> parts = m_project.looseParts, assemblies;
  for (ReferenceAssembly const& assembly : m_project.assemblies) CollectAssembly(assembly, parts, assemblies);
  std::sort(parts.begin(), parts.end());
  return parts;
}

std::vector<KynElementId> PresentationFixture::AllAssemblies() const {
  std::vector<KynElementId> parts, assemblies;
  for (ReferenceAssembly const& assembly : m_project.assemblies) CollectAssembly(assembly, parts, assemblies);
  std::sort(assemblies.begin(), assemblies.end());
  return assemblies;
}

Json::Value PresentationFixture::AspectValue(KynElementId id, char const* property) {
  for (auto const& [classId, properties] : Sqlite().GetAspects(id))
    if (properties.isMember(property)) return properties[property];
  return Json::Value();
}

KynElementId PresentationFixture::AddQueryGroup(KynElementId parent, char const* label, char const* codeValue,
                                                int priority) {
  KynCode const code(
      KynCode::NullSpecId,
      "0x" +
          [&] {
            char buffer[32];
            snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(parent));
            return Utf8String(buffer);
          }(),
      codeValue);
  return AddGroup(parent, label, code, priority);
}

KynClassId PresentationFixture::ClassId(char const* schema, char const* name) const {
  return m_db->Schemas().GetClassId(schema, name);
}
