// Reading a group data document back into the project: every "Folder" and
// "Query" element becomes a child group, every "Selection" a member, nested as
// in the document. An import runs in one change scope, so a document that
// fails half way leaves nothing behind.
#include <cstdint>
#include <memory>
#include <vector>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/dispatch/ClxJsonText.h"
#include "Clustrel/dispatch/ClxLog.h"
#include "Clustrel/dispatch/Finalizer.h"
#include "Clustrel/host/DateTime.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/sharing/GroupDataDocument.h"
#include "Clustrel/store/ClxManager.h"

namespace {

using namespace GroupDataDocument;

constexpr int Failure = ClxManager::Failure;
// The status an import reports for input it cannot read.
constexpr KynDbStatus BadImportInput = 0x10036;

// Priorities travel as the bit pattern of a signed 64-bit number; the low 32
// bits give the priority back.
int32_t PriorityOf(NvXmlNode const& element) {
  uint64_t bits = 0;
  element.GetAttributeUInt64Value(bits, PriorityAttribute);
  return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

// The JSON value of a text; null when it does not parse.
Json::Value ParseJson(Utf8String const& text) {
  Json::Value value;
  ClxJson::ParseText(text, value);
  return value;
}

Json::Value& UserProps(CustomGroup& group) {
  Json::Value& properties = group.GetJsonPropertiesR();
  if (!properties.isObject()) properties = Json::Value(Json::objectValue);
  Json::Value& userProps = properties["UserProps"];
  if (!userProps.isObject()) userProps = Json::Value(Json::objectValue);
  return userProps;
}

// The stored advanced query, in the wrapper the query groups read it from.
void SetAdvancedQuery(CustomGroup& group, Utf8String const& text) {
  Json::Value wrapper(Json::objectValue);
  wrapper["AdvancedQuery"] = ParseJson(text);
  UserProps(group)["AdvancedQuery"] = std::move(wrapper);
}

// Makes the group generated with the property choice of the text (an empty
// choice when it does not parse), renewing the date its rule set is kept by.
void SetGeneratedProperties(CustomGroup& group, Utf8String const& text) {
  if (!GeneratedClxManager::GroupEntryExist(group)) GeneratedClxManager::CreateGroupEntry(group);
  Json::Value properties = ParseJson(text);
  Json::Value& entry = UserProps(group)["GeneratedClx"];
  if (!entry.isObject()) entry = Json::Value(Json::objectValue);
  entry["properties"] = properties.isNull() ? Json::Value(Json::arrayValue) : std::move(properties);
  entry["modificationDate"] = DateTime::GetCurrentTimeUtc().ToString();
}

void ApplyGeneratedProperties(CustomGroup& group, NvXmlNode const& element) {
  Utf8String text;
  if (element.GetAttributeStringValue(text, GeneratedPropertiesAttribute) == NvXmlStatus::Success)
    SetGeneratedProperties(group, text);
}

// The query attributes of a "Query" element: its code, scoped by the parent in
// this project, and its advanced query when it has one.
void ApplyQuery(CustomGroup& group, CustomGroup const& parent, NvXmlNode const& element) {
  uint64_t specId = 0;
  element.GetAttributeUInt64Value(specId, CodeSpecIdAttribute);
  Utf8String value;
  element.GetAttributeStringValue(value, CodeValueAttribute);
  group.SetCode(KynCode(specId, ClxManager::FormatScopeId(parent.GetElementId()), std::move(value)));
  Utf8String advancedQuery;
  if (element.GetAttributeStringValue(advancedQuery, AdvancedQueryAttribute) == NvXmlStatus::Success)
    SetAdvancedQuery(group, advancedQuery);
}

// A new child group of parent from a "Folder" or "Query" element, stored; null
// in group when it could not be stored (it is then left out with what it holds,
// and the rest of the document still comes in).
int ReadChildGroup(CustomGroup& parent, NvXmlNode const& element, bool query, RefCountedPtr<CustomGroup>& group) {
  group = CustomGroup::Create(parent, 0, KynCode::CreateEmpty());
  if (!group) return Failure;
  Utf8String name;
  if (element.GetAttributeStringValue(name, NameAttribute) != NvXmlStatus::Success) return Failure;
  group->SetUserLabel(name.c_str());
  group->SetPropertyValue("Priority", PriorityOf(element));
  if (query)
    ApplyQuery(*group, parent, element);
  else
    ApplyGeneratedProperties(*group, element);
  if (!group->Insert().IsValid()) group = nullptr;
  return 0;
}

// A run of "Selection" elements as read: the ids and priorities they give,
// in document order, looked up together when the run ends.
struct MemberRun {
  std::vector<KynElementId> ids;
  std::vector<int32_t> priorities;
};

int ReadMember(NvXmlNode const& element, MemberRun& run) {
  uint64_t id = 0;
  if (element.GetAttributeUInt64Value(id, IdAttribute) != NvXmlStatus::Success) return Failure;
  run.ids.push_back(id);
  run.priorities.push_back(PriorityOf(element));
  return 0;
}

// Adds the run's members to group in one write and empties the run. Failure
// when one of them is no construction element: the members before it are
// added, as they would be one by one. A refused member (one the group holds
// already, say) is only left out; a write the database cannot make fails the
// import, since the whole run would be missing from what it reports as done.
int AddMembers(CustomGroup& group, MemberRun& run) {
  if (run.ids.empty()) return 0;
  std::vector<KynElementCPtr> const elements = group.GetDb().Elements().GetElements(run.ids);
  std::vector<ClxManager::NewMember> members;
  members.reserve(elements.size());
  int status = 0;
  for (size_t i = 0; i < elements.size(); ++i) {
    auto const* member = dynamic_cast<ConstructionPhysicalElement const*>(elements[i].get());
    if (!member) {
      status = Failure;
      break;
    }
    members.push_back({RefCountedCPtr<ConstructionPhysicalElement>(member), run.priorities[i]});
  }
  if (!members.empty() && ClxManager::InsertEachMember(group, members) != 0) status = Failure;
  run.ids.clear();
  run.priorities.clear();
  return status;
}

// One group being read: the element child to read next.
struct PendingGroup {
  CustomGroup* group;
  RefCountedPtr<CustomGroup> owner;   // null for the group the import goes into
  NvXmlNode* next;
};

// Reads the element children of node into top, depth first in document order.
// A work list stands in for recursion, so a document of any depth is read
// (the writer puts no limit on it either) without using up the stack. A run of
// "Selection" elements is added in one write when the run ends, before the
// next group is made, so the writes come in document order.
int ReadTree(CustomGroup& top, NvXmlNode const& node) {
  std::vector<PendingGroup> pending{{&top, nullptr, node.GetFirstChild(NvXmlNodeType::Element)}};
  MemberRun run;   // of the group on top of pending
  while (!pending.empty()) {
    NvXmlNode* const child = pending.back().next;
    CustomGroup& parent = *pending.back().group;
    if (!child) {
      if (AddMembers(parent, run) != 0) return Failure;
      pending.pop_back();
      continue;
    }
    pending.back().next = child->GetNextSibling(NvXmlNodeType::Element);
    Utf8String const name = child->GetName();
    if (name == MemberElement) {
      if (ReadMember(*child, run) != 0) {
        AddMembers(parent, run);
        return Failure;
      }
      continue;
    }
    if (AddMembers(parent, run) != 0) return Failure;
    if (name == GroupElement || name == QueryGroupElement) {
      RefCountedPtr<CustomGroup> group;
      if (ReadChildGroup(parent, *child, name == QueryGroupElement, group) != 0) return Failure;
      if (group) pending.push_back({group.get(), group, child->GetFirstChild(NvXmlNodeType::Element)});
    }
  }
  return 0;
}

// The import input names its document and its dump; the document is text.
Json::Value const* GroupDataOf(Json::Value const& input) {
  if (!input.isObject() || !input.isMember(DataIdMember)) return nullptr;
  Json::Value const& fileData = ClxJson::Member(input, FileDataMember);
  if (!fileData.isObject() || !fileData.isMember(LastDumpIdMember)) return nullptr;
  Json::Value const& groupData = ClxJson::Member(fileData, GroupDataMember);
  return groupData.isString() ? &groupData : nullptr;
}

}  // namespace

int ClxManager::ReadGroupContent(CustomGroup& parent, RefCountedPtr<NvXmlDom> const& document, NvXmlNode* node) {
  if (!document || !node) return Failure;
  return ReadTree(parent, *node);
}

namespace {

// Reads input into the stored group in the open change, without saving: 0
// with the updated group in updated; UnusableInput when the input cannot be
// read, Failure when the project refused a write, with the reason in reason.
int ReadImport(CustomGroup const& group, Json::Value const& input, RefCountedCPtr<CustomGroup>& updated,
               Utf8String& reason) {
  auto fail = [&reason](KynDbStatus status) {
    reason = Utf8PrintfString("Failed to import customgroup from Json. KynDbStatus: %d", status);
    return status == BadImportInput ? ClxManager::UnusableInput : Failure;
  };

  Json::Value const* groupData = GroupDataOf(input);
  if (!groupData) return fail(BadImportInput);
  KynElementPtr copy = group.CopyForEdit();
  CustomGroup& edit = static_cast<CustomGroup&>(*copy);

  char const* begin = nullptr;
  char const* end = nullptr;
  groupData->getString(&begin, &end);
  NvXmlStatus xmlStatus = NvXmlStatus::ReadError;
  RefCountedPtr<NvXmlDom> document = NvXmlDom::CreateAndReadFromString(xmlStatus, begin, size_t(end - begin));
  if (xmlStatus != NvXmlStatus::Success || !document) return fail(BadImportInput);
  NvXmlNode* root = document->GetRootElement();
  if (!root) return fail(BadImportInput);
  Utf8String const problem = NamesProblem(group.GetDb(), *root);
  if (!problem.empty()) {
    reason = "Refused to import customgroup from Json: " + problem;
    return ClxManager::UnusableInput;
  }
  if (ClxManager::ReadGroupContent(edit, document, root) != 0) return fail(BadImportInput);
  ApplyGeneratedProperties(edit, *root);

  Json::Value record(Json::objectValue);
  record[DataIdMember] = input[DataIdMember];
  record[LastDumpIdMember] = input[FileDataMember][LastDumpIdMember];
  record[ImportedMember] = true;
  SetSharingRecord(edit, std::move(record));

  KynDbStatus status = KYNDB_STATUS_Error;
  updated = edit.Update(&status);
  if (status == KYNDB_STATUS_Success && !updated) status = KYNDB_STATUS_Error;
  if (status != KYNDB_STATUS_Success) return fail(status);
  return 0;
}

}  // namespace

int ClxManager::ImportCustomGroupFromJson(RefCountedCPtr<CustomGroup>& group, Json::Value const& input) {
  if (!group) {
    ClxLog::PassedElementInvalid("ImportCustomGroupFromJson");
    return Failure;
  }
  Finalizer::Finalizer scope("ImportCustomGroupFromJson", *group);
  RefCountedCPtr<CustomGroup> updated;
  Utf8String reason;
  if (ReadImport(*group, input, updated, reason) != 0) {
    scope.Fail(reason);
    return Failure;
  }
  if (!scope.Commit("CustomGroup imported from Json", group, updated)) return Failure;
  return 0;
}

int ClxManager::ImportNewShareableGroup(Finalizer::Finalizer& scope, CustomGroupFolder const& folder, char const* label,
                                        Json::Value const& input) {
  Utf8String const dataId = ClxJson::ReadText(ClxJson::Member(input, DataIdMember));
  RefCountedPtr<CustomGroup> created = InsertShareableGroup(scope, folder, label, dataId.c_str(), false);
  if (!created) return Failure;
  RefCountedCPtr<CustomGroup> updated;
  Utf8String reason;
  int const status = ReadImport(*created, input, updated, reason);
  if (status == 0) return 0;
  // What an unreadable document put in before it failed goes again in the same
  // change, so the other imports of the change still come in.
  if (status == UnusableInput && created->GetDb().Elements().Delete(*created) == KYNDB_STATUS_Success)
    return UnusableInput;
  scope.Fail(reason);
  return Failure;
}
