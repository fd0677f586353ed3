// The ConstructionPlanning classes: custom group folders and groups, their model,
// and the partition codes of SorkCore.
#include "Clustrel/host/Strathel.h"

#include "Host/KynPlatform/ProjectTables.h"
#include "Host/KynPlatform/HostDb.h"

namespace {

// A new, unstored element of classId owned by parentId, in modelId, with "Priority" set.
KynElement::Data NewChildData(HostDb const& db, KynClassId classId, KynElementId modelId, KynElementId parentId,
                              int priority, KynCode const& code) {
  KynElement::Data data;
  data.classId = classId;
  data.modelId = modelId;
  data.parentId = parentId;
  // The ownership relationship is named only when there is an owner. A parentId of 0, used for a
  // folder placed directly in a model, gets relationship 0 as well.
  data.parentRelClassId = parentId == 0 ? 0 : db.CoreClasses().ownsChildElements;
  data.code = code;
  data.priority = priority;
  return data;
}

// Asks the database for the parent's children of one class and copies the resulting id set into a
// vector, in the set's own order. An unstored parent or a class id of 0 gives an empty list
// without a query.
std::vector<KynElementId> ChildrenOfClass(KynElement const& parent, KynClassId classId) {
  if (!parent.IsPersistent() || classId == 0) return {};
  IdSet<KynElementId> const ids = parent.GetDb().Elements().QueryChildren(parent.GetElementId(), classId);
  return std::vector<KynElementId>(ids.begin(), ids.end());
}

// Gives callers an object they may change while the stored snapshot stays const. Null in gives
// null out, so the GetForEdit methods can pass a failed lookup straight through.
template <class T>
RefCountedPtr<T> EditableCopy(RefCountedCPtr<T> const& stored) {
  if (!stored) return nullptr;
  KynElementPtr copy = stored->CopyForEdit();
  // The copy comes back as a base element, so it is cast to T; a mismatch gives null. Building a
  // second counted pointer from the raw one requires the count to live in the element itself,
  // because the local pointer drops its reference on return.
  return RefCountedPtr<T>(dynamic_cast<T*>(copy.get()));
}

// Inserts element and, on success, gives it the stored id; the stored snapshot as T.
template <class T>
RefCountedCPtr<T> InsertAs(T& element, KynDbStatus* status) {
  // The result is always collected locally, so callers may pass a null status. The returned
  // pointer can also be null when the stored element is not a T, whatever the status says.
  KynDbStatus result = KYNDB_STATUS_Success;
  KynElementCPtr stored = element.GetDb().Elements().Insert(element, &result);
  if (status) *status = result;
  return RefCountedCPtr<T>(dynamic_cast<T const*>(stored.get()));
}

// Writes the element's current data and returns the snapshot the database hands back, cast to T.
// The element itself is const and is not refreshed, so callers who need the state after the update
// must use the returned snapshot.
template <class T>
RefCountedCPtr<T> UpdateAs(T const& element, KynDbStatus* status) {
  KynDbStatus result = KYNDB_STATUS_Success;
  KynElementCPtr stored = element.GetDb().Elements().Update(element, &result);
  if (status) *status = result;
  return RefCountedCPtr<T>(dynamic_cast<T const*>(stored.get()));
}

}  // namespace

// The cast acts as the type check: an id that names some other kind of model gives null, just as a
// null model does.
RefCountedCPtr<CustomGroupModel> CustomGroupModel::Get(KynDb& db, KynElementId modelId) {
  RefCountedCPtr<KynModel> model = db.Models().GetModel(modelId);
  return RefCountedCPtr<CustomGroupModel>(dynamic_cast<CustomGroupModel const*>(model.get()));
}

// Only the subject's id and the name go into the code, so the subject must already have its id
// when this is called.
KynCode InformationPartitionElement::CreateCode(Subject const& parent, char const* name) {
  return ProjectTables::PartitionCode(parent.GetElementId(), name);
}

// Folders

RefCountedCPtr<CustomGroupFolder> CustomGroupFolder::Get(KynDb& db, KynCode const& code) {
  // Resolves the code to an id and leaves the loading to the overload that takes an id.
  return Get(db, db.Elements().QueryElementIdByCode(code));
}

RefCountedPtr<CustomGroupFolder> CustomGroupFolder::GetForEdit(KynDb& db, KynElementId id) {
  return EditableCopy(Get(db, id));
}

// Builds a subfolder in memory only; nothing is written until Insert. The parent must be stored,
// because its id becomes the owner and its model becomes the new folder's model. The result is
// null for an unstored parent, a database that is not a HostDb, or a folder class id of 0.
RefCountedPtr<CustomGroupFolder> CustomGroupFolder::Create(CustomGroupFolder const& parent, int priority,
                                                           KynCode const& code) {
  HostDb* db = HostDb::Of(parent.GetDb());
  if (!db || !parent.IsPersistent() || db->CoreClasses().folder == 0) return nullptr;
  return RefCountedPtr<CustomGroupFolder>(new CustomGroupFolder(
      *db, NewChildData(*db, db->CoreClasses().folder, parent.GetModelId(), parent.GetElementId(), priority, code)));
}

