// Making and changing query groups: a plain query group keeps its query text as
// its code value, an advanced query group keeps a fresh GUID text there and its
// structured query in its properties. Both are children of a group, scoped to
// it. Every change runs in its own change scope and drops the cached rule sets
// that show the group, since those rules address it by its code value.
#include <climits>
#include <cstring>

#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/host/NvGuid.h"
#include "Clustrel/rules/QueryText.h"
#include "Clustrel/store/ClxManager.h"

namespace {

// The insert's status; a stored element that did not come back counts as a failure.
KynDbStatus StoredStatus(bool stored, KynDbStatus status) {
  if (status == KYNDB_STATUS_Success && !stored) return KYNDB_STATUS_Error;
  return status;
}

// A new child of parent, listed first among its siblings, scoped to parent and
// carrying codeValue. Null after the scope has failed.
RefCountedCPtr<CustomGroup> InsertQueryGroup(Finalizer::Finalizer& scope, CustomGroup const& parent, char const* label,
                                             Utf8String const& codeValue) {
  KynCode const code(parent.GetCode().GetCodeSpecId(), ClxManager::FormatScopeId(parent.GetElementId()), codeValue);
  // At the top of the range the new group shares the first place rather than wrapping round.
  int const highest = ClxManager::GetMaxChildPriority(parent);
  int const priority = highest == INT_MAX ? INT_MAX : highest + 1;
  RefCountedPtr<CustomGroup> group = CustomGroup::Create(parent, priority, code);
  if (!group) {
    scope.Fail("Failed to create a query CustomGroup");
    return nullptr;
  }
  group->SetUserLabel(label);
  KynDbStatus status = KYNDB_STATUS_Error;
  RefCountedCPtr<CustomGroup> stored = group->Insert(&status);
  status = StoredStatus(stored.IsValid(), status);
  if (status != KYNDB_STATUS_Success) {
    scope.Fail(Utf8PrintfString("Failed to insert new CustomGroup.KynDbStatus: %d", status));
    return nullptr;
  }
  return stored;
}

// The same code with a new value; the scope names the element it named before.
KynCode WithValue(CustomGroup const& group, Utf8String const& value) {
  KynCode const& code = group.GetCode();
  KynElementId const scope = code.GetScopeElementId(group.GetDb());
  return KynCode(code.GetCodeSpecId(), ClxManager::FormatScopeId(scope), value);
}

// Writes "UserProps" -> "AdvancedQuery" and nothing else of the properties. A
// properties root or "UserProps" that is not an object holds no members to keep;
// it is replaced instead of letting the JSON library throw on it.
void SetAdvancedQuery(CustomGroup& group, Json::Value const& advancedQuery) {
  Json::Value& properties = group.GetJsonPropertiesR();
  if (!properties.isObject()) properties = Json::Value(Json::objectValue);
  Json::Value& userProps = properties["UserProps"];
  if (!userProps.isObject()) userProps = Json::Value(Json::objectValue);
  Json::Value stored(Json::objectValue);
  stored["AdvancedQuery"] = advancedQuery;
  userProps["AdvancedQuery"] = std::move(stored);
}

KynDbStatus UpdateStatus(CustomGroup const& edit, RefCountedCPtr<CustomGroup>* updated = nullptr) {
  KynDbStatus status = KYNDB_STATUS_Error;
  RefCountedCPtr<CustomGroup> stored = edit.Update(&status);
  status = StoredStatus(stored.IsValid(), status);
  if (updated) *updated = std::move(stored);
  return status;
}

Utf8String NewGuidText() { return NvGuid::Create().ToString(); }

// The rule set the engine shows the group's tree with.
Utf8String TreeRuleSetId(KynDb& db, KynElementId groupId, bool search) {
  RefCountedCPtr<CustomGroup> group = ClxManager::GetCustomGroup(db, groupId);
  if (!group || !ClxManager::HasAdvancedQuery(*group, true)) return "CustomGroup";
  return search ? ClxManager::AdvancedQuerySearchRuleSetId(groupId) : ClxManager::AdvancedQueryRuleSetId(groupId);
}

void DropCachedRuleSet(Utf8String const& rulesetId) {
  if (rulesetId.empty() || !IQoPresentationManager::IsActive()) return;
  IQoPresentationManager::GetManager().GetLocaters().InvalidateCache(rulesetId.c_str());
}

constexpr char const* PlainQueryGroup = "a plain query group";
constexpr char const* AdvancedQueryGroup = "an advanced query group";

// What a group is, in the words of the edit refusals.
char const* GroupKind(CustomGroup const& group) {
  char const* const type = ClxManager::GetGroupType(group);
  if (std::strcmp(type, "generatedClx") == 0) return "a generated group";
  if (std::strcmp(type, "manualClx") == 0) return "a manual group";
  return QueryText::StoredAdvancedQuery(group).isNull() ? PlainQueryGroup : AdvancedQueryGroup;
}

// An edit writes one kind's query: on a group of another kind it would turn a
// manual group into a query group that hides its members, or leave a query
// group with a query of the wrong kind. True (one line written) when refused.
bool RefusedEdit(CustomGroup const& group, char const* operation, char const* wanted) {
  char const* const kind = GroupKind(group);
  if (std::strcmp(kind, wanted) == 0) return false;
  Utf8String const where = Utf8String("ClxManager.") + operation;
  ClxLog::ErrorIn(ClxLog::Clustrel, where.c_str(), "CustomGroup %llu is %s, not %s: its query is not changed",
                  static_cast<unsigned long long>(group.GetElementId()), kind, wanted);
  return true;
}

// A new query group under parent holding the advanced query, its rule sets
// dropped so the next drawing reads it. Null after the scope has failed: the
// insert is abandoned with it, no query group without its query.
RefCountedCPtr<CustomGroup> InsertAdvancedQueryGroup(Finalizer::Finalizer& scope, CustomGroup const& parent,
                                                     char const* label, Json::Value const& advancedQuery) {
  RefCountedCPtr<CustomGroup> group = InsertQueryGroup(scope, parent, label, NewGuidText());
  if (!group) return nullptr;
  KynElementPtr copy = group->CopyForEdit();
  CustomGroup& edit = static_cast<CustomGroup&>(*copy);
  SetAdvancedQuery(edit, advancedQuery);
  KynDbStatus const status = UpdateStatus(edit);
  if (status != KYNDB_STATUS_Success) {
    scope.Fail(Utf8PrintfString("Failed to save the advanced query. KynDbStatus: %d", status));
    return nullptr;
  }
  ClxManager::InvalidateCacheOfRuleSetEntries(group, false);
  return group;
}

}  // namespace

