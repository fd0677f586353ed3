// The sharing record of a project group, which links it to the shared item it
// is the copy of or was exported to, and the group made to receive a shared
// item.

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/sharing/GroupDataDocument.h"
#include "Clustrel/store/ClxManager.h"

namespace GroupDataDocument {

namespace {

// The record sits two levels deep under the same member name: UserProps holds a SharingProperties
// wrapper object, and that wrapper holds a SharingProperties member, which is the record itself.
// Readers and SetSharingRecord have to keep to this same nesting.
constexpr char const* UserPropsMember = "UserProps";
constexpr char const* SharingPropertiesMember = "SharingProperties";

}  // namespace

Json::Value const& SharingRecord(CustomGroup const& group) {
  Json::Value const& userProps = ClxJson::Member(group.GetJsonProperties(), UserPropsMember);
  return ClxJson::Member(ClxJson::Member(userProps, SharingPropertiesMember), SharingPropertiesMember);
}

// Only a real JSON true counts. A marker holding the text "true" gives false here, while
// HasImportedMarker still reports it as present.
bool IsImportedCopy(CustomGroup const& group) {
  Json::Value const& imported = ClxJson::Member(SharingRecord(group), ImportedMember);
  return imported.isBool() && imported.asBool();
}

bool HasImportedMarker(CustomGroup const& group) {
  // The object test comes first because isMember raises an error on a value such as an array or a
  // text.
  Json::Value const& record = SharingRecord(group);
  return record.isObject() && record.isMember(ImportedMember);
}

// Tests the outer wrapper, not the record inside it, so a wrapper that is an empty object already
// counts as present.
bool HasSharingProperties(CustomGroup const& group) {
  Json::Value const& userProps = ClxJson::Member(group.GetJsonProperties(), UserPropsMember);
  return !ClxJson::Member(userProps, SharingPropertiesMember).isNull();
}

// Replaces the whole wrapper, so nothing of an earlier record is merged in; the other members of
// an object "UserProps" stay.
void SetSharingRecord(CustomGroup& group, Json::Value record) {
  // A properties root or "UserProps" that is no object holds nothing to keep;
  // it is replaced rather than letting the JSON library throw on it.
  Json::Value& properties = group.GetJsonPropertiesR();
  if (!properties.isObject()) properties = Json::Value(Json::objectValue);
  // Indexing a missing member adds it as null, which the next line then turns into an object.
  Json::Value& userProps = properties[UserPropsMember];
  if (!userProps.isObject()) userProps = Json::Value(Json::objectValue);
  Json::Value wrapper(Json::objectValue);
  wrapper[SharingPropertiesMember] = std::move(record);
  userProps[SharingPropertiesMember] = std::move(wrapper);
}

void ClearSharingRecord(CustomGroup& group) {
  Json::Value& properties = group.GetJsonPropertiesR();
  // Testing for the member first keeps the indexing below from adding a null "UserProps" to a
  // group that had none.
  if (!properties.isObject() || !properties.isMember(UserPropsMember)) return;
  Json::Value& userProps = properties[UserPropsMember];
  // Taking out the wrapper makes HasSharingProperties false again, so InitSharingProperties can
  // set a new record.
  if (userProps.isObject()) userProps.removeMember(SharingPropertiesMember);
}

}  // namespace GroupDataDocument

// Leaves the commit to the caller, who owns the scope. A null result means that scope.Fail has
// already been called with the reason.
RefCountedPtr<CustomGroup> ClxManager::InsertShareableGroup(Finalizer::Finalizer& scope, CustomGroupFolder const& folder,
                                                            char const* label, char const* dataId, bool generated) {
  RefCountedPtr<CustomGroup> group = CustomGroup::Create(folder, 0, KynCode::CreateEmpty());
  if (!group) {
    scope.Fail("Failed to create new CustomGroup");
    return nullptr;
  }
  if (generated && GeneratedClxManager::CreateGroupEntry(*group) != 0) {
    scope.Fail("Failed to create generated CustomGroup entry");
    return nullptr;
  }
  Json::Value record(Json::objectValue);
  record[GroupDataDocument::DataIdMember] = dataId ? dataId : "";
  InitSharingProperties(*group, record);
  group->SetUserLabel(label ? label : "");

  // Starts as an error so that an insert that never sets the status is not taken for a success; a
  // success without a valid element is turned into an error as well.
  KynDbStatus status = KYNDB_STATUS_Error;
  bool const stored = group->Insert(&status).IsValid();
  if (status == KYNDB_STATUS_Success && !stored) status = KYNDB_STATUS_Error;
  if (status != KYNDB_STATUS_Success) {
    scope.Fail(Utf8PrintfString("Failed to insert new CustomGroup.KynDbStatus: %d", status));
    return nullptr;
  }
  return group;
}

RefCountedPtr<CustomGroup> ClxManager::CreateShareableGroupOnBim(CustomGroupFolder const& folder, char const* label,
                                                                 char const* dataId, bool generated) {
  Finalizer::Finalizer scope("CreateShareableGroupOnBim", folder);
  RefCountedPtr<CustomGroup> group = InsertShareableGroup(scope, folder, label, dataId, generated);
  // Without a group the commit is not tried, and a failed commit also gives null, even though the
  // insert itself went through.
  if (!group || !scope.Commit("CustomGroup Added")) return nullptr;
  return group;
}

int ClxManager::SetSharingProperties(RefCountedCPtr<CustomGroup>& group, Json::Value const& properties,
                                     std::function<bool()> const& beforeSave) {
  if (!group) {
    ClxLog::PassedElementInvalid("SetSharingProperties");
    return Failure;
  }
  Finalizer::Finalizer scope("SetSharingProperties", *group);
  // The edit is made on a copy, so a failed update leaves the JSON of the caller's element
  // unchanged.
  KynElementPtr copy = group->CopyForEdit();
  CustomGroup& edit = static_cast<CustomGroup&>(*copy);
  GroupDataDocument::SetSharingRecord(edit, properties);
  KynDbStatus status = KYNDB_STATUS_Error;
  RefCountedCPtr<CustomGroup> updated = edit.Update(&status);
  if (status == KYNDB_STATUS_Success && !updated) status = KYNDB_STATUS_Error;
  if (status != KYNDB_STATUS_Success) {
    scope.Fail(Utf8PrintfString("Failed to change CustomGroup Sharing Properties. KynDbStatus: %d", status));
    return Failure;
  }
  // Runs once the update has succeeded but before the commit, so a false result still stops the
  // save. An empty function is skipped.
  if (beforeSave && !beforeSave()) {
    scope.Fail("CustomGroup Sharing Properties not saved: the step before the save was refused");
    return Failure;
  }
  if (!scope.Commit("CustomGroup updated sharing properties", group, updated)) return Failure;
  return 0;
}

// Changes the group in memory only; storing it is up to the caller, as InsertShareableGroup does
// with its Insert. An existing wrapper is never overwritten.
int ClxManager::InitSharingProperties(CustomGroup& group, Json::Value const& properties) {
  if (GroupDataDocument::HasSharingProperties(group)) return Failure;
  GroupDataDocument::SetSharingRecord(group, properties);
  return 0;
}
