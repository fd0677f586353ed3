// The presentation engine as the library sees it: presentation rule sets read
// from XML, navigation over the tree a rule set draws (root nodes, children,
// parent) answered as futures, and the locaters that serve rule sets by id.
#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "Clustrel/host/KynDb.h"

// A presentation rule set: which instances are root nodes, which appear under
// which parent, how nodes are labelled, grouped and sorted. Immutable once read.
class PresentationRuleSet : public RefCountedBase {
 public:
  // Null when the text is not XML, is not a rule set, or holds an expression
  // or element the engine cannot read. Never throws.
  static RefCountedPtr<PresentationRuleSet> ReadFromXmlString(Utf8String const& xml);

  virtual Utf8String const& GetRuleSetId() const = 0;
  virtual int GetVersionMajor() const = 0;
  virtual int GetVersionMinor() const = 0;
  virtual Utf8String const& GetSupportedSchemas() const = 0;

 protected:
  PresentationRuleSet() = default;
};

using PresentationRuleSetPtr = RefCountedPtr<PresentationRuleSet>;

// Names of the members of the navigation options object.
struct CommonOptions {
  static constexpr char const* OPTION_NAME_RulesetId = "RulesetId";
  static constexpr char const* OPTION_NAME_Locale = "Locale";
  // Optional object: user setting id -> value, read by GetSettingValue.
  static constexpr char const* OPTION_NAME_UserSettings = "UserSettings";
};

// Which slice of a node list to answer; the defaults answer every node.
struct PageOptions {
  size_t start = 0;
  size_t size = 0;  // 0 = no limit
};

// Identity of a node: an instance (class id, instance id) or a property
// grouping (property name, grouped value).
class NavNodeKey {
 public:
  static NavNodeKey ForInstance(KynClassId classId, KynElementId instanceId) {
    NavNodeKey key;
    key.m_isInstance = true;
    key.m_classId = classId;
    key.m_instanceId = instanceId;
    return key;
  }
  static NavNodeKey ForGrouping(Utf8String propertyName, Json::Value value) {
    NavNodeKey key;
    key.m_groupingName = std::move(propertyName);
    key.m_groupingValue = std::move(value);
    return key;
  }

  bool IsInstanceKey() const { return m_isInstance; }
  // 0 for a grouping key.
  KynClassId GetClassId() const { return m_classId; }
  KynElementId GetInstanceId() const { return m_instanceId; }
  // Empty / null for an instance key.
  Utf8String const& GetGroupingName() const { return m_groupingName; }
  Json::Value const& GetGroupingValue() const { return m_groupingValue; }

 private:
  bool m_isInstance = false;
  KynClassId m_classId = 0;
  KynElementId m_instanceId = 0;
  Utf8String m_groupingName;
  Json::Value m_groupingValue;
};

// One node of a drawn tree. A snapshot: it does not follow later changes of
// the database; ask for the root nodes again to see them.
class NavNode : public RefCountedBase {
 public:
  struct Data {
    NavNodeKey key;
    Utf8String label;
    Utf8String description;
    Utf8String imageId;
    Utf8String className;  // "Schema:Class" of an instance node, empty otherwise
    bool markedForDescent = false;
  };

  NavNodeKey const& GetKey() const { return m_data.key; }
  bool IsInstanceNode() const { return m_data.key.IsInstanceKey(); }
  Utf8String const& GetLabel() const { return m_data.label; }
  Utf8String const& GetDescription() const { return m_data.description; }
  Utf8String const& GetImageId() const { return m_data.imageId; }
  Utf8String const& GetClassName() const { return m_data.className; }
  // Instance nodes of groups are containers: a search for instances looks at
  // their children instead of at the node itself. False for every other node.
  bool IsMarkedForDescent() const { return m_data.markedForDescent; }

 protected:
  // Nodes are drawn by the engine only.
  explicit NavNode(Data data) : m_data(std::move(data)) {}

 private:
  Data m_data;
};

using NavNodeCPtr = RefCountedCPtr<NavNode>;
using NavNodesList = std::vector<NavNodeCPtr>;

// Reference counting through virtual operations, for interfaces whose
// implementations live on the other side (locaters).
class IRefCounted {
 public:
  virtual ~IRefCounted() = default;
  virtual uint32_t AddRef() const = 0;
  virtual uint32_t Release() const = 0;
};

// The counting adapter: Release deletes the object when the count reaches 0.
template <class Base>
class RefCounted : public Base {
 public:
  using Base::Base;
  uint32_t AddRef() const override { return ++m_refCount; }
  uint32_t Release() const override {
    uint32_t const left = --m_refCount;
    if (left == 0) delete this;
    return left;
  }

