// The texts the presentation rule sets are made of. Each is filled by placing
// values into its %s places in order; none holds any other %. The texts are the
// format the presentation engine reads, blanks and line ends included.
#include "Clustrel/rules/RuleSetTemplates.h"

namespace RuleSetTemplates {

// A generated group without properties: a rule set with no rules.
char const* const EmptyRuleSet = R"tpl(<?xml version="1.0" encoding="utf-8"?>
<PresentationRuleSet RuleSetId="%s" VersionMajor="1" VersionMinor="3" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:noNamespaceSchemaLocation="PresentationRuleSetSchema.xsd"/>
    )tpl";

// A generated group: id, grouping rules, root class, aspect class of the first property.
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

// One grouping level: aspect class, property name.
char const* const PropertyGroupingRule = R"tpl(<GroupingRule SchemaName='voDesignData' ClassName='%s'>
        <PropertyGroup PropertyName='%s' CreateGroupForSingleItem='true' ImageId='QoInstanceImage://ConstructionPlanning:AdvancedQueryGroupingFolder'/>
    </GroupingRule>
    )tpl";

// The group tree below a group: id, sorting rule, root node rules, child node rules.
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

// Sibling groups by "Priority", larger first.
char const* const PrioritySortingRule = R"tpl(<SortingRule SchemaName="ConstructionPlanning" ClassName="CustomGroup" PropertyName="Priority" SortAscending="false"/>)tpl";

// The located group as the single hidden root: group id in decimal.
char const* const HiddenGroupRoot = R"tpl(
<RootNodeRule>
<InstancesOfSpecificClasses ClassNames='ConstructionPlanning:CustomGroup' InstanceFilter='this.QoInstanceId = %s' GroupByClass="false" GroupByLabel="false" HideNodesInHierarchy="true"/>
</RootNodeRule>
)tpl";

// Child groups and members under a group without a code value; assemblies open onto their assemblies.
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

// As GroupChildren for the label search: group nodes hidden, members matched against "itemLabel".
char const* const GroupChildrenForSearch = R"tpl(
<ChildNodeRule Condition='ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName = "CustomGroup" ANDALSO ParentNode.QoInstance.CodeValue = NULL'>
<InstancesOfSpecificClasses ClassNames="ConstructionPlanning:CustomGroup" InstanceFilter='this.Parent.Id = parent.QoInstanceId' GroupByClass="false" GroupByLabel="false" HideNodesInHierarchy="true"/>
<RelatedInstances RelationshipClassNames="SorkCore:ElementGroupsMembers" RelatedClassNames="ConstructionPlanning:ConstructionPart,ConstructionAssembly" InstanceFilter='this.UserLabel like GetSettingValue("itemLabel")' RequiredDirection="Forward" GroupByClass="false" GroupByLabel="false" />
</ChildNodeRule>
)tpl";

// Child assemblies and parts of an assembly, each with its aspect as "Info".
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

// Query results as root nodes: instance classes, filter, related class, relationship, grouping rules.
char const* const QueryRootNodeRule = R"tpl(
    <RootNodeRule>
<InstancesOfSpecificClasses ClassNames='%s' GroupByClass="false" GroupByLabel="false" InstanceFilter=" %s " HideNodesInHierarchy="false">
<RelatedInstance ClassName="%s" RelationshipName="%s"  RelationshipDirection="Forward" Alias="Info"/>
</InstancesOfSpecificClasses>
%s
    </RootNodeRule>
)tpl";

// Query results under the query group of a code value: code value, instance classes, filter,
// related class, relationship, grouping rules.
char const* const QueryChildNodeRule = R"tpl(
<ChildNodeRule Condition = 'ParentNode.IsInstanceNode ANDALSO ParentNode.ClassName ="CustomGroup" ANDALSO ParentNode.QoInstance.CodeValue = "%s" ' >
<InstancesOfSpecificClasses ClassNames = "%s" GroupByClass="false" GroupByLabel="false" InstanceFilter = "%s">
<RelatedInstance ClassName = "%s" RelationshipName = "%s" Alias = "Info" />
</InstancesOfSpecificClasses>
%s
</ChildNodeRule>)tpl";

// Appended to a child query filter in the search tree.
char const* const LabelFilter = R"tpl( AND ( this.UserLabel like GetSettingValue(&quot;itemLabel&quot;) ) )tpl";

