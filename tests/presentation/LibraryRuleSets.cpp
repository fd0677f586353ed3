// Rule-set texts filled in from the library's templates the way the library
// fills them, so that drawing tests read exactly what the library writes.
#include "presentation/LibraryRuleSets.h"

#include <cctype>

#include "Clustrel/host/Seekwell.h"

namespace LibraryRuleSets {

namespace {

// Takes one value, the id. It has no root rule, so a tree drawn from it is empty.
char const* const EmptyRuleSet = R"tpl(<?xml version="1.0" encoding="utf-8"?>
<PresentationRuleSet RuleSetId="%s" VersionMajor="1" VersionMinor="3" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation="PresentationRuleSetSchema.xsd"/>
    )tpl";

// Takes four values in this order: id, grouping rules, element class of the roots, aspect class
// joined to them as Info. The two child rules share one condition and both apply, owned assemblies
// before parts. The condition compares the class name exactly, so an assembly of another class
// does not open.
char const* const GeneratedRuleSet = R"tpl(<?xml version="1.0" encoding="utf-8"?>
<PresentationRuleSet
RuleSetId="%s"
VersionMajor="1"
VersionMinor="3"
SupportedSchemas="ConstructionPlanning,SorkCore,voDesignData"
xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
xsi:noNamespaceSchemaLocation="PresentationRuleSetSchema.xsd">
    <!-- ================================================================================================== -->
    <!-- Image overrides-->
    <!-- ================================================================================================== -->
    <ImageIdOverride Condition='ThisNode.IsClassGroupingNode OR ThisNode.IsPropertyGroupingNode' ImageId='"QoLiteralImage://ORGANIZER"'/>
    <ImageIdOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "ConstructionAssembly"' ImageId='"QoRelationshipClassImage://ConstructionPlanning:ConstructionAssembly"'/>
    <ImageIdOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "ConstructionPart"' ImageId='"QoInstanceImage://ConstructionPlanning:ConstructionPart"'/>

    <!-- ================================================================================================== -->
    <!-- Label overrides-->
    <!-- ================================================================================================== -->
    <LabelOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "ConstructionAssembly"' Label='this.UserLabel' Description='this.UserLabel'/>
    <LabelOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "ConstructionPart"' Label='this.UserLabel' Description='this.UserLabel'/>

    <!-- ================================================================================================== -->
    <!-- Grouping overrides-->
    <!-- ================================================================================================== -->
    %s
    <!-- ================================================================================================== -->
    <!-- Root node rules                                                                                    -->
    <!-- ================================================================================================== -->
    <RootNodeRule>
        <InstancesOfSpecificClasses ClassNames='ConstructionPlanning:%s' GroupByClass="false" GroupByLabel="false">
            <RelatedInstance RelationshipName="SorkCore:ElementOwnsUniqueAspect" ClassName="voDesignData:%s" RelationshipDirection="Forward" Alias="Info"/>
        </InstancesOfSpecificClasses>
    </RootNodeRule>

    <!-- ================================================================================================== -->
    <!-- Child node rules                                                                                   -->
    <!-- ================================================================================================== -->
    <ChildNodeRule Condition='ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName = "ConstructionAssembly"'>
        <RelatedInstances RelationshipClassNames="SorkCore:ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:ConstructionAssembly" RequiredDirection="Forward" GroupByClass="false" GroupByLabel="false">
            <RelatedInstance RelationshipName='SorkCore:ElementOwnsUniqueAspect' ClassName='voDesignData:ConstructionComponentAssemblyInfo' RelationshipDirection='Forward' Alias='Info'/>
        </RelatedInstances>
    </ChildNodeRule>

    <ChildNodeRule Condition='ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName = "ConstructionAssembly"'>
        <RelatedInstances RelationshipClassNames="SorkCore:ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:ConstructionPart" RequiredDirection="Forward" GroupByClass="false" GroupByLabel="false">
            <RelatedInstance RelationshipName='SorkCore:ElementOwnsUniqueAspect' ClassName='voDesignData:ConstructionPartInfo' RelationshipDirection='Forward' Alias='Info'/>
        </RelatedInstances>
    </ChildNodeRule>
</PresentationRuleSet>
    )tpl";

