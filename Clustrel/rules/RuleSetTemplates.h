// The fixed texts that presentation rule sets are made of, and the filling of
// their %s places. The generated rule set, the group-tree rule set and the query
// rules are all built from these; the texts are the rule-set format, so they are
// kept byte for byte.
#pragma once

#include <initializer_list>
#include <string_view>

#include "Clustrel/host/KynTypes.h"

namespace RuleSetTemplates {

// Places: rule-set id.
extern char const* const EmptyRuleSet;
// Places: rule-set id; grouping rules; root class name; aspect class name.
extern char const* const GeneratedRuleSet;
// Places: aspect class name; property name.
extern char const* const PropertyGroupingRule;
// Places: rule-set id; sorting rule; root node rules; child node rules.
extern char const* const GroupTreeRuleSet;
// No places.
extern char const* const PrioritySortingRule;
// Places: group id in decimal.
extern char const* const HiddenGroupRoot;
// No places.
extern char const* const GroupChildren;
extern char const* const GroupChildrenForSearch;
extern char const* const AssemblyChildren;
// Places: instance classes; filter; related class; relationship name; grouping rules.
extern char const* const QueryRootNodeRule;
// Places: parent code value; instance classes; filter; related class; relationship name; grouping rules.
extern char const* const QueryChildNodeRule;
// No places; appended to a filter that is already escaped.
extern char const* const LabelFilter;

// Puts the values into the %s places of tpl in order, as they are (a value may
// hold % or any byte). Places without a value stay empty; extra values are unused.
// A value that is not itself rule text goes through XmlText first.
Utf8String Fill(std::string_view tpl, std::initializer_list<std::string_view> values);

// text as it stands inside an attribute value (in either kind of quotes) or
// between elements: & < > " ' as entities, and line ends and tabs as character
// references, so that the reader gives back exactly text and no name or value
// can add markup.
Utf8String XmlText(std::string_view text);

// Replaces every occurrence of from (not empty) in text with to, left to right;
// what was put in is not searched again, so "&" -> "&amp;" escapes each & once.
void ReplaceAll(Utf8String& text, std::string_view from, std::string_view to);

}  // namespace RuleSetTemplates