// Walks the template once from left to right, copying the stretch before each %s and then the next
// value, so values match places by position alone. With "a%sb%sc" and the values X and Y the
// result is "aXbYc". Nothing compares the number of values with the number of places, so a caller
// must keep to the count and order told above each template: QueryChildNodeRule begins with a code
// value, which QueryRootNodeRule does not take. Values go in as they are, which lets finished
// rules be placed as markup; a plain text needs XmlText first.
Utf8String Fill(std::string_view tpl, std::initializer_list<std::string_view> values) {
  // The size is added up first so that the result need not grow while it is filled. It is an upper
  // bound, because the marks are counted but not copied: "a%sb%sc" with X and Y gives 7 + 2 = 9
  // for a result of 5 characters.
  size_t total = tpl.size();
  for (std::string_view value : values) total += value.size();
  Utf8String out;
  out.reserve(total);
  // Moves on by one value for each place filled. The values are views, so the texts behind them
  // must live until the call returns; the result holds its own copy and no longer needs them.
  auto next = values.begin();
  // The first template position not yet copied. It never passes tpl.size(), since a mark that was
  // found lies wholly inside the template.
  size_t at = 0;
  // The search runs over the template and not over the result, so a %s inside a placed value stays
  // as it is and takes no value. A filled template can therefore be a value of another, as a
  // filled PropertyGroupingRule fits the grouping place of GeneratedRuleSet. XML comments mean
  // nothing here: a %s inside one would take a value and shift those after it. The commented-out
  // root rule in GroupTreeRuleSet writes the mark in words and so takes none.
  for (size_t place = tpl.find("%s"); place != std::string_view::npos; place = tpl.find("%s", at)) {
    // In the example the first mark is at 1, so the stretch is "a"; then at is 3, the second mark
    // is at 4 and the stretch is "b". Two marks side by side give an empty stretch.
    out.append(tpl.substr(at, place - at));
    // When the values have run out the mark is dropped and nothing takes its place, so "a%sb%sc"
    // with X alone becomes "aXbc". The test comes before the dereference because end() points at
    // no value. Values left over after the last mark are ignored.
    if (next != values.end()) out.append(*next++);
    // Steps over the two characters of the mark, so neither the next search nor the next stretch
    // meets it again.
    at = place + 2;
  }
  // Adds what follows the last mark, or the whole template when it has none. If the template ends
  // with a mark, at equals tpl.size(), for which substr still gives an empty view instead of
  // throwing.
  out.append(tpl.substr(at));
  return out;
}

// Makes a plain text fit for an XML attribute or element by writing the characters with a meaning
// there as references. An XML reader turns them back, so the engine sees the text as it was before
// this call. It must run exactly once per value: a second pass turns "&lt;" into "&amp;lt;".
// Finished markup must not come through here, nor LabelFilter, whose quotes are already written as
// "&quot;". An empty text stays empty.
Utf8String XmlText(std::string_view text) {
  Utf8String out;
  // Enough when nothing needs replacing. Each replacement adds three to five characters, and the
  // text then grows as needed.
  out.reserve(text.size());
  // Going byte by byte does not harm UTF-8: the bytes of a character outside ASCII are all 0x80 or
  // above, so none of them equals a case below, and they are copied in their order.
  for (char c : text) {
    switch (c) {
      // Each input character is looked at once and the output never again, so the ampersands
      // written by the other cases are not escaped in turn. A chain of replacements over the whole
      // text would have to do this one first.
      case '&': out += "&amp;"; break;
      // A comparison such as "a <> b" comes out as "a &lt;&gt; b", the form the templates
      // themselves use in their conditions.
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Both kinds of quote are replaced because the templates use both around attributes:
      // QueryRootNodeRule has its class names between single quotes and its filter between double
      // ones. With only one kind replaced, a value could end the attribute it stands in.
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // Written as they are, the reader would turn these into blanks.
      case '\n': out += "&#10;"; break;
      // An XML reader also folds a carriage return, alone or before a line feed, into one line
      // feed before it looks at attributes. Written as references, "\r\n" stays two characters,
      // "&#13;&#10;".
      case '\r': out += "&#13;"; break;
      // A tab between two letters, three characters in all, becomes the six characters "a&#9;b"
      // and is read back as a tab.
      case '\t': out += "&#9;"; break;
      // Everything else goes through unchanged, ordinary blanks and the percent sign included. A
      // "%s" in a value thus survives this call, and Fill does not take it for a place either.
      default: out.push_back(c);
    }
  }
  return out;
}

// One pass into a new text: values may be long and full of what is replaced.
void ReplaceAll(Utf8String& text, std::string_view from, std::string_view to) {
  // Replaces the matches from left to right without overlap, so "aaa" with "aa" replaced by "b"
  // becomes "ba". The pattern must not be empty, because the scan moves on by its length. The
  // replacement may be empty, which removes the matches.
  size_t at = text.find(from);
  // Without a match the text is neither copied nor allocated anew, so a call that finds nothing
  // costs one search.
  if (at == Utf8String::npos) return;
  Utf8String out;
  // A guess with a quarter to spare, not a limit: a text of 1000 characters reserves 1250, and a
  // result longer than that makes the string grow.
  out.reserve(text.size() + text.size() / 4);
  // Everything before done has been dealt with and is already in out; the next stretch starts
  // there.
  size_t done = 0;
  // The first match comes from the search above, and later ones are looked for from done on in the
  // old text. A replacement that contains the pattern is therefore not replaced again: "a"
  // replaced by "aa" turns "aa" into "aaaa" and ends.
  for (; at != Utf8String::npos; at = text.find(from, done)) {
    // The third argument is a length, not an end position. For "x<y<z" with "<" replaced by "&lt;"
    // the first match is at 1 and copies "x", then done is 2, the next match is at 3 and one
    // character, "y", is copied.
    out.append(text, done, at - done);
    out.append(to);
    // Moves past the match in the old text, by the length of the pattern and not of the
    // replacement, since positions count in text and not in out.
    done = at + from.size();
  }
  // Copies the rest after the last match, "z" in the example with done at 4. When the text ends
  // with a match, done equals its size, which append accepts and adds nothing.
  out.append(text, done, Utf8String::npos);
  // The caller's text is only read until here, so it keeps its old content if an allocation above
  // throws, and from and to may even be views into it. After this line such views no longer hold.
  text = std::move(out);
}

}  // namespace RuleSetTemplates