// Takes the aspect class, then the property. A group is made even for a single item, so a value
// held by one element still gets its own node.
char const* const PropertyGroupingRule = R"tpl(<GroupingRule SchemaName='voDesignData' ClassName='%s'>
        <PropertyGroup PropertyName='%s' CreateGroupForSingleItem='true' ImageId='QoInstanceImage://ConstructionPlanning:AdvancedQueryGroupingFolder'/>
    </GroupingRule>
    )tpl";

// Takes four values: id, sorting rule, root rules, child rules. Fill knows nothing of XML
// comments, so the commented-out root rule spells its placeholder as "percent s". A real
// placeholder there would use up the root rules and shift the child rules into the wrong slot.
char const* const GroupTreeRuleSet = R"tpl(<?xml version="1.0" encoding="utf-8"?>
<PresentationRuleSet
    RuleSetId="%s"
    VersionMajor="1"
    VersionMinor="3"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
    SupportedSchemas="ConstructionPlanning,SorkCore"
    xsi:noNamespaceSchemaLocation="..\..\..\..\qoobjects\src\presentation\PresentationRules\xsd\PresentationRuleSetSchema.xsd">
    <!-- ================================================================================================== -->
    <!-- User settings                                                                                      -->
    <!-- ================================================================================================== -->
    <UserSettings>
        <UserSettingsItem Id="customGroupID" Label="customGroupLabel" />
    </UserSettings>

    <!-- ================================================================================================== -->
    <!-- Sorting rules                                                           -->
    <!-- ================================================================================================== -->
    %s

    <!-- ================================================================================================== -->
    <!-- Image overrides                                                                                    -->
    <!-- ================================================================================================== -->
    <ImageIdOverride Condition='ThisNode.IsInstanceNode AndAlso ThisNode.ClassName = "CustomGroup" ANDALSO this.CodeValue = NULL' ImageId='"QoClassImage://ConstructionPlanning:CustomGroup"'/>
    <ImageIdOverride Condition='ThisNode.IsInstanceNode ANDALSO ThisNode.ClassName = "CustomGroup" ANDALSO this.CodeValue &lt;&gt; NULL' ImageId='"QoInstanceImage://ConstructionPlanning:AdvancedQueryCustomGroup"'/> 
    <ImageIdOverride Condition='ThisNode.IsInstanceNode AndAlso ThisNode.ClassName = "ConstructionAssembly"' ImageId='"QoRelationshipClassImage://ConstructionPlanning:ConstructionAssembly"'/>
    <ImageIdOverride Condition='ThisNode.IsInstanceNode AndAlso ThisNode.ClassName = "ConstructionPart"' ImageId='"QoInstanceImage://ConstructionPlanning:ConstructionPart"'/>

    <!-- ================================================================================================== -->
    <!-- Label overrides                                                                                    -->
    <!-- ================================================================================================== -->
    <LabelOverride Condition='ThisNode.IsInstanceNode AndAlso ThisNode.ClassName = "CustomGroup"' Label='this.UserLabel' Description='this.UserLabel'/>
    <LabelOverride Condition='ThisNode.IsInstanceNode AndAlso ThisNode.ClassName = "ConstructionPart"' Label='this.UserLabel' Description='this.UserLabel'/>
    <LabelOverride Condition='ThisNode.IsInstanceNode AndAlso ThisNode.ClassName = "ConstructionAssembly"' Label='this.UserLabel' Description='this.UserLabel'/>
  
    <!-- ================================================================================================== -->
    <!-- Content rules                                                                                    -->
    <!-- ================================================================================================== -->

    <ContentRule Condition='ContentDisplayType &lt;&gt; "PropertyPane" ANDALSO (SelectedNode.IsInstanceNode ANDALSO SelectedNode.QoInstance.IsOfClass("CustomGroup", "ConstructionPlanning"))' OnlyIfNotHandled='true'>
        <ContentRelatedInstances RelationshipClassNames="SorkCore:ElementGroupsMembers,ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:ConstructionPart,ConstructionAssembly,CustomGroup"  RequiredDirection='Forward' IsRecursive='true' />
        <SelectedNodeInstances />
    </ContentRule>

    <ContentRule Condition='ContentDisplayType &lt;&gt; "PropertyPane" ANDALSO (SelectedNode.IsInstanceNode ANDALSO SelectedNode.QoInstance.IsOfClass("Element", "SorkCore"))' OnlyIfNotHandled='true'>
        <ContentRelatedInstances RelationshipClassNames='SorkCore:ElementOwnsChildElements' RelatedClassNames='SorkCore:Element' RequiredDirection='Forward' IsRecursive='true' />
        <SelectedNodeInstances />
    </ContentRule>
    
    <ContentRule OnlyIfNotHandled='true'>
        <SelectedNodeInstances />
    </ContentRule>
  
    <!-- ================================================================================================== -->
    <!-- Root node rules                                                                                    -->
    <!-- ================================================================================================== -->
    <!-- <RootNodeRule>  -->
    <!--    <InstancesOfSpecificClasses ClassNames='ConstructionPlanning:CustomGroup' InstanceFilter='this.QoInstanceId = percent s' GroupByClass="false" GroupByLabel="false" HideNodesInHierarchy="true"/> -->
    <!-- </RootNodeRule>  -->
    %s
    <!-- ================================================================================================== -->
    <!-- Child node rules                                                                                   -->
    <!-- ================================================================================================== -->
    %s

