// The pieces of query rule text: rule-set ids of the group tree, the grouping
// rules of one advanced query, the escaping of the parser's filter expression,
// and the query root and child node rules of one query set.
#include <algorithm>
#include <cctype>
#include <string>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/rules/RuleSetTemplates.h"
#include "Clustrel/store/ClxManager.h"

namespace {

constexpr char const* AllClasses = "AllClasses";
using ClxJson::HasMember;
using RuleSetTemplates::ReplaceAll;
using RuleSetTemplates::XmlText;

Utf8String PrefixedId(char const* prefix, KynElementId groupId) {
  if (groupId == 0) return Utf8String();
  return Utf8String(prefix) + std::to_string(groupId);
}

bool ContainsIgnoringCase(Utf8String const& text, std::string_view part) {
  auto const lower = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  return std::search(text.begin(), text.end(), part.begin(), part.end(), lower) != text.end();
}


bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// "this" becomes "Info" where the expression names the instance itself: a whole
// name, not a member after a dot, and not inside a 'text' or "text" literal
// (where a doubled quote stands for one quote).
Utf8String ThisAsInfo(Utf8String const& expression) {
  Utf8String out;
  out.reserve(expression.size());
  size_t i = 0;
  while (i < expression.size()) {
    char const c = expression[i];
    if (c == '"' || c == '\'') {
      size_t end = i + 1;
      while (end < expression.size()) {
        if (expression[end] != c) {
          ++end;
        } else if (end + 1 < expression.size() && expression[end + 1] == c) {
          end += 2;
        } else {
          ++end;
          break;
        }
      }
      out.append(expression, i, end - i);
      i = end;
    } else if (c == '[') {
      // A bracketed property name ("this.[this side]") is a name, not code.
      size_t const close = expression.find(']', i + 1);
      size_t const end = close == Utf8String::npos ? expression.size() : close + 1;
      out.append(expression, i, end - i);
      i = end;
    } else if (IsNameStart(c)) {
      size_t end = i + 1;
      while (end < expression.size() && IsNamePart(expression[end])) ++end;
      size_t const before = out.find_last_not_of(" \t\r\n");
      bool const isMember = before != Utf8String::npos && out[before] == '.';
      if (!isMember && expression.compare(i, end - i, "this") == 0)
        out += "Info";
      else
        out.append(expression, i, end - i);
      i = end;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

// The class named by an info of an "AllClasses" query, as its grouping rules name it.
Utf8String GroupingClassOf(Seekwell::QueryInfo const& info) {
  Utf8String cls = info.GetRelatedClassName();
  ReplaceAll(cls, "voDesignData:", "");
  return RuleSetTemplates::XmlText(cls);
}

Utf8String GroupingRulesFor(Utf8String const& grouping, Seekwell::QueryInfo const& info) {
  Utf8String rules = grouping;
  if (rules.find(AllClasses) != Utf8String::npos) ReplaceAll(rules, AllClasses, GroupingClassOf(info));
  return rules;
}

// Forms the parser's expression and its infos; false when the parser refuses.
bool FormExpression(Seekwell::AdvancedSearchQueryParser const& parser, Utf8String& expression,
                    Seekwell::PresentationRulesQueryInfos& infos) {
  return parser.FormQoExpression(expression, infos) == Seekwell::QUERY_VALIDATION_Valid;
}

}  // namespace

Utf8String ClxManager::AdvancedQueryRuleSetId(KynElementId groupId) { return PrefixedId("AdvancedQueryClx", groupId); }

Utf8String ClxManager::AdvancedQuerySearchRuleSetId(KynElementId groupId) {
  return PrefixedId("AdvancedQueryClxSearch", groupId);
}

int ClxManager::QueryGroupingRules(Json::Value const& query, Utf8String& out) {
  if (!HasMember(query, "QoClass") || !HasMember(query, "QoProperty")) return Failure;
  Json::Value const& qoClass = query["QoClass"];
  Json::Value const& qoProperty = query["QoProperty"];
  if (!HasMember(qoClass, "QoClassName") || !HasMember(qoProperty, "QoPropertyName")) return Failure;

  // The names are the sender's: as values, never as markup.
  Utf8String const property = XmlText(ClxJson::ReadText(qoProperty["QoPropertyName"]));
  Utf8String const cls = ClxJson::ReadText(qoClass["QoClassName"]);
  if (cls != AllClasses) {
    out = RuleSetTemplates::Fill(RuleSetTemplates::PropertyGroupingRule, {XmlText(cls), property});
    return 0;
  }
  Json::Value const& listed = ClxJson::Member(qoProperty, AllClasses);
  if (listed.isArray() || listed.isObject())
    for (Json::Value const& entry : listed)
      out += RuleSetTemplates::Fill(RuleSetTemplates::PropertyGroupingRule,
                                    {XmlText(ClxJson::ReadText(ClxJson::Member(entry, "QoClassName"))), property});
  return 0;
}

int ClxManager::EscapeFilterExpression(Utf8String const& expression, Utf8String& out) {
  // The ampersand goes first, so the entities written below stay as they are.
  Utf8String text = expression;
  ReplaceAll(text, "&", "&amp;");
  text = ThisAsInfo(text);
  ReplaceAll(text, "\"", "&quot;");
  ReplaceAll(text, "<", "&lt;");
  ReplaceAll(text, ">", "&gt;");
  out = std::move(text);
  return 0;
}

int ClxManager::RootRuleFromParser(Seekwell::AdvancedSearchQueryParser parser, Utf8String const& /*codeValue*/,
                                   Utf8String const& grouping, Utf8String& out) {
  Utf8String expression;
  Seekwell::PresentationRulesQueryInfos infos;
  if (!FormExpression(parser, expression, infos)) return Failure;

  std::vector<Seekwell::QueryInfo> const& list = infos.GetAllInfos();
  for (Seekwell::QueryInfo const& info : list) {
    // Of a query set about several classes only the system assemblies are listed.
    if (list.size() >= 2 && !ContainsIgnoringCase(info.GetRelatedClassName(), "SystemComponentAssemblyInfo")) continue;
    Utf8String filter;
    EscapeFilterExpression(expression, filter);
    if (info.GetRelationshipName().empty()) return Failure;
    out += RuleSetTemplates::Fill(RuleSetTemplates::QueryRootNodeRule,
                                  {XmlText(info.GetInstanceClassNames()), filter, XmlText(info.GetRelatedClassName()),
                                   XmlText(info.GetRelationshipName()), GroupingRulesFor(grouping, info)});
  }
  return 0;
}

int ClxManager::ChildRuleFromParser(Seekwell::AdvancedSearchQueryParser parser, Utf8String const& codeValue,
                                    Utf8String const& grouping, bool search, Utf8String& out) {
  Utf8String expression;
  Seekwell::PresentationRulesQueryInfos infos;
  if (!FormExpression(parser, expression, infos)) return Failure;

  std::vector<Seekwell::QueryInfo> const& list = infos.GetAllInfos();
  for (Seekwell::QueryInfo const& info : list) {
    Utf8String const& related = info.GetRelatedClassName();
    bool const used = list.size() < 2 || ContainsIgnoringCase(related, "SystemComponentAssemblyInfo") ||
                      (search && !ContainsIgnoringCase(related, "ConstructionPartInfo"));
    if (!used) continue;
    Utf8String filter;
    EscapeFilterExpression(expression, filter);
    // The label filter is already written for the attribute: its quotes are entities.
    if (search) filter += RuleSetTemplates::LabelFilter;
    if (info.GetRelationshipName().empty()) return Failure;
    // The search tree shows the results ungrouped.
    Utf8String const rules = search ? Utf8String() : GroupingRulesFor(grouping, info);
    out += RuleSetTemplates::Fill(RuleSetTemplates::QueryChildNodeRule,
                                  {codeValue, XmlText(info.GetInstanceClassNames()), filter, XmlText(related),
                                   XmlText(info.GetRelationshipName()), rules});
  }
  return 0;
}
