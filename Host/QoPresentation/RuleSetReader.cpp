// The rule-set reader: pugixml document -> RuleSetModel.
#include "Host/QoPresentation/RuleSetReader.h"

#include <cctype>
#include <cstring>
#include <pugixml.hpp>

#include "Host/NvXml/XmlSyntaxCheck.h"
#include "Host/QoPresentation/EngineLog.h"
#include "Host/QoPresentation/ParsedRuleSet.h"

namespace PresentationEngine {

namespace {

// Parses rule-set text into a model that is filled once and handed out as const. The text passes a
// syntax check, then pugixml, and Read sends each top-level element to the method for its name,
// which appends to one list of the model. A method that meets a problem records a reason and
// returns false, and that false travels up and ends the read, so a half-filled model does not get
// out. Member names and rule indexes are made last, from the finished lists. ReadRuleSet turns the
// outcome into a status, and ReadFromXmlString turns it into a rule set or null.
Utf8String Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return Utf8String(text.substr(begin, end - begin));
}

// Good for one read only: m_error is not cleared between reads, so a second Read on the same
// object would report the first one's reason.
class Reader {
 public:
  std::shared_ptr<RuleSetModel const> Read(Utf8String const& xml) {
    // Comes before pugixml, which is lenient and lets some malformed text through, such as a bare
    // ampersand.
    HostStatus const syntax = CheckXmlSyntax(xml);
    if (!syntax.IsOk()) return Fail("not XML: " + syntax.Message());
    pugi::xml_document document;
    // load_buffer parses a private copy, so xml stays untouched. With parse_default comments and
    // processing instructions leave no nodes, while text and CDATA do.
    pugi::xml_parse_result const parsed = document.load_buffer(xml.data(), xml.size(), pugi::parse_default);
    if (!parsed) return Fail(Utf8String("not XML: ") + parsed.description());
    pugi::xml_node const root = document.document_element();
    // pugixml does not resolve namespaces, so a prefixed root keeps its prefix in name() and is
    // refused here. The comparison minds case, as it does for all element names below.
    if (std::strcmp(root.name(), "PresentationRuleSet") != 0) return Fail("the root is not a PresentationRuleSet");

    auto model = std::make_shared<RuleSetModel>();
    // A missing attribute reads as an empty string in pugixml, not as null, so a rule set without
    // an id still loads, with an empty ruleSetId.
    model->ruleSetId = root.attribute("RuleSetId").value();
    model->versionMajor = root.attribute("VersionMajor").as_int(1);
    model->versionMinor = root.attribute("VersionMinor").as_int(0);
    model->supportedSchemas = root.attribute("SupportedSchemas").value();
    for (pugi::xml_node child : root.children()) {
      // Steps over stray text between the rules; only elements are held to the known names.
      if (child.type() != pugi::node_element) continue;
      if (!ReadTopLevel(child, *model)) return nullptr;
    }
    // Has to follow the loop: this and the two indexes are computed from the lists as they stand
    // now, and a rule appended later would be missing from them.
    CollectReferencedNames(*model);
    model->rootRuleIndex = NodeRuleIndex(model->rootRules);
    model->childRuleIndex = NodeRuleIndex(model->childRules);
    return model;
  }

  Utf8String const& Error() const { return m_error; }

