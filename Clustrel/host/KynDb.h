// The open project database as the library sees it: the always-open change,
// the element table, models and schemas.
#pragma once

#include <unordered_map>
#include <vector>

#include "Clustrel/host/KynElement.h"
#include "Clustrel/host/NvGuid.h"
#include "Clustrel/host/QoSchema.h"

class KynModel : public RefCountedBase {
 public:
  KynModel(KynDb& db, KynElementId id, KynClassId classId, KynElementId modeledElementId)
      : m_db(&db), m_id(id), m_classId(classId), m_modeledElementId(modeledElementId) {}
  KynDb& GetDb() const { return *m_db; }
  KynElementId GetModelId() const { return m_id; }
  KynClassId GetClassId() const { return m_classId; }
  KynElementId GetModeledElementId() const { return m_modeledElementId; }

 private:
  KynDb* m_db;
  KynElementId m_id;
  KynClassId m_classId;
  KynElementId m_modeledElementId;
};

class KynModels {
 public:
  virtual ~KynModels() = default;
  // The id of the model that the element with this code models; 0 when none.
  virtual KynElementId QuerySubModelId(KynCode const& code) const = 0;
  virtual RefCountedCPtr<KynModel> GetModel(KynElementId id) const = 0;
};

// An element's class and parent, read without its snapshot.
struct KynParentLink {
  KynElementId id = 0;
  KynClassId classId = 0;
  KynElementId parentId = 0;
};

// A child's place among its siblings, read without its snapshot.
struct KynChildOrder {
  KynElementId id = 0;
  int priority = 0;
  Utf8String userLabel;
  Utf8String codeValue;
};

// A child's class and code value, and whether its JSON properties hold a value
// (neither absent nor null) at one path, read without its snapshot.
struct KynChildHolding {
  enum class Holds { No, Yes, Unreadable };   // Unreadable: the properties are not JSON
  KynElementId id = 0;
  KynClassId classId = 0;
  Utf8String codeValue;
  Holds holds = Holds::No;
};

class KynElements {
 public:
  virtual ~KynElements() = default;
  // A snapshot, null when there is no such element.
  virtual KynElementCPtr GetElement(KynElementId id) const = 0;
  // The snapshots of ids, in that order (null where there is no such element), as
  // GetElement gives them; those not at hand are read in one statement.
  virtual std::vector<KynElementCPtr> GetElements(std::vector<KynElementId> const& ids) const = 0;
  template <class T>
  RefCountedCPtr<T> Get(KynElementId id) const {
    KynElementCPtr el = GetElement(id);
    return RefCountedCPtr<T>(dynamic_cast<T const*>(el.get()));
  }
  // Writes in the open change; on success returns the stored snapshot and sets
  // *status to 0, otherwise returns null with the failure status.
  virtual KynElementCPtr Insert(KynElement& element, KynDbStatus* status) = 0;
  virtual KynElementCPtr Update(KynElement const& element, KynDbStatus* status) = 0;
  // Removes the element, its owned children recursively, its aspects and every
  // member link in which it is group or member.
  virtual KynDbStatus Delete(KynElement const& element) = 0;
  // The first element carrying this code, 0 when none.
  virtual KynElementId QueryElementIdByCode(KynCode const& code) const = 0;
  // Child ids in ascending order (creation order); classId 0 means every class,
  // otherwise only children of that class or a class derived from it.
  virtual IdSet<KynElementId> QueryChildren(KynElementId parentId, KynClassId classId) const = 0;
  // The highest Priority among those children (classId as above, not 0); 0 when
  // none is above 0. Answered from an index, so a parent's n-th child costs no more
  // to place than its first.
  virtual int QueryMaxChildPriority(KynElementId parentId, KynClassId classId) const = 0;
  // Those children (classId as above, not 0) in ascending id order with their
  // priority, label and code value, in one statement, so ordering n siblings
  // costs no snapshot per sibling.
  virtual std::vector<KynChildOrder> QueryChildOrder(KynElementId parentId, KynClassId classId) const = 0;
  // Those children (classId as above, not 0) in ascending id order, each with
  // whether its properties hold a value at path ("$.A.B"), in one statement, so
  // telling n children's kind costs no snapshot per child.
  virtual std::vector<KynChildHolding> QueryChildHolding(KynElementId parentId, KynClassId classId,
                                                         char const* path) const = 0;
  // The class and parent of each of ids that is an element, by ascending id, in one
  // statement, so a large selection costs no snapshot per element.
  virtual std::vector<KynParentLink> QueryParentLinks(IdSet<KynElementId> const& ids) const = 0;
};

class KynDb {
 public:
  virtual ~KynDb() = default;
  // Commits the open change under description and opens the next one; non-zero
  // when nothing was saved (the change stays pending).
  virtual KynDbStatus SaveChanges(char const* description) = 0;
  // Drops the open change and opens a new one.
  virtual KynDbStatus AbandonChanges() = 0;
  virtual bool IsReadonly() const = 0;
  virtual NvGuid QueryProjectGuid() const = 0;
  virtual Utf8String GetPath() const = 0;

  virtual KynElements& Elements() = 0;
  virtual KynElements const& Elements() const = 0;
  virtual KynModels& Models() = 0;
  virtual QoSchemaManager const& Schemas() const = 0;
};