int ClxManager::AddElementsByQuery(CustomGroup const& parent, char const* label, char const* query) {
  Finalizer::Finalizer scope("AddElementsByQuery", parent);
  if (!ElementGroupsMembers::QueryMembers(parent).empty()) {
    scope.Fail("Group has member elements, can't add elements by query.");
    return Failure;
  }
  RefCountedCPtr<CustomGroup> group = InsertQueryGroup(scope, parent, label, Utf8String(query));
  if (!group) return Failure;
  // A query text is drawn by the rule sets of the groups above, like an advanced query.
  InvalidateCacheOfRuleSetEntries(group, false);
  if (!scope.Commit("Queried elementes added to CustomGroup")) return Failure;
  return 0;
}

int ClxManager::EditQuery(RefCountedCPtr<CustomGroup>& group, char const* label, char const* query) {
  if (!group || RefusedEdit(*group, "EditQuery", PlainQueryGroup)) return Failure;
  Finalizer::Finalizer scope("EditQuery", *group);
  KynElementPtr copy = group->CopyForEdit();
  CustomGroup& edit = static_cast<CustomGroup&>(*copy);
  edit.SetUserLabel(label);
  edit.SetCode(WithValue(*group, Utf8String(query)));
  RefCountedCPtr<CustomGroup> updated;
  KynDbStatus const status = UpdateStatus(edit, &updated);
  if (status != KYNDB_STATUS_Success) {
    scope.Fail(Utf8PrintfString("Failed to change CustomGroup query. KynDbStatus: %d", status));
    return Failure;
  }
  InvalidateCacheOfRuleSetEntries(group, false);
  if (!scope.Commit("CustomGroup query changed", group, updated)) return Failure;
  return 0;
}

