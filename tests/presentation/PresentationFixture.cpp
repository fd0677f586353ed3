// The presentation test fixture.
#include "presentation/PresentationFixture.h"

#include <algorithm>

#include "Clustrel/host/Strathel.h"

// Provides a locater that serves rule sets from texts in memory, and a fixture that registers it
// with a fresh engine on top of the test project. A lookup parses the text anew each time, counts
// it and announces the result; a null id is treated as "", and an unknown id or unreadable text
// returns an empty list with neither count nor announcement. The remaining helpers build request
// options, flatten the project's assembly tree into sorted id lists, and read or add elements.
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
  // Runs in the reverse order of SetUp: the engine goes first, while the locater registered with
  // it and the project underneath still exist.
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

namespace {

// Walks depth first and appends to both lists without clearing them, which lets AllParts start
// from the loose parts. A caller that wants one list ignores the other.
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
  // The first aspect that has the property wins, whatever its class; if none has it, the result is
  // a null JSON value.
  for (auto const& [classId, properties] : Sqlite().GetAspects(id))
    if (properties.isMember(property)) return properties[property];
  return Json::Value();
}

KynElementId PresentationFixture::AddQueryGroup(KynElementId parent, char const* label, char const* codeValue,
                                                int priority) {
  // The parent's id in hex is part of the code, so parent 26 gives "0x1a" and the same code value
  // can be told apart under different parents.
  KynCode const code(
      KynCode::NullSpecId,
      "0x" +
          [&] {
            // A 64-bit id needs at most 16 hex digits plus the terminator, so 32 characters are
            // enough.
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