 private:
  // Accepts null, so callers can pass optional conditions, labels and filters without testing
  // them.
  static void Note(ExpressionCPtr const& expression, std::set<Utf8String>& names) {
    if (expression) expression->CollectMemberNames(names);
  }
  static void NoteGroupings(std::vector<PropertyGrouping> const& groupings, std::set<Utf8String>& names) {
    for (PropertyGrouping const& grouping : groupings) {
      names.insert(grouping.propertyName);
      Note(grouping.condition, names);
    }
  }
  // Visits each place where a rule holds an expression the engine evaluates, nested groupings
  // included. An expression added to the model needs a line here too, or its members are not
  // counted among the referenced names. Content rules are left out because they are not drawn.
  static void CollectReferencedNames(RuleSetModel& model) {
    std::set<Utf8String>& names = model.referencedNames;
    for (auto const* rules : {&model.rootRules, &model.childRules})
      for (NodeRule const& rule : *rules) {
        Note(rule.condition, names);
        NoteGroupings(rule.groupings, names);
        for (NodeSpecification const& nodeSpec : rule.specifications) Note(nodeSpec.instanceFilter, names);
      }
    NoteGroupings(model.groupings, names);
    for (SortingRule const& rule : model.sortings) {
      names.insert(rule.propertyName);
      Note(rule.condition, names);
    }
    for (LabelOverride const& rule : model.labelOverrides) {
      Note(rule.condition, names);
      Note(rule.label, names);
      Note(rule.description, names);
    }
    for (ImageIdOverride const& rule : model.imageOverrides) {
      Note(rule.condition, names);
      Note(rule.imageId, names);
    }
  }

  // The first reason wins, because the innermost method knows most. When RelationshipName is
  // malformed, Classes records that it is not a class list, and the broader "needs one
  // relationship" from ReadJoin is then dropped. Returning nullptr_t lets Read return the call
  // directly as its empty pointer.
  std::nullptr_t Fail(Utf8String reason) {
    if (m_error.empty()) m_error = std::move(reason);
    return nullptr;
  }
  bool FailFalse(Utf8String reason) {
    Fail(std::move(reason));
    return false;
  }

  static bool Is(pugi::xml_node node, char const* name) { return std::strcmp(node.name(), name) == 0; }

  // An expression attribute; an absent or blank one leaves out null.
  bool Expr(pugi::xml_node node, char const* attribute, ExpressionCPtr& out) {
    Utf8String const text = Trim(node.attribute(attribute).value());
    if (text.empty()) return true;
    // The element and attribute are put in front of the parser's message, since that message
    // concerns only the expression text.
    HostStatus const parsed = Expression::Parse(text, out);
    if (!parsed.IsOk()) return FailFalse(Utf8String(node.name()) + "/@" + attribute + ": " + parsed.Message());
    return true;
  }

  // An absent attribute leaves out as it was, so the default written in the model struct holds,
  // such as true for polymorphic. A present but blank value is an error, unlike in Expr and
  // ReadDirection, where blank counts as absent.
  bool Flag(pugi::xml_node node, char const* attribute, bool& out) {
    pugi::xml_attribute const a = node.attribute(attribute);
    if (!a) return true;
    Utf8String const text = Trim(a.value());
    if (text.EqualsI("true") || text == "1") {
      out = true;
    } else if (text.EqualsI("false") || text == "0") {
      out = false;
    } else {
      return FailFalse(Utf8String(node.name()) + "/@" + attribute + " is not a boolean");
    }
    return true;
  }

  // Adds to out without emptying it. An absent attribute reads as an empty list and fails, so
  // calling this makes the attribute required.
  bool Classes(pugi::xml_node node, char const* attribute, std::vector<ClassName>& out) {
    if (!ParseClassNames(node.attribute(attribute).value(), out))
      return FailFalse(Utf8String(node.name()) + "/@" + attribute + " is not a class list");
    return true;
  }

  // Absent or blank is written out as Forward, whatever out held before.
  bool ReadDirection(pugi::xml_node node, char const* attribute, Direction& out) {
    Utf8String const text = Trim(node.attribute(attribute).value());
    if (text.empty() || text.EqualsI("Forward")) {
      out = Direction::Forward;
    } else if (text.EqualsI("Backward")) {
      out = Direction::Backward;
    } else {
      return FailFalse(Utf8String(node.name()) + "/@" + attribute + " is not Forward or Backward");
    }
    return true;
  }