RefCountedPtr<CustomGroupFolder> CustomGroupFolder::Create(CustomGroupModel const& model, int priority,
                                                           KynCode const& code) {
  HostDb* db = HostDb::Of(model.GetDb());
  // There is no parent to check here, so the model's own id must be nonzero instead.
  if (!db || model.GetModelId() == 0 || db->CoreClasses().folder == 0) return nullptr;
  // A folder placed directly in the model has no owning element.
  return RefCountedPtr<CustomGroupFolder>(
      new CustomGroupFolder(*db, NewChildData(*db, db->CoreClasses().folder, model.GetModelId(), 0, priority, code)));
}

RefCountedCPtr<CustomGroupFolder> CustomGroupFolder::Insert(KynDbStatus* status) {
  RefCountedCPtr<CustomGroupFolder> stored = InsertAs(*this, status);
  // The object was built without the stored id. Taking it over lets this same object stand for the
  // stored folder afterwards; when no snapshot comes back, its data stays as it was.
  if (stored) MutableData().id = stored->GetElementId();
  return stored;
}

RefCountedCPtr<CustomGroupFolder> CustomGroupFolder::Update(KynDbStatus* status) const { return UpdateAs(*this, status); }

// Folders and groups can share a parent folder, so the class id is what separates this list from
// QueryGroups. A database that is not a HostDb gives an empty list.
std::vector<KynElementId> CustomGroupFolder::QueryChildFolders() const {
  HostDb* db = HostDb::Of(GetDb());
  return db ? ChildrenOfClass(*this, db->CoreClasses().folder) : std::vector<KynElementId>();
}

std::vector<KynElementId> CustomGroupFolder::QueryGroups() const {
  HostDb* db = HostDb::Of(GetDb());
  return db ? ChildrenOfClass(*this, db->CoreClasses().group) : std::vector<KynElementId>();
}

// Groups

RefCountedPtr<CustomGroup> CustomGroup::GetForEdit(KynDb& db, KynElementId id) { return EditableCopy(Get(db, id)); }

// Nests a group under a stored group, in the same model. As with folders, the result exists only
// in memory until Insert.
RefCountedPtr<CustomGroup> CustomGroup::Create(CustomGroup const& parent, int priority, KynCode const& code) {
  HostDb* db = HostDb::Of(parent.GetDb());
  if (!db || !parent.IsPersistent() || db->CoreClasses().group == 0) return nullptr;
  return RefCountedPtr<CustomGroup>(new CustomGroup(
      *db, NewChildData(*db, db->CoreClasses().group, parent.GetModelId(), parent.GetElementId(), priority, code)));
}

// Same checks and data as the overload above, but the owner is a folder, so once inserted the
// group is looked up through QueryGroups rather than QueryChildGroups.
RefCountedPtr<CustomGroup> CustomGroup::Create(CustomGroupFolder const& parent, int priority, KynCode const& code) {
  HostDb* db = HostDb::Of(parent.GetDb());
  if (!db || !parent.IsPersistent() || db->CoreClasses().group == 0) return nullptr;
  return RefCountedPtr<CustomGroup>(new CustomGroup(
      *db, NewChildData(*db, db->CoreClasses().group, parent.GetModelId(), parent.GetElementId(), priority, code)));
}

RefCountedCPtr<CustomGroup> CustomGroup::Insert(KynDbStatus* status) {
  RefCountedCPtr<CustomGroup> stored = InsertAs(*this, status);
  // As for folders, the id is copied back only when a stored snapshot was returned.
  if (stored) MutableData().id = stored->GetElementId();
  return stored;
}

RefCountedCPtr<CustomGroup> CustomGroup::Update(KynDbStatus* status) const { return UpdateAs(*this, status); }

std::vector<KynElementId> CustomGroup::QueryChildGroups() const {
  HostDb* db = HostDb::Of(GetDb());
  return db ? ChildrenOfClass(*this, db->CoreClasses().group) : std::vector<KynElementId>();
}

// Returns the database's order entries for the child groups instead of bare ids. It does not go
// through ChildrenOfClass, so it has to check for an unstored group itself.
std::vector<KynChildOrder> CustomGroup::QueryChildGroupOrder() const {
  HostDb* db = HostDb::Of(GetDb());
  if (!db || !IsPersistent()) return {};
  return GetDb().Elements().QueryChildOrder(GetElementId(), db->CoreClasses().group);
}

// Returns an error status for a member of any other type; classes derived from
// ConstructionPhysicalElement pass the cast too.
KynDbStatus CustomGroup::_OnMemberInsert(KynElement const& member) const {
  // Only construction elements are members of a custom group.
  return dynamic_cast<ConstructionPhysicalElement const*>(&member) ? KYNDB_STATUS_Success : KYNDB_STATUS_Error;
}

// Removal has no condition, so the member is not looked at.
KynDbStatus CustomGroup::_OnMemberDelete(KynElement const&) const { return KYNDB_STATUS_Success; }