int ClxManager::AddAdvancedQuery(CustomGroup const& parent, char const* label, char const* /*unused*/,
                                 Json::Value const& advancedQuery) {
  ClxLog::Info(ClxLog::Clustrel, "Started adding Clustrel Query");
  Finalizer::Finalizer scope("AddAdvancedQuery", parent);
  if (!InsertAdvancedQueryGroup(scope, parent, label, advancedQuery)) return Failure;
  if (!scope.Commit("Queried elementes added to CustomGroup")) return Failure;
  ClxLog::Info(ClxLog::Clustrel, "Finished adding Clustrel Query");
  return 0;
}

int ClxManager::CountAdvancedQuery(CustomGroup const& parent, Json::Value const& advancedQuery, size_t& count) {
  Finalizer::Finalizer scope("CountAdvancedQuery", parent);
  RefCountedCPtr<CustomGroup> const group = InsertAdvancedQueryGroup(scope, parent, "", advancedQuery);
  if (!group) return Failure;
  IdSet<KynElementId> found;
  RefCountedCPtr<CustomGroup> const written = CustomGroup::Get(group->GetDb(), group->GetElementId());
  if (written) CollectQueryGroupElements(group->GetDb(), *written, found);
  count = found.size();
  // Dropped while the group still exists, so its parents' rule sets go too; a
  // later group given the same id must not be drawn with this query.
  InvalidateCacheOfRuleSetEntries(group, false);
  scope.Abandon();
  return 0;
}

int ClxManager::EditAdvancedQuery(RefCountedCPtr<CustomGroup> const& group, char const* label, char const* /*unused*/,
                                  Json::Value const& advancedQuery) {
  if (!group || RefusedEdit(*group, "EditAdvancedQuery", AdvancedQueryGroup)) return Failure;
  Finalizer::Finalizer scope("EditAdvancedQuery", *group);
  KynElementPtr copy = group->CopyForEdit();
  CustomGroup& edit = static_cast<CustomGroup&>(*copy);
  edit.SetUserLabel(label);
  // A new identity on every edit, so no rule written for the old query matches it.
  edit.SetCode(WithValue(*group, NewGuidText()));
  SetAdvancedQuery(edit, advancedQuery);
  KynDbStatus const status = UpdateStatus(edit);
  if (status != KYNDB_STATUS_Success) {
    scope.Fail(Utf8PrintfString("Failed to save the advanced query. KynDbStatus: %d", status));
    return Failure;
  }
  InvalidateCacheOfRuleSetEntries(group, false);
  if (!scope.Commit("Queried elementes added to CustomGroup")) return Failure;
  return 0;
}

int ClxManager::GetAdvancedQueryRuleSet(CustomGroup const& group, Json::Value& out) {
  Json::Value const& stored = QueryText::StoredAdvancedQuery(group);
  if (stored.isNull()) {
    ClxLog::ErrorIn(ClxLog::Clustrel, "ClxManager.GetAdvancedQueryRuleSet",
                    "group entry with passed id does not exist");
    return Failure;
  }
  out = stored.isObject() && stored.isMember("AdvancedQuery") ? stored["AdvancedQuery"] : Json::Value();
  return 0;
}

int ClxManager::InvalidateCacheOfRuleSetEntries(RefCountedCPtr<CustomGroup> const& group, bool search) {
  if (!group) return 0;
  KynDb& db = group->GetDb();
  DropCachedRuleSet(TreeRuleSetId(db, group->GetElementId(), search));
  // Every group above shows this one in its tree, and a query group's elements
  // are read from its parent's tree, so all of them are dropped, not only the
  // topmost. Each id once: a damaged parent cycle cannot loop.
  IdSet<KynElementId> seen{group->GetElementId()};
  for (RefCountedCPtr<CustomGroup> above = CustomGroup::Get(db, group->GetParentId());
       above && seen.insert(above->GetElementId()).second; above = CustomGroup::Get(db, above->GetParentId()))
    DropCachedRuleSet(TreeRuleSetId(db, above->GetElementId(), false));
  return 0;
}
