// The objects expressions see while a tree is drawn: instances (this, parent,
// ThisNode.QoInstance), their aspects under an alias (Info), nodes (ThisNode,
// ParentNode), and the scope that binds those names for one evaluation.
#pragma once

#include <map>

#include "Host/QoPresentation/NodeContext.h"

namespace PresentationEngine {

// What one drawing call shares: schemas, the reader (for parents read on
// demand) and the user settings.
struct DrawEnvironment {
  HostDb& db;
  InstanceReader& reader;
  RuleSetModel const& model;
  std::map<Utf8String, Utf8String> settings;  // id -> value

  QoClass const* ClassOf(KynClassId classId) const { return db.Schemas().GetClass(classId); }
  // The setting's value, its rule-set default, or NULL.
  ExprValue SettingValue(Utf8String const& id) const;
};

class InstanceObject : public ExprObject {
 public:
  explicit InstanceObject(DrawEnvironment const& env) : m_env(env) {}
  void Target(InstanceRow const* row) { m_row = row; }

  ExprValue GetMember(std::string_view name) const override;
  ExprValue CallMethod(std::string_view name, std::vector<ExprValue> const& args) const override;
  ExprValue AsScalar() const override { return m_row ? ExprValue::Id(m_row->id) : ExprValue(); }

 private:
  DrawEnvironment const& m_env;
  InstanceRow const* m_row = nullptr;
};

// this.Parent: the id is known without a read; other members read the parent row once.
class ParentInstanceObject : public ExprObject {
 public:
  ParentInstanceObject(DrawEnvironment const& env, KynElementId id) : m_env(env), m_id(id), m_instance(env) {}
  ExprValue GetMember(std::string_view name) const override;
  ExprValue CallMethod(std::string_view name, std::vector<ExprValue> const& args) const override;
  ExprValue AsScalar() const override { return ExprValue::Id(m_id); }

 private:
  InstanceObject const& Loaded() const;

  DrawEnvironment const& m_env;
  KynElementId m_id;
  mutable bool m_loaded = false;
  mutable InstanceRow m_row;
  mutable InstanceObject m_instance;
};

class AspectObject : public ExprObject {
 public:
  explicit AspectObject(DrawEnvironment const& env) : m_env(env) {}
  void Target(AspectRow const* row) { m_row = row; }
  ExprValue GetMember(std::string_view name) const override { return GetMemberAsWritten(name, name); }
  // Properties by their exact name first, then the aspect's own members.
  ExprValue GetMemberAsWritten(std::string_view name, std::string_view written) const override;
  ExprValue CallMethod(std::string_view name, std::vector<ExprValue> const& args) const override;

 private:
  DrawEnvironment const& m_env;
  AspectRow const* m_row = nullptr;
};

// A node as expressions see it, before or after it is made.
struct NodeView {
  bool isInstance = false;
  InstanceRow const* row = nullptr;  // instance nodes
  Utf8String const* label = nullptr;
  PropertyGrouping const* grouping = nullptr;  // grouping nodes
  ExprValue const* groupingValue = nullptr;
};

class NodeObject : public ExprObject {
 public:
  explicit NodeObject(DrawEnvironment const& env) : m_instance(env) {}
  void Target(NodeView const* view);
  ExprValue GetMember(std::string_view name) const override;

 private:
  NodeView const* m_view = nullptr;
  InstanceObject m_instance;
};

// The names of one evaluation: this, parent, the aliases of this's
// node spec, ThisNode and ParentNode; GetSettingValue.
class DrawScope : public ExprScope {
 public:
  explicit DrawScope(DrawEnvironment const& env);

  void SetThis(Candidate const* candidate);  // null: no this, no aliases
  void SetThisRow(InstanceRow const* row);
  void SetParent(NodeView const* parentNode);
  void SetThisNode(NodeView const* thisNode);

  ExprValue ResolveName(std::string_view name) const override;
  ExprValue CallFunction(std::string_view name, std::vector<ExprValue> const& args) const override;

 private:
  DrawEnvironment const& m_env;
  Candidate const* m_candidate = nullptr;
  bool m_hasThis = false, m_hasParent = false, m_hasThisNode = false, m_hasParentNode = false;
  InstanceObject m_this, m_parent;
  NodeObject m_thisNode, m_parentNode;
  std::vector<AspectObject> m_aliases;
};

}  // namespace PresentationEngine
