// The rule set of a generated group: every assembly (or every part) of the
// project with its aspect as "Info", grouped by the chosen properties in the
// chosen order. The aspect class of the first property decides which elements
// are listed.
#include "Clustrel/rules/GeneratedClxRuleSet.h"

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/rules/RuleSetTemplates.h"

namespace {

// The element class whose instances carry the aspect class; empty when none does.
char const* RootClassOf(Utf8String const& aspectClass) {
  if (aspectClass == "SystemComponentAssemblyInfo" || aspectClass == "ConstructionComponentAssemblyInfo")
    return "ConstructionAssembly";
  if (aspectClass == "ConstructionPartInfo") return "ConstructionPart";
  return "";
}

Utf8String TextMember(Json::Value const& property, char const* name) {
  return ClxJson::ReadText(ClxJson::Member(property, name));
}

}  // namespace

Utf8String GeneratedClxRuleSet::Text(Utf8String const& rulesetId, Json::Value const& properties) {
  // Whatever was stored: only an array lists properties.
  using RuleSetTemplates::XmlText;
  if (!properties.isArray() || properties.empty())
    return RuleSetTemplates::Fill(RuleSetTemplates::EmptyRuleSet, {XmlText(rulesetId)});
  Utf8String const first = TextMember(properties[0], "className");
  Utf8String grouping;
  // Names come from whoever stored the choice: as values, never as markup.
  for (Json::Value const& property : properties)
    grouping += RuleSetTemplates::Fill(RuleSetTemplates::PropertyGroupingRule,
                                       {XmlText(TextMember(property, "className")), XmlText(TextMember(property, "name"))});
  return RuleSetTemplates::Fill(RuleSetTemplates::GeneratedRuleSet,
                                {XmlText(rulesetId), grouping, RootClassOf(first), XmlText(first)});
}

RefCountedPtr<PresentationRuleSet> GeneratedClxManager::GenerateRuleset(CustomGroup const& group) {
  if (!GroupEntryExist(group)) {
    ClxLog::ErrorIn(ClxLog::GeneratedClxManager, "GeneratedClxManager.GenerateRuleset",
                    "group entry with passed id does not exist");
    return nullptr;
  }
  Json::Value entry;
  GroupJson(group, entry);
  return PresentationRuleSet::ReadFromXmlString(
      GeneratedClxRuleSet::Text(RuleSetId(group.GetElementId()), ClxJson::Member(entry, "properties")));
}