  bool ReadJoin(pugi::xml_node node, std::vector<RelatedInstanceJoin>& joins) {
    if (!Is(node, "RelatedInstance"))
      return FailFalse(Utf8String("unknown element in a node spec: ") + node.name());
    RelatedInstanceJoin join;
    std::vector<ClassName> names;
    // "S:A,B" parses well but gives two names, so the count is tested apart from the syntax.
    if (!Classes(node, "RelationshipName", names) || names.size() != 1)
      return FailFalse("RelatedInstance needs one relationship");
    join.relationship = names[0];
    if (join.relationship.name != "ElementOwnsUniqueAspect")
      return FailFalse("RelatedInstance follows only ElementOwnsUniqueAspect");
    // Needed because Classes appends: with the relationship still in the vector, the class would
    // be the second entry and the size test would refuse every join.
    names.clear();
    if (!Classes(node, "ClassName", names) || names.size() != 1) return FailFalse("RelatedInstance needs one class");
    join.className = names[0];
    if (!ReadDirection(node, "RelationshipDirection", join.direction)) return false;
    join.alias = Trim(node.attribute("Alias").value());
    if (join.alias.empty()) return FailFalse("RelatedInstance needs an Alias");
    join.aliasLower = LowerName(join.alias);
    joins.push_back(std::move(join));
    return true;
  }

  // Handles one child element of a node rule. A specification is appended only once all of it has
  // been read; a nested GroupingRule goes to the rule's own groupings and returns early, adding no
  // specification.
  bool ReadSpecification(pugi::xml_node node, NodeRule& rule) {
    NodeSpecification nodeSpec;
    if (Is(node, "InstancesOfSpecificClasses")) {
      nodeSpec.kind = SpecificationKind::InstancesOfSpecificClasses;
      if (!Classes(node, "ClassNames", nodeSpec.classes)) return false;
    } else if (Is(node, "RelatedInstances")) {
      nodeSpec.kind = SpecificationKind::RelatedInstances;
      if (!Classes(node, "RelationshipClassNames", nodeSpec.relationships)) return false;
      // Each relationship in the list has to be one of these two; a single other name refuses the
      // whole rule set. Only the class name is compared, not the schema.
      for (ClassName const& relationship : nodeSpec.relationships)
        if (relationship.name != "ElementOwnsChildElements" && relationship.name != "ElementGroupsMembers")
          return FailFalse("RelatedInstances cannot follow " + relationship.name);
      // RelatedClassNames is optional, so blank is tested first, as Classes would refuse it. The
      // classes list then stays empty, which does not happen for InstancesOfSpecificClasses.
      if (!Trim(node.attribute("RelatedClassNames").value()).empty() &&
          !Classes(node, "RelatedClassNames", nodeSpec.classes))
        return false;
      if (!ReadDirection(node, "RequiredDirection", nodeSpec.direction)) return false;
    } else if (Is(node, "GroupingRule")) {
      return ReadGroupingRule(node, rule.groupings);
    } else {
      return FailFalse(Utf8String("unknown element in a node rule: ") + node.name());
    }
    if (!Expr(node, "InstanceFilter", nodeSpec.instanceFilter)) return false;
    // Without a filter the hint keeps its default-constructed value.
    if (nodeSpec.instanceFilter) nodeSpec.filterHint = nodeSpec.instanceFilter->Hint();
    if (!Flag(node, "ArePolymorphic", nodeSpec.polymorphic) ||
        !Flag(node, "HideNodesInHierarchy", nodeSpec.hideNodes) ||
        !Flag(node, "GroupByClass", nodeSpec.groupByClass) ||
        !Flag(node, "GroupByLabel", nodeSpec.groupByLabel))
      return false;
    // Writing these flags as false is accepted. True is refused, so that a tree does not appear
    // with its grouping silently missing.
    if (nodeSpec.groupByClass || nodeSpec.groupByLabel)
      return FailFalse("grouping by class or label is not drawn");
    // Child elements are joins for both kinds of specification, and ReadJoin refuses anything
    // else.
    for (pugi::xml_node child : node.children())
      if (child.type() == pugi::node_element && !ReadJoin(child, nodeSpec.joins)) return false;
    rule.specifications.push_back(std::move(nodeSpec));
    return true;
  }