</PresentationRuleSet>
    )tpl";

// Descending order, so a group of priority 5 comes before those of 2 and 1.
char const* const PrioritySortingRule =
    R"tpl(<SortingRule SchemaName="ConstructionPlanning" ClassName="CustomGroup" PropertyName="Priority" SortAscending="false"/>)tpl";

// The group with the given id is the root but hidden, so its children become the visible top level
// of the tree.
char const* const HiddenGroupRoot = R"tpl(
<RootNodeRule>
<InstancesOfSpecificClasses ClassNames='ConstructionPlanning:CustomGroup' InstanceFilter='this.QoInstanceId = %s' GroupByClass="false" GroupByLabel="false" HideNodesInHierarchy="true"/>
</RootNodeRule>
)tpl";

// Child groups fall into three disjoint cases: no code value and not labelled "Hidden", no code
// value and labelled so, or with a code value. Only the second is hidden, which lifts its members
// into the parent's list. The parent must have no code value, so a query group gets nothing from
// here and depends on QueryChildRules. Assemblies open onto owned assemblies but not onto parts.
char const* const GroupChildren = R"tpl(
<ChildNodeRule Condition='ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName = "CustomGroup" ANDALSO ParentNode.QoInstance.CodeValue = NULL'>
<InstancesOfSpecificClasses ClassNames="ConstructionPlanning:CustomGroup" InstanceFilter='this.Parent.Id = parent.QoInstanceId ANDALSO this.CodeValue = NULL ANDALSO this.UserLabel &lt;&gt; "Hidden"' GroupByClass="false" GroupByLabel="false" HideNodesInHierarchy="false"/>
<InstancesOfSpecificClasses ClassNames="ConstructionPlanning:CustomGroup" InstanceFilter='this.Parent.Id = parent.QoInstanceId ANDALSO this.CodeValue = NULL ANDALSO this.UserLabel = "Hidden"' GroupByClass="false" GroupByLabel="false" HideNodesInHierarchy="true"/>
<InstancesOfSpecificClasses ClassNames="ConstructionPlanning:CustomGroup" InstanceFilter='this.Parent.Id = parent.QoInstanceId ANDALSO this.CodeValue &lt;&gt; NULL' GroupByClass="false" GroupByLabel="false" HideNodesInHierarchy="false" />
<RelatedInstances RelationshipClassNames="SorkCore:ElementGroupsMembers" RelatedClassNames="ConstructionPlanning:ConstructionPart,ConstructionAssembly" RequiredDirection="Forward" GroupByClass="false" GroupByLabel="false" />
</ChildNodeRule>
<ChildNodeRule Condition='ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName = "ConstructionAssembly"'>
<RelatedInstances RelationshipClassNames="SorkCore:ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:ConstructionAssembly" RequiredDirection="Forward" GroupByClass="false" GroupByLabel="false" />
</ChildNodeRule>
)tpl";

// Here one specification covers child groups with and without a code value and hides them all, so
// the members of the whole subtree form one list. The label filter applies to members alone:
// filtering the groups would cut off everything below them. No rule opens an assembly.
char const* const GroupChildrenForSearch = R"tpl(
<ChildNodeRule Condition='ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName = "CustomGroup" ANDALSO ParentNode.QoInstance.CodeValue = NULL'>
<InstancesOfSpecificClasses ClassNames="ConstructionPlanning:CustomGroup" InstanceFilter='this.Parent.Id = parent.QoInstanceId' GroupByClass="false" GroupByLabel="false" HideNodesInHierarchy="true"/>
<RelatedInstances RelationshipClassNames="SorkCore:ElementGroupsMembers" RelatedClassNames="ConstructionPlanning:ConstructionPart,ConstructionAssembly" InstanceFilter='this.UserLabel like GetSettingValue("itemLabel")' RequiredDirection="Forward" GroupByClass="false" GroupByLabel="false" />
</ChildNodeRule>
)tpl";

