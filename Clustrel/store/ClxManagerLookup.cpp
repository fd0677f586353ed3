// Looking groups and folders up, telling a group's type, finding the root
// folder and the assembly above an element.
#include <cstdio>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/host/NvStringUtilities.h"
#include "Clustrel/host/QoSql.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/store/ClxManager.h"

namespace {

constexpr char const* RootFolderCodeValue = "OrvDefault";
constexpr KynElementId RootSubjectId = 1;

// Each format passed in must hold exactly one %llu, since the id is cast to unsigned long long to
// match it whatever integer type KynElementId is.
void LogMiss(char const* where, char const* format, KynElementId id) {
  ClxLog::ErrorIn(ClxLog::Clustrel, where, format, static_cast<unsigned long long>(id));
}

}  // namespace

// A miss is logged here and handed back as null, so callers only test the pointer: the tree walks
// skip such a child and go on.
RefCountedCPtr<CustomGroup> ClxManager::GetCustomGroup(KynDb& db, KynElementId id) {
  RefCountedCPtr<CustomGroup> group = CustomGroup::Get(db, id);
  if (!group) LogMiss("ClxManager.GetCustomGroup", "failed to get CustomGroup with id: %llu", id);
  return group;
}

RefCountedPtr<CustomGroup> ClxManager::GetCustomGroupForEdit(KynDb& db, KynElementId id) {
  RefCountedPtr<CustomGroup> group = CustomGroup::GetForEdit(db, id);
  if (!group) LogMiss("ClxManager.GetCustomGroupForEdit", "failed to get CustomGroup with id: %llu", id);
  return group;
}

RefCountedCPtr<CustomGroupFolder> ClxManager::GetCustomGroupFolder(KynDb& db, KynElementId id) {
  RefCountedCPtr<CustomGroupFolder> folder = CustomGroupFolder::Get(db, id);
  if (!folder) LogMiss("ClxManager.GetCustomGroupFolder", "failed to get CustomGroupFolder with id: %llu", id);
  return folder;
}

RefCountedPtr<CustomGroupFolder> ClxManager::GetCustomGroupFolderForEdit(KynDb& db, KynElementId id) {
  RefCountedPtr<CustomGroupFolder> folder = CustomGroupFolder::GetForEdit(db, id);
  if (!folder) LogMiss("ClxManager.GetCustomGroupFolderForEdit", "failed to get CustomGroupFolder with id: %llu", id);
  return folder;
}

// The order of the tests matters: a group with a generated entry is reported as such even when its
// code is scoped to its parent. Without an entry, parent 32 with code scope 32 gives "queryClx",
// while parent 32 with code scope 1 gives "manualClx".
char const* ClxManager::GetGroupType(CustomGroup const& group) {
  if (GeneratedClxManager::GroupEntryExist(group)) return "generatedClx";
  if (group.GetParentId() == group.GetCode().GetScopeElementId(group.GetDb())) return "queryClx";
  return "manualClx";
}

Utf8String ClxManager::FormatScopeId(KynElementId id) {
  if (id == 0) return "0";
  return NvStringUtilities::FormatUInt64(id, NvStringUtilities::FORMAT_Hexadecimal, 0, 1);
}

// Null means that neither the exact code nor the bare value led to a folder. Both attempts call
// CustomGroupFolder::Get directly, so a miss does not go through LogMiss.
RefCountedCPtr<CustomGroupFolder> ClxManager::GetRootCustomGroupFolder(KynDb& db) {
  KynCode const code(KynCode::CreateEmpty().GetCodeSpecId(), FormatScopeId(RootSubjectId), RootFolderCodeValue);
  if (RefCountedCPtr<CustomGroupFolder> folder = CustomGroupFolder::Get(db, code)) return folder;

  // A root folder stored under another spec or scope is still found by its value.
  QoSqlStatement statement;
  // The value is pasted into the SQL text unescaped, which relies on it being this file's own
  // constant; a value from a caller would have to be bound instead.
  Utf8String const sql = Utf8PrintfString("SELECT Element.QoInstanceId FROM sork.Element WHERE CodeValue = '%s'",
                                          RootFolderCodeValue);
  if (statement.Prepare(db, sql.c_str()) != QoSqlStatus::Success) return nullptr;
  while (statement.Step() == DbResult::BE_SQLITE_ROW) {
    KynElementId const id = static_cast<KynElementId>(statement.GetValue(0).GetInt64());
    // The query does not filter by class, so a row that does not load as a folder is passed over
    // and the next one tried.
    if (RefCountedCPtr<CustomGroupFolder> folder = CustomGroupFolder::Get(db, id)) return folder;
  }
  return nullptr;
}

// Answers with the root folder's id when id is that folder or one of its ancestors, otherwise 0.
// With root 50 under 20 under 1, the ids 50, 20 and 1 all give 50, while a folder inside 50 gives
// 0.
KynElementId ClxManager::RootFolderAtOrBelow(KynDb& db, KynElementId id) {
  RefCountedCPtr<CustomGroupFolder> const root = GetRootCustomGroupFolder(db);
  if (!root || id == 0) return 0;
  // Up from the root, each element once: its parents may run in a circle.
  IdSet<KynElementId> passed;
  for (KynElementId at = root->GetElementId(); at != 0 && passed.insert(at).second;) {
    if (at == id) return root->GetElementId();
    KynElementCPtr const element = db.Elements().GetElement(at);
    if (!element) break;
    at = element->GetParentId();
  }
  return 0;
}

// The element itself is tested before its parents, so an assembly yields itself, and of nested
// assemblies the nearest one wins.
RefCountedCPtr<ConstructionAssembly> ClxManager::FindConstructionAssembly(KynDb& db, KynElementId id) {
  // Bounded by the element count, so a corrupt parent cycle cannot loop forever.
  for (size_t steps = 0; id != 0 && steps < 1000000; ++steps) {
    if (RefCountedCPtr<ConstructionAssembly> assembly = ConstructionAssembly::Get(db, id)) return assembly;
    KynElementCPtr element = db.Elements().GetElement(id);
    if (!element) return nullptr;
    id = element->GetParentId();
  }
  return nullptr;
}
