// The names a group data document brings along for rule sets: the queries of
// its "Query" elements and the property choices of its generated groups, each
// checked against the importing project's schema before anything is read in.
// A document comes from another user's store, so it gets no more trust than a
// request does.
#include <vector>

#include "Clustrel/dispatch/ClxJsonText.h"
#include "Clustrel/rules/SchemaNames.h"
#include "Clustrel/sharing/GroupDataDocument.h"

namespace {

using namespace GroupDataDocument;

// The JSON value of an attribute text; null when it does not parse, as the
// reader stores it then.
Json::Value ParseAttribute(Utf8String const& text) {
  Json::Value value;
  ClxJson::ParseText(text, value);
  return value;
}

Utf8String ElementProblem(KynDb const& db, NvXmlNode const& element, bool root) {
  Utf8String const name = element.GetName();
  Utf8String text;
  if (name == QueryGroupElement) {
    if (element.GetAttributeStringValue(text, CodeValueAttribute) == NvXmlStatus::Success) {
      Utf8String problem = SchemaNames::QueryTextProblem(db, text);
      if (!problem.empty()) return problem;
    }
    if (element.GetAttributeStringValue(text, AdvancedQueryAttribute) == NvXmlStatus::Success)
      return SchemaNames::AdvancedQueryProblem(db, ParseAttribute(text));
    return Utf8String();
  }
  if ((root || name == GroupElement) &&
      element.GetAttributeStringValue(text, GeneratedPropertiesAttribute) == NvXmlStatus::Success)
    return SchemaNames::GeneratedPropertiesProblem(db, ParseAttribute(text));
  return Utf8String();
}

}  // namespace

namespace GroupDataDocument {

Utf8String NamesProblem(KynDb const& db, NvXmlNode const& root) {
  // A list instead of recursion: the document's nesting is the sender's choice.
  std::vector<std::pair<NvXmlNode const*, bool>> pending{{&root, true}};
  while (!pending.empty()) {
    auto const [element, isRoot] = pending.back();
    pending.pop_back();
    Utf8String problem = ElementProblem(db, *element, isRoot);
    if (!problem.empty()) return problem;
    for (NvXmlNode const* child = element->GetFirstChild(NvXmlNodeType::Element); child;
         child = child->GetNextSibling(NvXmlNodeType::Element))
      pending.emplace_back(child, false);
  }
  return Utf8String();
}

}  // namespace GroupDataDocument
