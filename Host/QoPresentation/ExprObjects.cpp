// Members of instances, aspects and nodes as the expression language reads them.
#include "Host/QoPresentation/ExprObjects.h"

namespace PresentationEngine {

namespace {

// IsOfClass("Class", "Schema"): the instance's class is that class or derives from it.
ExprValue IsOfClass(DrawEnvironment const& env, KynClassId classId, std::vector<ExprValue> const& args) {
  // Without a class name there is nothing to match, and args[0] below needs at least one entry.
  if (args.empty()) return ExprValue::Bool(false);
  QoClass const* cls = env.ClassOf(classId);
  Utf8String const className = args[0].ToText();
  Utf8String const schemaName = args.size() > 1 ? args[1].ToText() : Utf8String();
  // Starts at the instance's own class and climbs the base classes until one matches. Name and
  // schema must match on the same class; the schema may be given by name or alias, and an empty or
  // absent one accepts any schema. An unknown class id leaves cls null, so the loop is skipped and
  // the answer is false.
  for (QoClass const* c = cls; c; c = c->GetBaseClass())
    if (c->GetName() == className &&
        (schemaName.empty() || c->GetSchema().GetName() == schemaName || c->GetSchema().GetAlias() == schemaName))
      return ExprValue::Bool(true);
  return ExprValue::Bool(false);
}

// Row fields, class names and aspect values live as long as the drawing, so
// expressions read them without copies.
ExprValue TextOrNull(Utf8String const& text) { return text.empty() ? ExprValue() : ExprValue::TextView(text); }

// Only texts are turned into views, which avoids copying a long property; other kinds are returned
// by value. The view is valid only while the aspect row keeps its text.
ExprValue Borrowed(ExprValue const& value) {
  return value.GetKind() == ExprValue::Kind::Text ? ExprValue::TextView(value.GetText()) : value;
}

}  // namespace

// A setting that is present wins even when its text is empty, whereas an empty default is passed
// over. With no entry for an id and a default of "5" the answer is "5"; with an entry of "" it is
// the empty text.
ExprValue DrawEnvironment::SettingValue(Utf8String const& id) const {
  auto const found = settings.find(id);
  if (found != settings.end()) return ExprValue::TextView(found->second);
  for (UserSettingItem const& item : model.userSettings)
    if (item.id == id && !item.defaultValue.empty()) return ExprValue::TextView(item.defaultValue);
  return ExprValue();
}

// The names tested here are lower case, so the caller must pass them that way. An unknown name
// gives NULL rather than an error, as does every name while no row is targeted.
ExprValue InstanceObject::GetMember(std::string_view name) const {
  if (!m_row) return ExprValue();
  InstanceRow const& row = *m_row;
  if (name == "id" || name == "qoinstanceid" || name == "instanceid") return ExprValue::Id(row.id);
  // An empty label stays a text, unlike the codes below. As NULL it would be unequal to "", and a
  // condition such as this.UserLabel <> "" would hold for rows without a label.
  if (name == "userlabel") return ExprValue::TextView(row.userLabel);
  // An empty code is no code: "CodeValue = NULL" picks the groups without one.
  if (name == "codevalue") return TextOrNull(row.codeValue);
  if (name == "codescope") return TextOrNull(row.codeScope);
  if (name == "priority") return ExprValue::Integer(row.priority);
  if (name == "classid") return ExprValue::Id(row.classId);
  if (name == "modelid") return ExprValue::Id(row.modelId);
  if (name == "parentid") return row.parentId ? ExprValue::Id(row.parentId) : ExprValue();
  if (name == "parent") {
    if (row.parentId == 0) return ExprValue();
    // The parent object is created here, so the value carries its shared owner too; a bare pointer
    // would dangle once this function returns.
    auto parent = std::make_shared<ParentInstanceObject>(m_env, row.parentId);
    return ExprValue::Object(parent.get(), parent);
  }
  // The class is looked up only once the plain row fields have been ruled out, so those never cost
  // a schema lookup.
  QoClass const* cls = m_env.ClassOf(row.classId);
  if (name == "classname") return cls ? ExprValue::TextView(cls->GetName()) : ExprValue();
  if (name == "schemaname") return cls ? ExprValue::TextView(cls->GetSchema().GetName()) : ExprValue();
  return ExprValue();
}

ExprValue InstanceObject::CallMethod(std::string_view name, std::vector<ExprValue> const& args) const {
  if (m_row && name == "isofclass") return IsOfClass(m_env, m_row->classId, args);
  return ExprValue();
}

// The flag is set before the read, so a row that can't be read is asked for once and its members
// then stay NULL. m_instance points at m_row within this same object, so a copy made after loading
// would still point at the original's row.
InstanceObject const& ParentInstanceObject::Loaded() const {
  if (!m_loaded) {
    m_loaded = true;
    if (m_env.reader.Row(m_id, m_row)) m_instance.Target(&m_row);
  }
  return m_instance;
}

// Answering the id first keeps a filter on this.Parent.Id free of row reads, and it works even if
// the parent row can't be read.
ExprValue ParentInstanceObject::GetMember(std::string_view name) const {
  if (name == "id" || name == "qoinstanceid" || name == "instanceid") return ExprValue::Id(m_id);
  return Loaded().GetMember(name);
}

ExprValue ParentInstanceObject::CallMethod(std::string_view name, std::vector<ExprValue> const& args) const {
  return Loaded().CallMethod(name, args);
}

ExprValue AspectObject::GetMemberAsWritten(std::string_view name, std::string_view written) const {
  if (!m_row) return ExprValue();
  // The aspect's own properties come first, under the spelling used in the expression, so a
  // property written "ClassName" hides the built-in class name below.
  if (ExprValue const* value = m_row->Find(written)) return Borrowed(*value);
  if (name == "elementid") return ExprValue::Id(m_row->elementId);
  if (name == "classname") {
    QoClass const* cls = m_env.ClassOf(m_row->classId);
    return cls ? ExprValue::TextView(cls->GetName()) : ExprValue();
  }
  return ExprValue();
}

ExprValue AspectObject::CallMethod(std::string_view name, std::vector<ExprValue> const& args) const {
  if (m_row && name == "isofclass") return IsOfClass(m_env, m_row->classId, args);
  return ExprValue();
}

void NodeObject::Target(NodeView const* view) {
  m_view = view;
  // Grouping nodes clear the instance, so nothing of the previously targeted node shows through.
  m_instance.Target(view && view->isInstance ? view->row : nullptr);
}

ExprValue NodeObject::GetMember(std::string_view name) const {
  if (!m_view) return ExprValue();
  NodeView const& view = *m_view;
  if (name == "isinstancenode") return ExprValue::Bool(view.isInstance);
  // A node that is not an instance is always taken as a property grouping, which is why the class
  // and label grouping tests below are constantly false.
  if (name == "ispropertygroupingnode" || name == "isgroupingnode") return ExprValue::Bool(!view.isInstance);
  if (name == "isclassgroupingnode" || name == "islabelgroupingnode") return ExprValue::Bool(false);
  if (name == "label") return view.label ? ExprValue::TextView(*view.label) : ExprValue();
  if (view.isInstance) {
    if (name == "qoinstance" || name == "instance") return ExprValue::Object(&m_instance);
    // Only these three are passed on to the instance; ThisNode.UserLabel is NULL, while
    // ThisNode.QoInstance.UserLabel reads the label.
    if (name == "classname" || name == "schemaname" || name == "classid") return m_instance.GetMember(name);
    return ExprValue();
  }
  if (name == "propertyname") return view.grouping ? ExprValue::TextView(view.grouping->propertyName) : ExprValue();
  if (name == "groupingvalue") return view.groupingValue ? *view.groupingValue : ExprValue();
  return ExprValue();
}

DrawScope::DrawScope(DrawEnvironment const& env)
    : m_env(env), m_this(env), m_parent(env), m_thisNode(env), m_parentNode(env) {}

void DrawScope::SetThis(Candidate const* candidate) {
  m_candidate = candidate;
  SetThisRow(candidate ? &candidate->row : nullptr);
  size_t const joins = candidate ? candidate->joined.size() : 0;
  while (m_aliases.size() < joins) m_aliases.emplace_back(m_env);
  // The alias list grows but never shrinks. After a candidate with two joins, one with a single
  // join leaves the second alias on its old row, which ResolveName never reaches because it stops
  // at the joined count. Growing can move the aliases, so values that refer to them must not be
  // kept across this call.
  for (size_t i = 0; i < joins; ++i) m_aliases[i].Target(candidate->joined[i]);
}

// Rebinds only "this"; the candidate and its aliases stay as the last SetThis left them.
void DrawScope::SetThisRow(InstanceRow const* row) {
  m_hasThis = row != nullptr;
  m_this.Target(row);
}

void DrawScope::SetParent(NodeView const* parentNode) {
  m_hasParentNode = parentNode != nullptr;
  m_parentNode.Target(parentNode);
  // Under a grouping node ParentNode is bound but parent is NULL, since such a node has no
  // instance row.
  InstanceRow const* row = parentNode && parentNode->isInstance ? parentNode->row : nullptr;
  m_hasParent = row != nullptr;
  m_parent.Target(row);
}

void DrawScope::SetThisNode(NodeView const* thisNode) {
  m_hasThisNode = thisNode != nullptr;
  m_thisNode.Target(thisNode);
}

// The four fixed names are tested before the aliases, so an alias spelled like one of them can't
// be reached.
ExprValue DrawScope::ResolveName(std::string_view name) const {
  if (name == "this") return m_hasThis ? ExprValue::Object(&m_this) : ExprValue();
  if (name == "parent") return m_hasParent ? ExprValue::Object(&m_parent) : ExprValue();
  if (name == "thisnode") return m_hasThisNode ? ExprValue::Object(&m_thisNode) : ExprValue();
  if (name == "parentnode") return m_hasParentNode ? ExprValue::Object(&m_parentNode) : ExprValue();
  if (m_candidate) {
    std::vector<RelatedInstanceJoin> const& joins = m_candidate->nodeSpec->joins;
    // Joins and joined rows are paired by index. A matching alias without a row gives NULL at
    // once.
    for (size_t i = 0; i < joins.size() && i < m_candidate->joined.size(); ++i)
      if (joins[i].aliasLower == name) return m_candidate->joined[i] ? ExprValue::Object(&m_aliases[i]) : ExprValue();
  }
  return ExprValue();
}

// Arguments after the first are ignored, and an unknown function gives NULL.
ExprValue DrawScope::CallFunction(std::string_view name, std::vector<ExprValue> const& args) const {
  if (name == "getsettingvalue" && !args.empty()) return m_env.SettingValue(args[0].ToText());
  return ExprValue();
}

}  // namespace PresentationEngine