  // Specifications and rules keep document order. A rule without any specification is accepted.
  bool ReadNodeRule(pugi::xml_node node, std::vector<NodeRule>& rules) {
    NodeRule rule;
    if (!Expr(node, "Condition", rule.condition)) return false;
    for (pugi::xml_node child : node.children())
      if (child.type() == pugi::node_element && !ReadSpecification(child, rule)) return false;
    rules.push_back(std::move(rule));
    return true;
  }

  // Serves both the top level and node rules; the list passed in decides whether the groupings are
  // global or belong to one rule. Each PropertyGroup becomes an entry of its own with the same
  // class and condition, so three of them give three entries and a rule with none adds nothing.
  bool ReadGroupingRule(pugi::xml_node node, std::vector<PropertyGrouping>& groupings) {
    ClassName cls{Trim(node.attribute("SchemaName").value()), Trim(node.attribute("ClassName").value())};
    if (cls.schema.empty() || cls.name.empty()) return FailFalse("GroupingRule needs SchemaName and ClassName");
    ExpressionCPtr condition;
    if (!Expr(node, "Condition", condition)) return false;
    for (pugi::xml_node child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      if (!Is(child, "PropertyGroup"))
        return FailFalse(Utf8String("unknown element in a GroupingRule: ") + child.name());
      PropertyGrouping grouping;
      grouping.className = cls;
      grouping.condition = condition;
      // Taken as written: imported property names may end in blanks.
      grouping.propertyName = child.attribute("PropertyName").value();
      // Trimmed for the test only: a name of nothing but blanks is refused, while "Name " is
      // stored with its blank.
      if (Trim(grouping.propertyName).empty()) return FailFalse("PropertyGroup needs a PropertyName");
      grouping.propertyLower = LowerName(grouping.propertyName);
      if (!Flag(child, "CreateGroupForSingleItem", grouping.createGroupForSingleItem)) return false;
      grouping.imageId = child.attribute("ImageId").value();
      groupings.push_back(std::move(grouping));
    }
    return true;
  }

  bool ReadSortingRule(pugi::xml_node node, RuleSetModel& model) {
    SortingRule rule;
    rule.className = {Trim(node.attribute("SchemaName").value()), Trim(node.attribute("ClassName").value())};
    rule.propertyName = node.attribute("PropertyName").value();
    if (rule.className.schema.empty() || rule.className.name.empty() || rule.propertyName.empty())
      return FailFalse("SortingRule needs SchemaName, ClassName and PropertyName");
    rule.propertyLower = LowerName(rule.propertyName);
    if (!Flag(node, "SortAscending", rule.ascending) || !Expr(node, "Condition", rule.condition)) return false;
    model.sortings.push_back(std::move(rule));
    return true;
  }

  // Settings may be grouped in nested UserSettings, a few levels deep.
  bool ReadUserSettings(pugi::xml_node node, RuleSetModel& model, int depth = 0) {
    // The outermost element has depth 0, so eight more may nest inside it and the ninth is
    // refused. This bounds the recursion on the text's own nesting.
    if (depth > 8) return FailFalse("UserSettings nested too deeply");
    for (pugi::xml_node child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      if (Is(child, "UserSettings")) {
        // Nested settings land in the same flat list, in document order; the nesting itself is not
        // kept.
        if (!ReadUserSettings(child, model, depth + 1)) return false;
        continue;
      }
      if (!Is(child, "UserSettingsItem"))
        return FailFalse(Utf8String("unknown element in UserSettings: ") + child.name());
      // Label and default value may be empty; only the id is required.
      UserSettingItem item{Trim(child.attribute("Id").value()), child.attribute("Label").value(),
                           child.attribute("DefaultValue").value()};
      if (item.id.empty()) return FailFalse("UserSettingsItem needs an Id");
      model.userSettings.push_back(std::move(item));
    }
    return true;
  }

