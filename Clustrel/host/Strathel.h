// Classes of the ConstructionPlanning schema (and the two SorkCore classes the
// library names). Get returns null when the id is absent or of another class.
#pragma once

#include <vector>

#include "Clustrel/host/ElementGroupsMembers.h"
#include "Clustrel/host/KynDb.h"

// Typed handles for the elements of the construction planning hierarchy, built on the generic
// element store of the project database. Folders start below a model and nest in folders; groups
// start below a folder and nest in groups. A new folder or group goes through Create and then
// Insert, while a stored one is changed through GetForEdit and then Update. Get hands out
// read-only pointers, so changes go through the editable copy. Downward walks use the Query
// methods, which answer ids that are then opened with Get.
class CustomGroupModel;
class CustomGroupFolder;
class CustomGroup;

class CustomGroupModel : public KynModel {
 public:
  using KynModel::KynModel;
  static RefCountedCPtr<CustomGroupModel> Get(KynDb& db, KynElementId modelId);
};

class Subject : public KynElement {
 public:
  using KynElement::KynElement;
  static RefCountedCPtr<Subject> Get(KynDb& db, KynElementId id) { return db.Elements().Get<Subject>(id); }

 protected:
  // Returns a heap copy of the same concrete type. A subclass needs its own override, or cloning
  // it would copy only the base part and lose its type.
  KynElement* _Clone() const override { return new Subject(*this); }
};

class InformationPartitionElement : public KynElement {
 public:
  using KynElement::KynElement;
  // The code of the partition called name below parent.
  static KynCode CreateCode(Subject const& parent, char const* name);
  static RefCountedCPtr<InformationPartitionElement> Get(KynDb& db, KynElementId id) {
    return db.Elements().Get<InformationPartitionElement>(id);
  }

 protected:
  KynElement* _Clone() const override { return new InformationPartitionElement(*this); }
};

class CustomGroupFolder : public KynElement {
 public:
  using KynElement::KynElement;
  static RefCountedCPtr<CustomGroupFolder> Get(KynDb& db, KynElementId id) {
    return db.Elements().Get<CustomGroupFolder>(id);
  }
  // Finds the folder by its code rather than by element id.
  static RefCountedCPtr<CustomGroupFolder> Get(KynDb& db, KynCode const& code);
  static RefCountedPtr<CustomGroupFolder> GetForEdit(KynDb& db, KynElementId id);

  // A new, not yet stored folder with "Priority" set; null when it cannot be made.
  static RefCountedPtr<CustomGroupFolder> Create(CustomGroupFolder const& parent, int priority, KynCode const& code);
  // Starts a top-level folder in the model; the overload taking a folder makes a nested one.
  static RefCountedPtr<CustomGroupFolder> Create(CustomGroupModel const& model, int priority, KynCode const& code);

  RefCountedCPtr<CustomGroupFolder> Insert(KynDbStatus* status = nullptr);
  RefCountedCPtr<CustomGroupFolder> Update(KynDbStatus* status = nullptr) const;

  std::vector<KynElementId> QueryChildFolders() const;   // ascending ids
  // Groups nested inside these are not listed; reach them through QueryChildGroups of each group.
  std::vector<KynElementId> QueryGroups() const;         // groups placed directly here

 protected:
  KynElement* _Clone() const override { return new CustomGroupFolder(*this); }
};

// Being both an element and a group, it can be stored like other elements and also passed where
// member handling expects an IElementGroup.
class CustomGroup : public KynElement, public IElementGroup {
 public:
  using KynElement::KynElement;
  static RefCountedCPtr<CustomGroup> Get(KynDb& db, KynElementId id) { return db.Elements().Get<CustomGroup>(id); }
  static RefCountedPtr<CustomGroup> GetForEdit(KynDb& db, KynElementId id);

  static RefCountedPtr<CustomGroup> Create(CustomGroup const& parent, int priority, KynCode const& code);
  // A group's first level hangs from a folder; deeper levels use the overload that takes a group.
  static RefCountedPtr<CustomGroup> Create(CustomGroupFolder const& parent, int priority, KynCode const& code);

  RefCountedCPtr<CustomGroup> Insert(KynDbStatus* status = nullptr);
  RefCountedCPtr<CustomGroup> Update(KynDbStatus* status = nullptr) const;

  std::vector<KynElementId> QueryChildGroups() const;    // ascending ids
  // The same children with their priority, label and code value, read in one go.
  std::vector<KynChildOrder> QueryChildGroupOrder() const;

  // IElementGroup
  KynElement const& GetGroupElement() const override { return *this; }
  // Runs with a status result, unlike _OnMemberInserted, which returns nothing and does nothing
  // here.
  KynDbStatus _OnMemberInsert(KynElement const& member) const override;
  void _OnMemberInserted(KynElement const&) const override {}
  KynDbStatus _OnMemberDelete(KynElement const& member) const override;
  void _OnMemberDeleted(KynElement const&) const override {}

 protected:
  KynElement* _Clone() const override { return new CustomGroup(*this); }
};

// Common base of assemblies and parts, yet concrete itself, since _Clone can instantiate it.
class ConstructionPhysicalElement : public KynElement {
 public:
  using KynElement::KynElement;
  static RefCountedCPtr<ConstructionPhysicalElement> Get(KynDb& db, KynElementId id) {
    return db.Elements().Get<ConstructionPhysicalElement>(id);
  }

 protected:
  KynElement* _Clone() const override { return new ConstructionPhysicalElement(*this); }
};

class ConstructionAssembly : public ConstructionPhysicalElement {
 public:
  using ConstructionPhysicalElement::ConstructionPhysicalElement;
  static RefCountedCPtr<ConstructionAssembly> Get(KynDb& db, KynElementId id) {
    return db.Elements().Get<ConstructionAssembly>(id);
  }

 protected:
  KynElement* _Clone() const override { return new ConstructionAssembly(*this); }
};

class ConstructionPart : public ConstructionPhysicalElement {
 public:
  using ConstructionPhysicalElement::ConstructionPhysicalElement;
  // Hides the inherited Get, which would otherwise be called for ConstructionPart::Get and return
  // the base pointer type.
  static RefCountedCPtr<ConstructionPart> Get(KynDb& db, KynElementId id) {
    return db.Elements().Get<ConstructionPart>(id);
  }

 protected:
  KynElement* _Clone() const override { return new ConstructionPart(*this); }
};
