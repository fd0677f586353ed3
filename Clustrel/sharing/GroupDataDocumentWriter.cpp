// Writing a group into its group data document: the members of each group,
// then its child groups, each child group an element of its own that holds its
// members and child groups in turn, to any depth.
#include <cstdint>
#include <vector>

#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/rules/GeneratedClxManager.h"
#include "Clustrel/rules/QueryText.h"
#include "Clustrel/sharing/GroupDataDocument.h"
#include "Clustrel/store/ClxManager.h"

namespace {

using namespace GroupDataDocument;

// Priorities travel as the bit pattern of the signed 64-bit value, so -1 is
// written as the largest unsigned number and read back as -1.
uint64_t PriorityBits(int32_t priority) { return static_cast<uint64_t>(static_cast<int64_t>(priority)); }

// A query group's code is scoped by its parent.
bool IsQueryGroup(CustomGroup const& group) {
  return group.GetParentId() == group.GetCode().GetScopeElementId(group.GetDb());
}

void AddGeneratedProperties(CustomGroup const& group, NvXmlNode& element) {
  if (!GeneratedClxManager::GroupEntryExist(group)) return;
  Json::Value properties;
  GeneratedClxManager::GetGroupProperties(group, properties);
  element.AddAttributeStringValue(GeneratedPropertiesAttribute, ClxJson::ToCompactText(properties).c_str());
}

void AddQueryAttributes(CustomGroup const& group, NvXmlNode& element) {
  element.AddAttributeUInt64Value(CodeSpecIdAttribute, group.GetCode().GetCodeSpecId());
  element.AddAttributeStringValue(CodeValueAttribute, group.GetCode().GetValue().c_str());
  // Asked only when there is one: the lookup logs an error for a plain query group.
  if (QueryText::StoredAdvancedQuery(group).isNull()) return;
  Json::Value advancedQuery;
  if (ClxManager::GetAdvancedQueryRuleSet(group, advancedQuery) == 0)
    element.AddAttributeStringValue(AdvancedQueryAttribute, ClxJson::ToCompactText(advancedQuery).c_str());
}

// A child group whose element is placed and whose content is still to write.
struct PendingGroup {
  RefCountedCPtr<CustomGroup> group;
  NvXmlNode* element;
};

// The group's members under element, then one element per child group; the
// child groups go onto pending, to be filled in turn. Each group is written
// once (written holds those that are), so a damaged parent cycle cannot write
// the same groups round and round.
int WriteOneGroup(CustomGroup const& group, RefCountedPtr<NvXmlDom> const& document, NvXmlNode* parent,
                  IdSet<KynElementId>& written, std::vector<PendingGroup>& pending) {
  KynDb& db = group.GetDb();
  for (MemberLink const& link : ElementGroupsMembers::QueryMemberLinks(group)) {
    KynElementId const id = link.member;
    RefCountedCPtr<ConstructionPhysicalElement> member = ConstructionPhysicalElement::Get(db, id);
    if (!member) return ClxManager::Failure;
    NvXmlNode* element = document->AddNewElement(MemberElement, nullptr, parent);
    if (!element) return ClxManager::Failure;
    element->AddAttributeStringValue(NameAttribute, member->GetUserLabel().c_str());
    element->AddAttributeUInt64Value(IdAttribute, id);
    element->AddAttributeUInt64Value(ClassIdAttribute, member->GetClassId());
    element->AddAttributeUInt64Value(PriorityAttribute, PriorityBits(link.priority));
  }

  for (KynElementId const id : group.QueryChildGroups()) {
    if (!written.insert(id).second) continue;
    RefCountedCPtr<CustomGroup> child = ClxManager::GetCustomGroup(db, id);
    if (!child) continue;
    bool const query = IsQueryGroup(*child);
    NvXmlNode* element = document->AddNewElement(query ? QueryGroupElement : GroupElement, nullptr, parent);
    if (!element) return ClxManager::Failure;
    element->AddAttributeStringValue(NameAttribute, child->GetUserLabel().c_str());
    element->AddAttributeUInt64Value(ClassIdAttribute, child->GetClassId());
    element->AddAttributeUInt64Value(PriorityAttribute, PriorityBits(child->GetPropertyValueInt32("Priority")));
    if (query)
      AddQueryAttributes(*child, *element);
    else
      AddGeneratedProperties(*child, *element);
    pending.push_back({std::move(child), element});
  }
  return 0;
}

}  // namespace

int ClxManager::ExportCustomGroupToJson(CustomGroup const& group, Json::Value& out) {
  RefCountedPtr<NvXmlDom> document = NvXmlDom::CreateEmpty();
  NvXmlNode* root = document->AddNewElement(RootElement, nullptr, nullptr);
  if (!root) return Failure;
  root->AddAttributeStringValue(NameAttribute, group.GetUserLabel().c_str());
  AddGeneratedProperties(group, *root);
  if (WriteGroupContent(group, document, root) != 0) return Failure;
  out[GroupDataMember] = document->ToString(0);
  return 0;
}

int ClxManager::WriteGroupContent(CustomGroup const& group, RefCountedPtr<NvXmlDom> const& document,
                                  NvXmlNode* parent) {
  if (!document || !parent) return Failure;
  // A work list of the child groups still to fill stands in for recursion, so
  // a tree of any depth is written (and the reader takes any depth back). Each
  // group's element is placed before it is filled, so the order in which the
  // list is worked off does not change the document.
  IdSet<KynElementId> written{group.GetElementId()};
  std::vector<PendingGroup> pending;
  if (WriteOneGroup(group, document, parent, written, pending) != 0) return Failure;
  while (!pending.empty()) {
    PendingGroup next = std::move(pending.back());
    pending.pop_back();
    if (WriteOneGroup(*next.group, document, next.element, written, pending) != 0) return Failure;
  }
  return 0;
}