 private:
  mutable std::atomic<uint32_t> m_refCount{0};
};

using RuleSetList = std::vector<PresentationRuleSetPtr>;

// Serves rule sets by id. The engine asks its locaters in descending priority.
class RuleSetLocater : public IRefCounted {
 public:
  ~RuleSetLocater() override;
  // The rule sets of that id; empty when this locater has none.
  virtual RuleSetList LocateRuleSets(char const* rulesetId) = 0;
  // The same for a drawing of project: a locater whose rule sets come from the
  // project reads this one rather than the host's open project.
  virtual RuleSetList LocateRuleSetsFor(KynDb& project, char const* rulesetId) {
    (void)project;
    return LocateRuleSets(rulesetId);
  }
  // Ids this locater serves without being asked for them (may be empty).
  virtual std::vector<Utf8String> GetRuleSetIds() = 0;
  // Higher priorities are asked first.
  virtual int GetPriority() const = 0;
  // Drop what is cached for that id; a null id drops everything.
  virtual void InvalidateCache(char const* rulesetId) = 0;
  // The locater interface version the implementation was written against.
  virtual int GetInterfaceVersion() const { return 0; }

 protected:
  // Tell the engine that this locater handed out a rule set, or dropped one,
  // so that the engine drops what it holds of a dropped rule set too.
  void OnRulesetCreated(PresentationRuleSet& ruleset);
  void OnRulesetDisposed(PresentationRuleSet& ruleset);
};

// The engine's registry of locaters, and its cache of located rule sets.
class IRulesetLocaterManager {
 public:
  virtual ~IRulesetLocaterManager() = default;
  // Drops the engine's rule sets held under that id and passes the request to
  // every registered locater. A null id drops everything.
  virtual void InvalidateCache(char const* rulesetId) = 0;
  // The manager keeps a reference until the locater is unregistered.
  virtual void RegisterLocater(RefCountedPtr<RuleSetLocater> locater) = 0;
  virtual void UnregisterLocater(RuleSetLocater& locater) = 0;
  // Ids of the rule sets the engine holds and the ids its locaters list,
  // ascending, each once.
  virtual std::vector<Utf8String> GetRuleSetIds() = 0;
  // Asks the locaters (highest priority first) and holds the first rule set
  // found under the id; null when none has one.
  virtual PresentationRuleSetPtr LocateRuleSet(char const* rulesetId) = 0;
  // The same for a drawing of project (see RuleSetLocater::LocateRuleSetsFor).
  virtual PresentationRuleSetPtr LocateRuleSetFor(KynDb& project, char const* rulesetId) = 0;
};

class RulesDrivenQoPresentationManager;

// Navigation over the trees the rule sets draw. The options carry the rule-set
// id (CommonOptions::OPTION_NAME_RulesetId). An unknown rule set, a database
// the engine cannot read, or a node of another tree gives an empty answer.
class IQoPresentationManager {
 public:
  virtual ~IQoPresentationManager() = default;

  // Invalidations are only worth asking for while the engine is active.
  static bool IsActive();
  // The process-wide engine.
  static RulesDrivenQoPresentationManager& GetManager();

  // Locates the rule set anew every time, so a new drawing never shows a
  // dropped or changed rule set.
  virtual std::shared_future<NavNodesList> GetRootNodes(KynDb& db, PageOptions const& pageOptions,
                                                        Json::Value const& options) = 0;
  virtual std::shared_future<NavNodesList> GetChildren(KynDb& db, NavNode const& parent, PageOptions const& pageOptions,
                                                       Json::Value const& options) = 0;
  // The nearest visible ancestor; null for a root node.
  virtual std::shared_future<NavNodeCPtr> GetParent(KynDb& db, NavNode const& node, Json::Value const& options) = 0;
};

class RulesDrivenQoPresentationManager : public IQoPresentationManager {
 public:
  // A new engine with the host's own locater ("CustomGroup") registered.
  RulesDrivenQoPresentationManager();
  ~RulesDrivenQoPresentationManager() override;
  RulesDrivenQoPresentationManager(RulesDrivenQoPresentationManager const&) = delete;
  RulesDrivenQoPresentationManager& operator=(RulesDrivenQoPresentationManager const&) = delete;

  IRulesetLocaterManager& GetLocaters();

  std::shared_future<NavNodesList> GetRootNodes(KynDb& db, PageOptions const& pageOptions,
                                                Json::Value const& options) override;
  std::shared_future<NavNodesList> GetChildren(KynDb& db, NavNode const& parent, PageOptions const& pageOptions,
                                               Json::Value const& options) override;
  std::shared_future<NavNodeCPtr> GetParent(KynDb& db, NavNode const& node, Json::Value const& options) override;

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};
