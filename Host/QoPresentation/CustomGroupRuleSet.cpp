// The "CustomGroup" rule set and its locater.
//
// What it draws: the root folder (code value "OrvDefault") is hidden, so its
// child folders and groups are the top nodes; a folder shows its folders, then
// its groups; a group shows its child groups, then its members (parts and
// assemblies); a group labelled "Hidden" without a code is hidden, its own
// children standing in its place; an assembly shows its owned assemblies, then
// its parts. Folders and groups are sorted by "Priority", larger first.
#include "Host/QoPresentation/CustomGroupRuleSet.h"

#include <mutex>

namespace PresentationEngine {

namespace {

// Each attribute that holds an expression is in single quotes because the expression's texts use
// double ones, and "<>" is written as entities because a raw "<" would break the XML. The two
// CustomGroup filters under a parent are exact opposites, so a group matches one of them and never
// both: label "Hidden" with code "A1" passes the first, label "Hidden" without a code passes the
// second, the hiding one. Change both together, or groups vanish or show twice. ClassName tests
// match one exact class, while IsOfClass also accepts classes derived from ConstructionAssembly.
constexpr char const* Xml = R"xml(<?xml version="1.0" encoding="utf-8"?>
<PresentationRuleSet RuleSetId="CustomGroup" VersionMajor="1" VersionMinor="0" SupportedSchemas="ConstructionPlanning,SorkCore">
    <SortingRule SchemaName="ConstructionPlanning" ClassName="CustomGroupFolder" PropertyName="Priority" SortAscending="false"/>
    <SortingRule SchemaName="ConstructionPlanning" ClassName="CustomGroup" PropertyName="Priority" SortAscending="false"/>

    <ImageIdOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "CustomGroupFolder"' ImageId='"QoClassImage://ConstructionPlanning:CustomGroupFolder"'/>
    <ImageIdOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "CustomGroup" ANDALSO this.CodeValue = NULL' ImageId='"QoClassImage://ConstructionPlanning:CustomGroup"'/>
    <ImageIdOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "CustomGroup"' ImageId='"QoInstanceImage://ConstructionPlanning:AdvancedQueryCustomGroup"'/>
    <ImageIdOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.QoInstance.IsOfClass("ConstructionAssembly", "ConstructionPlanning")' ImageId='"QoRelationshipClassImage://ConstructionPlanning:ConstructionAssembly"'/>
    <ImageIdOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "ConstructionPart"' ImageId='"QoInstanceImage://ConstructionPlanning:ConstructionPart"'/>
    <LabelOverride Condition='ThisNode.IsInstanceNode ANDALSO this.UserLabel &lt;&gt; ""' Label='this.UserLabel' Description='this.UserLabel'/>

    <RootNodeRule>
        <InstancesOfSpecificClasses ClassNames="ConstructionPlanning:CustomGroupFolder" InstanceFilter='this.CodeValue = "OrvDefault"' HideNodesInHierarchy="true"/>
    </RootNodeRule>

    <ChildNodeRule Condition='ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName = "CustomGroupFolder"'>
        <RelatedInstances RelationshipClassNames="SorkCore:ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:CustomGroupFolder" RequiredDirection="Forward"/>
        <RelatedInstances RelationshipClassNames="SorkCore:ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:CustomGroup" RequiredDirection="Forward" InstanceFilter='this.UserLabel &lt;&gt; "Hidden" ORELSE this.CodeValue &lt;&gt; NULL'/>
        <RelatedInstances RelationshipClassNames="SorkCore:ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:CustomGroup" RequiredDirection="Forward" InstanceFilter='this.UserLabel = "Hidden" ANDALSO this.CodeValue = NULL' HideNodesInHierarchy="true"/>
    </ChildNodeRule>

    <ChildNodeRule Condition='ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName = "CustomGroup"'>
        <RelatedInstances RelationshipClassNames="SorkCore:ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:CustomGroup" RequiredDirection="Forward" InstanceFilter='this.UserLabel &lt;&gt; "Hidden" ORELSE this.CodeValue &lt;&gt; NULL'/>
        <RelatedInstances RelationshipClassNames="SorkCore:ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:CustomGroup" RequiredDirection="Forward" InstanceFilter='this.UserLabel = "Hidden" ANDALSO this.CodeValue = NULL' HideNodesInHierarchy="true"/>
        <RelatedInstances RelationshipClassNames="SorkCore:ElementGroupsMembers" RelatedClassNames="ConstructionPlanning:ConstructionPart,ConstructionAssembly" RequiredDirection="Forward"/>
    </ChildNodeRule>

    <ChildNodeRule Condition='ParentNode.IsInstanceNode ANDALSO ParentNode.QoInstance.IsOfClass("ConstructionAssembly", "ConstructionPlanning")'>
        <RelatedInstances RelationshipClassNames="SorkCore:ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:ConstructionAssembly" RequiredDirection="Forward"/>
        <RelatedInstances RelationshipClassNames="SorkCore:ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:ConstructionPart" RequiredDirection="Forward"/>
    </ChildNodeRule>
</PresentationRuleSet>
)xml";

// Answers for one id only, and parses the XML on the first request for that id rather than on
// construction. The parsed rule set is then shared by all later callers of the same locater.
class CustomGroupRuleSetLocater : public RefCounted<RuleSetLocater> {
 public:
  // The null test must come first, since a string is built from the id right after it. A foreign
  // id and a text that could not be read both give an empty list, so a caller can't tell them
  // apart from the result.
  RuleSetList LocateRuleSets(char const* rulesetId) override {
    if (!rulesetId || Utf8String(rulesetId) != CustomGroupRuleSetId) return {};
    PresentationRuleSetPtr const ruleset = RuleSet();
    if (!ruleset) return {};
    // Runs on every successful request, not just on the one that parsed the text, so the same rule
    // set object is passed to it repeatedly.
    OnRulesetCreated(*ruleset);
    return {ruleset};
  }
  std::vector<Utf8String> GetRuleSetIds() override { return {CustomGroupRuleSetId}; }
  int GetPriority() const override { return CustomGroupLocaterPriority; }
  // The text never changes, so the rule set read from it never goes stale.
  void InvalidateCache(char const*) override {}

 private:
  // Threads that arrive during the first read wait for it and then get the same pointer. A null
  // result counts as done and is kept, so the read is not tried again; an exception leaves the
  // flag unset, and the next call reads anew.
  PresentationRuleSetPtr RuleSet() {
    std::call_once(m_readOnce, [this] { m_ruleset = PresentationRuleSet::ReadFromXmlString(Xml); });
    return m_ruleset;
  }

  // Guards m_ruleset, which is written only inside the call_once and read only after it; that
  // order is why the read needs no lock.
  std::once_flag m_readOnce;
  PresentationRuleSetPtr m_ruleset;
};

}  // namespace

// Points at a literal that lives as long as the program, so the caller must not free it.
char const* CustomGroupRuleSetXml() { return Xml; }

// Every call makes a separate locater with its own flag and rule set, so the text is read once per
// locater, not once per process.
RefCountedPtr<RuleSetLocater> CreateCustomGroupRuleSetLocater() {
  return RefCountedPtr<RuleSetLocater>(new CustomGroupRuleSetLocater());
}

}  // namespace PresentationEngine