  // Rules of one kind keep their document order, but the order between different kinds is lost, as
  // each has its own list.
  bool ReadTopLevel(pugi::xml_node node, RuleSetModel& model) {
    if (Is(node, "RootNodeRule")) return ReadNodeRule(node, model.rootRules);
    if (Is(node, "ChildNodeRule")) return ReadNodeRule(node, model.childRules);
    if (Is(node, "GroupingRule")) return ReadGroupingRule(node, model.groupings);
    if (Is(node, "SortingRule")) return ReadSortingRule(node, model);
    if (Is(node, "UserSettings")) return ReadUserSettings(node, model);
    if (Is(node, "LabelOverride")) {
      LabelOverride rule;
      if (!Expr(node, "Condition", rule.condition) || !Expr(node, "Label", rule.label) ||
          !Expr(node, "Description", rule.description))
        return false;
      model.labelOverrides.push_back(std::move(rule));
      return true;
    }
    if (Is(node, "ImageIdOverride")) {
      ImageIdOverride rule;
      if (!Expr(node, "Condition", rule.condition) || !Expr(node, "ImageId", rule.imageId)) return false;
      model.imageOverrides.push_back(std::move(rule));
      return true;
    }
    if (Is(node, "ContentRule")) {
      ContentRule rule;
      // Only the condition is read. Elements inside a ContentRule are not looked at, so unknown
      // names there do not fail the read, though a condition that does not parse does.
      if (!Expr(node, "Condition", rule.condition)) return false;
      model.contentRules.push_back(std::move(rule));
      return true;
    }
    return FailFalse(Utf8String("unknown rule: ") + node.name());
  }

  // Empty means that nothing has failed yet, so every reason given to Fail must have some text.
  Utf8String m_error;
};

}  // namespace

bool ParseClassNames(Utf8String const& text, std::vector<ClassName>& out) {
  // Collected apart, so out is unchanged when a later item is malformed.
  std::vector<ClassName> names;
  Utf8String schema;
  size_t start = 0;
  // Less-or-equal lets the piece after the last separator be read even when empty, so "S:A," and
  // an empty text fail instead of passing. For "S:A, B;T:C" the pieces start at 0, 4 and 7 and
  // give S:A, S:B and T:C; start then becomes 11, past the size of 10, and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find_first_of(",;", start);
    if (end == Utf8String::npos) end = text.size();
    Utf8String item = Trim(std::string_view(text).substr(start, end - start));
    size_t const colon = item.find(':');
    // The schema stays set for the items that follow, across commas and semicolons alike: in
    // "S:A;B" the B also belongs to S.
    if (colon != Utf8String::npos) {
      schema = Trim(std::string_view(item).substr(0, colon));
      item = Trim(std::string_view(item).substr(colon + 1));
    }
    if (item.empty() || schema.empty()) return false;
    names.push_back(ClassName{schema, item});
    start = end + 1;
  }
  if (names.empty()) return false;
  out.insert(out.end(), names.begin(), names.end());
  return true;
}

HostStatus ReadRuleSet(Utf8String const& xml, std::shared_ptr<RuleSetModel const>& model) {
  Reader reader;
  // Replaces what the caller's pointer held, even when the read fails.
  model = reader.Read(xml);
  if (!model) return HostStatus::Error(HostError::BadInput, reader.Error());
  return HostStatus::Ok();
}

}  // namespace PresentationEngine

PresentationRuleSetPtr PresentationRuleSet::ReadFromXmlString(Utf8String const& xml) {
  try {
    std::shared_ptr<PresentationEngine::RuleSetModel const> model;
    // The reason inside the status is not passed on here; the caller sees only null. Call
    // ReadRuleSet directly to get the message.
    if (!PresentationEngine::ReadRuleSet(xml, model).IsOk()) return nullptr;
    return PresentationRuleSetPtr(new PresentationEngine::ParsedRuleSet(std::move(model)));
  } catch (...) {
    // Out of memory on a huge text: an unreadable rule set, not a crash of the host.
    PresentationEngine::LogException("PresentationRuleSet.ReadFromXmlString");
    return nullptr;
  }
}