// Two rules with the same condition, so an assembly lists its owned assemblies first and its parts
// after them. GroupChildren has no rule for the parts.
char const* const AssemblyChildren = R"tpl(
<ChildNodeRule Condition='ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName = "ConstructionAssembly"'>
<RelatedInstances RelationshipClassNames="SorkCore:ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:ConstructionAssembly" RequiredDirection="Forward" GroupByClass="false" GroupByLabel="false"  >
<RelatedInstance RelationshipName='SorkCore:ElementOwnsUniqueAspect' ClassName='voDesignData:ConstructionComponentAssemblyInfo' RelationshipDirection='Forward' Alias='Info'/>
</RelatedInstances>
</ChildNodeRule>

<ChildNodeRule Condition='ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName = "ConstructionAssembly"'>
<RelatedInstances RelationshipClassNames="SorkCore:ElementOwnsChildElements" RelatedClassNames="ConstructionPlanning:ConstructionPart" RequiredDirection="Forward" GroupByClass="false" GroupByLabel="false">
<RelatedInstance RelationshipName='SorkCore:ElementOwnsUniqueAspect' ClassName='voDesignData:ConstructionPartInfo' RelationshipDirection='Forward' Alias='Info'/>
</RelatedInstances>
</ChildNodeRule>
)tpl";

// Takes instance classes, filter, related class, relationship and grouping rules, in that order.
// The filter sits inside double quotes, so its own quotes must arrive as entities. It addresses
// the aspect through the alias Info.
char const* const QueryRootNodeRule = R"tpl(
    <RootNodeRule>
<InstancesOfSpecificClasses ClassNames='%s' GroupByClass="false" GroupByLabel="false" InstanceFilter=" %s " HideNodesInHierarchy="false">
<RelatedInstance ClassName="%s" RelationshipName="%s"  RelationshipDirection="Forward" Alias="Info"/>
</InstancesOfSpecificClasses>
%s
    </RootNodeRule>
)tpl";

// Takes the code value first, then the same five values as the root rule. The code value ties the
// rule to one query group: only a parent carrying that value shows these results.
char const* const QueryChildNodeRule = R"tpl(
<ChildNodeRule Condition = 'ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName ="CustomGroup" ANDALSO ParentNode.QoInstance.CodeValue = "%s" ' >
<InstancesOfSpecificClasses ClassNames = "%s" GroupByClass="false" GroupByLabel="false" InstanceFilter = "%s">
<RelatedInstance ClassName = "%s" RelationshipName = "%s" Alias = "Info" />
</InstancesOfSpecificClasses>
%s
</ChildNodeRule>)tpl";

// Already escaped, so it has to be appended after EscapeFilterExpression has run. Passed through
// it, the entities would be escaped a second time and "this" would turn into "Info", making the
// filter look for the label on the aspect instead of the element.
char const* const LabelFilter = R"tpl( AND ( this.UserLabel like GetSettingValue(&quot;itemLabel&quot;) ) )tpl";

// Case matters here, unlike in ContainsNoCase.
bool Contains(Utf8String const& text, char const* part) { return text.find(part) != Utf8String::npos; }

// Both strings come by value because they are lowered in place. The cast to unsigned char is
// needed since tolower is undefined for negative values, which bytes beyond ASCII can have where
// char is signed.
bool ContainsNoCase(Utf8String text, Utf8String part) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : part) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text.find(part) != Utf8String::npos;
}

// The search resumes after the inserted text. Replacing "&" by "&amp;" would otherwise find the
// new ampersand again and go on without end. The text to find must not be empty.
void ReplaceAll(Utf8String& text, char const* from, char const* to) {
  Utf8String const f(from), t(to);
  for (size_t at = text.find(f); at != Utf8String::npos; at = text.find(f, at + t.size()))
    text.replace(at, f.size(), t);
}

// A name or value as an attribute holds it: markup characters as entities,
// line ends and tabs as character references.
Utf8String Attr(Utf8String const& text) {
  // One pass over the input, so an ampersand written as part of an entity is not escaped again.
  // Line ends and tabs need references because an XML parser turns them into spaces when they
  // stand literally in an attribute.
  Utf8String out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if (c == '\'') out += "&apos;";
    else if (c == '\n') out += "&#10;";
    else if (c == '\r') out += "&#13;";
    else if (c == '\t') out += "&#9;";
    else out.push_back(c);
  }
  return out;
}

// Letters, digits and the underscore continue a name, while a dot ends it. That is why "this" in
// "this.Zone" counts as a whole word.
bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// "this" as a whole name outside string literals becomes "Info".
Utf8String ThisToInfo(Utf8String const& expression) {
  // For example, this.Zone = "this" becomes Info.Zone = "this": the first is a whole word outside
  // quotes, the second lies inside a literal. Names such as thisNode or _this stay as they are.
  Utf8String out;
  bool inText = false;
  for (size_t i = 0; i < expression.size(); ++i) {
    char const c = expression[i];
    // Literals are recognised by the plain quote character, so this has to run before quotes are
    // turned into entities. A doubled quote flips the state twice and leaves it unchanged.
    if (c == '"') inText = !inText;
    // compare shortens its range at the end of the string, so a tail of fewer than four characters
    // simply doesn't match. The two neighbour checks treat the start and end of the text as word
    // boundaries.
    bool const word = !inText && expression.compare(i, 4, "this") == 0 && (i == 0 || !IsNamePart(expression[i - 1])) &&
                      (i + 4 >= expression.size() || !IsNamePart(expression[i + 4]));
    if (word) {
      out += "Info";
      // Three here and one from the loop step over the four letters of the word.
      i += 3;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Holds the three names as strings of its own, so they remain after the parser's result goes out
// of scope at the end of FormSet.
struct Info {
  Utf8String instanceClasses, relationship, relatedClass;
};

// FormQoExpression of one query set; false when the parser refuses it.
bool FormSet(std::vector<Json::Value> const& set, Utf8String& expression, std::vector<Info>& infos) {
  // A fresh parser for each set keeps the conditions of one set out of the next set's expression.
  Seekwell::AdvancedSearchQueryParser parser;
  // Taken by value because the flag below is added to the query. The caller's JSON stays
  // unchanged.
  for (Json::Value query : set) {
    query["FromClx"] = true;
    parser.AddJsonQuery(query);
  }
  Seekwell::PresentationRulesQueryInfos found;
  // Any result other than 0 counts as refusal. Nothing has been added to infos at this point, but
  // the expression may have been touched, so callers must not use it.
  if (parser.FormQoExpression(expression, found) != 0) return false;
  for (Seekwell::QueryInfo const& info : found.GetAllInfos())
    infos.push_back({info.GetInstanceClassNames(), info.GetRelationshipName(), info.GetRelatedClassName()});
  return true;
}

// The query sets of one entry: cut before every query after the first whose connective is "Or".
std::vector<std::vector<Json::Value>> QuerySets(Json::Value const& queries) {
  // Starts with one empty set, so an empty array gives a single set without queries, not zero
  // sets. The connectives And, And, Or give two sets: queries 0 and 1, then query 2.
  std::vector<std::vector<Json::Value>> sets(1);
  for (Json::ArrayIndex i = 0; i < queries.size(); ++i) {
    Json::Value const& query = queries[i];
    // The type is checked before asString, so a query without a connective, or with one that isn't
    // text, stays in the current set. The first query can't open another set, as that would leave
    // an empty one in front.
    if (i > 0 && query["Condition"]["LogicalValue"].isString() && query["Condition"]["LogicalValue"].asString() == "Or")
      sets.emplace_back();
    sets.back().push_back(query);
  }
  return sets;
}

// Rules are joined in query order, which is the order of the grouping levels: a set of Material
// and Level groups by Material first.
Utf8String GroupingsOfSet(std::vector<Json::Value> const& set) {
  Utf8String rules;
  for (Json::Value const& query : set) rules += QueryGroupingRules(query);
  return rules;
}

}  // namespace

// Values are used strictly in order: a missing one becomes empty text and a surplus one is
// ignored. They are copied as they stand and not searched for further placeholders, so callers
// must escape plain text beforehand and may pass finished XML. With "a %s b %s" and one value x,
// the result is "a x b " with nothing after it.
Utf8String Fill(char const* tpl, std::vector<Utf8String> const& values) {
  Utf8String out;
  size_t next = 0;
  for (char const* p = tpl; *p; ++p) {
    // Looking one character ahead is within bounds, since p[0] is not the terminator here. A
    // percent sign before any other character is copied unchanged.
    if (p[0] == '%' && p[1] == 's') {
      out += next < values.size() ? values[next] : Utf8String();
      ++next;
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

Utf8String EmptyRuleSetText(Utf8String const& id) { return Fill(EmptyRuleSet, {Attr(id)}); }

// The class of the first property decides which elements are the roots and which aspect is joined
// to them. Later properties add only grouping rules, so for Level followed by Zone the parts are
// grouped by level and then by zone inside each level.
Utf8String GeneratedRuleSetText(KynElementId groupId,
                                std::vector<std::pair<Utf8String, Utf8String>> const& properties) {
  // Group 0 gets an empty id instead of the prefix followed by a zero.
  Utf8String const id = groupId == 0 ? Utf8String() : "GeneratedClx" + std::to_string(groupId);
  // Must return before properties[0] is read below, which needs at least one entry.
  if (properties.empty()) return EmptyRuleSetText(id);
  Utf8String const first = properties[0].first;
  Utf8String root;
  // Both assembly aspect classes lead to the same element class. The aspect class itself is passed
  // on separately, and this is how assemblies with the other aspect stay ungrouped.
  if (first == "SystemComponentAssemblyInfo" || first == "ConstructionComponentAssemblyInfo")
    root = "ConstructionAssembly";
  if (first == "ConstructionPartInfo") root = "ConstructionPart";
  Utf8String grouping;
  for (auto const& [cls, name] : properties) grouping += Fill(PropertyGroupingRule, {Attr(cls), Attr(name)});
  // The order follows the placeholders of the template. The grouping text goes in without Attr
  // because it is XML already and its names were escaped when it was built.
  return Fill(GeneratedRuleSet, {Attr(id), grouping, root, Attr(first)});
}

// Turns a query expression into attribute text that speaks of the aspect. For example, this.Zone =
// "A" becomes Info.Zone = &quot;A&quot;.
Utf8String EscapeFilterExpression(Utf8String const& expression) {
  Utf8String out = expression;
  // Ampersands go first, because the later replacements bring in new ones that must stay as they
  // are.
  ReplaceAll(out, "&", "&amp;");
  // Has to happen while the quotes are still plain characters, since ThisToInfo uses them to tell
  // literals from names.
  out = ThisToInfo(out);
  ReplaceAll(out, "\"", "&quot;");
  ReplaceAll(out, "<", "&lt;");
  ReplaceAll(out, ">", "&gt;");
  return out;
}

// A query on one class yields one rule. For "AllClasses" there is a rule for each listed class
// with the same property, so two listed classes and Zone give two Zone rules; an empty list gives
// none.
Utf8String QueryGroupingRules(Json::Value const& query) {
  Utf8String const property = query["QoProperty"]["QoPropertyName"].asString();
  Utf8String const cls = query["QoClass"]["QoClassName"].asString();
  if (cls != "AllClasses") return Fill(PropertyGroupingRule, {Attr(cls), Attr(property)});
  Utf8String out;
  for (Json::Value const& listed : query["QoProperty"]["AllClasses"])
    out += Fill(PropertyGroupingRule, {Attr(listed["QoClassName"].asString()), Attr(property)});
  return out;
}

// Writes one root rule for each info that is used, and the infos of one set share its expression.
// Several sets therefore stand next to each other in the tree, their results not merged.
Utf8String QueryRootRules(Json::Value const& queries) {
  Utf8String out;
  for (std::vector<Json::Value> const& set : QuerySets(queries)) {
    Utf8String expression;
    std::vector<Info> infos;
    // One refused set discards the rules already written for earlier sets. The whole text becomes
    // a marker element, so a refusal shows in the rule set instead of passing as a shorter tree.
    if (!FormSet(set, expression, infos)) return "<unformed/>";
    for (Info const& info : infos) {
      // A single info is used whatever its class. When there are two or more, only those on the
      // system aspect count, so a query over assembly and part classes draws assemblies alone.
      if (infos.size() >= 2 && !ContainsNoCase(info.relatedClass, "SystemComponentAssemblyInfo")) continue;
      Utf8String rules = GroupingsOfSet(set);
      // Acts only where the name is still in the finished rules. QueryGroupingRules has by then
      // replaced a query's "AllClasses" with the listed classes.
      if (Contains(rules, "AllClasses")) {
        Utf8String cls = info.relatedClass;
        // The grouping template writes the schema name in an attribute of its own, so the class
        // has to go in without its prefix.
        ReplaceAll(cls, "voDesignData:", "");
        ReplaceAll(rules, "AllClasses", Attr(cls).c_str());
      }
      out += Fill(QueryRootNodeRule, {Attr(info.instanceClasses), EscapeFilterExpression(expression),
                                      Attr(info.relatedClass), Attr(info.relationship), rules});
    }
  }
  return out;
}

// Child-rule counterpart of QueryRootRules: the same cutting into sets and the same marker on
// refusal, but each rule is bound to the code value of one query group and the search variant
// changes which infos are used.
Utf8String QueryChildRules(Utf8String const& codeValue, Json::Value const& queries, bool search) {
  Utf8String out;
  for (std::vector<Json::Value> const& set : QuerySets(queries)) {
    Utf8String expression;
    std::vector<Info> infos;
    if (!FormSet(set, expression, infos)) return "<unformed/>";
    for (Info const& info : infos) {
      // With several infos the tree keeps only the system aspect, while a search also keeps any
      // class other than the part aspect. For infos on the system, component assembly and part
      // aspects, the tree uses the first and the search the first two.
      bool const used = infos.size() < 2 || ContainsNoCase(info.relatedClass, "SystemComponentAssemblyInfo") ||
                        (search && !ContainsNoCase(info.relatedClass, "ConstructionPartInfo"));
      if (!used) continue;
      // A search result has no grouping nodes, so its matches can join the flat list of members.
      Utf8String rules = search ? Utf8String() : GroupingsOfSet(set);
      if (Contains(rules, "AllClasses")) {
        Utf8String cls = info.relatedClass;
        ReplaceAll(cls, "voDesignData:", "");
        ReplaceAll(rules, "AllClasses", Attr(cls).c_str());
      }
      // Escaping comes first and the label filter is added after it, because that filter is stored
      // in escaped form and must keep its "this".
      Utf8String filter = EscapeFilterExpression(expression);
      if (search) filter += LabelFilter;
      out += Fill(QueryChildNodeRule, {codeValue, Attr(info.instanceClasses), filter, Attr(info.relatedClass),
                                       Attr(info.relationship), rules});
    }
  }
  return out;
}

// The root and child texts are inserted as finished XML, so their makers must have escaped the
// names and values in them. Without sorting, the slot is left empty.
Utf8String GroupTreeRuleSetText(KynElementId groupId, bool search, Utf8String const& root, Utf8String const& child,
                                bool sorted) {
  // The id is derived from the variant and the group alone. Whoever stores the text has to use
  // this same id as the key, or a lookup by it finds nothing.
  Utf8String const id = (search ? "AdvancedQueryClxSearch" : "AdvancedQueryClx") + std::to_string(groupId);
  return Fill(GroupTreeRuleSet, {Attr(id), sorted ? Utf8String(PrioritySortingRule) : Utf8String(), root, child});
}

// The query results themselves are the roots, so there are no groups to sort and no hidden root.
// AssemblyChildren lets each resulting assembly open onto its owned assemblies and parts.
Utf8String OwnQueryRuleSetText(KynElementId groupId, Json::Value const& queries) {
  return GroupTreeRuleSetText(groupId, false, QueryRootRules(queries), AssemblyChildren, false);
}

// Starts from the fixed child rules of the chosen variant and adds those of each query group in
// the order given. With no groups the fixed rules remain, and a query group in the tree then has
// no children.
Utf8String QueriesBelowRuleSetText(KynElementId groupId, std::vector<std::pair<Utf8String, Json::Value>> const& groups,
                                   bool search) {
  Utf8String child = search ? GroupChildrenForSearch : GroupChildren;
  for (auto const& [codeValue, queries] : groups) child += QueryChildRules(codeValue, queries, search);
  // The id appears twice, in the rule set's name and in the filter that picks the hidden root, so
  // one text serves exactly one group.
  return GroupTreeRuleSetText(groupId, search, Fill(HiddenGroupRoot, {std::to_string(groupId)}), child, true);
}

}  // namespace LibraryRuleSets
