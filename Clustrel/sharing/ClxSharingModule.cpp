// The sharing module: the sharing client's callbacks, the header list as JSON,
// the child index and the id triple.
#include "Clustrel/sharing/ClxSharingModule.h"

#include <vector>

#include "Clustrel/sharing/ClxSharingManager.h"

namespace {

// Both flags must go together: CollectShareableItemHeaders empties the old list only when neither
// part counts as loaded. With no manager set there is nothing to mark.
void MarkHeadersStale() {
  if (ClxSharingManager* manager = ClxSharingManager::GetSharedPointer()) {
    manager->cachedItemsLoaded = false;
    manager->localItemsLoaded = false;
  }
}

// Wider than TopLevelOr, which looks at the instance id alone: a parent (0, 5) is written to the
// JSON as 0, yet keeps its own entry in the child index.
bool IsTopLevel(QoInstanceKey const& key) { return key.GetClassId() == 0 || key.GetInstanceId() == 0; }

}  // namespace

ClxSharingModule::ClxSharingModule() : SharingModuleBase("Clustrel", 1, 2) {}

ClxSharingModule::~ClxSharingModule() = default;

void ClxSharingModule::ClearHeaders() {
  SharingModuleBase::ClearHeaders();
  // The noted parents belong to the headers just dropped; LoadCachedItems notes them afresh as it
  // refills the list.
  m_ownersParents.clear();
  MarkHeadersStale();
}

void ClxSharingModule::OnSyncOccurred() {
  // Marked before the message goes out, so a header request made in answer to it reloads instead
  // of finding the flags still set.
  MarkHeadersStale();
  ClxSharingManager::NotifySyncOccurred();
}

void ClxSharingModule::ResetHeaders() { ClearHeaders(); }

Json::Value ClxSharingModule::GetHeadersJson() const {
  Json::Value list(Json::arrayValue);
  for (Tamsync::SharingHeaderPtr const& header : GetHeaders()) {
    Json::Value entry(Json::objectValue);
    QoInstanceKey const& key = header->GetKey();
    entry["ObjectId"] = Json::UInt64(key.GetInstanceId());
    // Class id 0 is what LoadLocalItems gives the headers of never-exported groups.
    entry["FromWexbus"] = key.GetClassId() != 0;
    entry["Name"] = header->GetName();
    entry["Category"] = header->GetCategory();
    entry["IsShared"] = header->IsShared();
    entry["Owner"] = header->GetOwner();
    entry["IsMine"] = header->IsMine();
    QoInstanceKey const& parent = header->GetParentKey();
    if (IsTopLevel(parent))
      entry["ParentId"] = Json::Int(0);
    else
      entry["ParentId"] = Json::UInt64(parent.GetInstanceId());
    entry["DataId"] = GetDataId(header->GetIdTriple());
    entry["LastDumpId"] = GetLastDumpId(header->GetIdTriple());
    if (header->GetUpdateTime()) entry["UpdateTime"] = header->GetUpdateTime()->ToString();
    if (header->GetCreateTime()) entry["CreateTime"] = header->GetCreateTime()->ToString();
    list.append(std::move(entry));
  }
  return list;
}

QoInstanceKey ClxSharingModule::TopLevelOr(QoInstanceKey const& parentKey) {
  return parentKey.GetInstanceId() == 0 ? QoInstanceKey() : parentKey;
}

ClxSharingModule::ChildIndex ClxSharingModule::BuildChildIndex() const {
  ChildIndex index;
  for (Tamsync::SharingHeaderPtr const& header : GetHeaders())
    index[TopLevelOr(header->GetParentKey())].insert(header->GetKey());
  return index;
}

void ClxSharingModule::NoteOwnersParent(QoInstanceKey const& key, QoInstanceKey const& ownersParent) {
  m_ownersParents[key] = ownersParent;
}

ClxSharingModule::ChildIndex ClxSharingModule::BuildOwnersChildIndex() const {
  ChildIndex index;
  for (Tamsync::SharingHeaderPtr const& header : GetHeaders()) {
    auto const noted = m_ownersParents.find(header->GetKey());
    // The noted parent counts only for other users' items, whose own parent key LoadCachedItems
    // has reset to the top level. An item noted under (5, 9) is filed there, but under (0, 0) by
    // BuildChildIndex.
    QoInstanceKey const parent =
        !header->IsMine() && noted != m_ownersParents.end() ? noted->second : header->GetParentKey();
    index[TopLevelOr(parent)].insert(header->GetKey());
  }
  return index;
}

// Here out is also the record of visited keys, so a key already in it at the call is not descended
// into. The start key is not put in beforehand: with A under B and B under A, a recursive walk
// from A yields both, which is how LeadsBackTo detects a circle.
void ClxSharingModule::CollectChildKeys(ChildIndex const& index, QoInstanceKey const& key, bool recursive,
                                        KeySet& out) {
  // Depth does not matter to an ordered result, so a work list stands in for
  // recursion; a key goes on it only when it is new to out, which ends a walk
  // over parent links that run in a circle.
  std::vector<QoInstanceKey> pending{TopLevelOr(key)};
  while (!pending.empty()) {
    QoInstanceKey const parent = pending.back();
    pending.pop_back();
    auto const found = index.find(parent);
    if (found == index.end()) continue;
    for (QoInstanceKey const& child : found->second)
      if (out.insert(child).second && recursive) pending.push_back(child);
  }
}

Utf8String ClxSharingModule::GetDataId(Utf8String const& idTriple) {
  size_t const first = idTriple.find(':');
  return first == Utf8String::npos ? idTriple : Utf8String(idTriple.substr(0, first));
}

// For "a:b:c" the colons are at 1 and 3, so one character from position 2 gives "b". With a single
// colon the rest is returned: "a:" gives an empty parent. Text with no colon comes back whole from
// all three getters.
Utf8String ClxSharingModule::GetParentDataId(Utf8String const& idTriple) {
  size_t const first = idTriple.find(':');
  if (first == Utf8String::npos) return idTriple;
  size_t const last = idTriple.rfind(':');
  if (first == last) return idTriple.substr(first + 1);
  return idTriple.substr(first + 1, last - first - 1);
}

Utf8String ClxSharingModule::GetLastDumpId(Utf8String const& idTriple) {
  size_t const last = idTriple.rfind(':');
  return last == Utf8String::npos ? idTriple : Utf8String(idTriple.substr(last + 1));
}

// Callers check the parts with IsTriplePart first; an empty part is fine, as "a::c" reads back
// with an empty parent.
Utf8String ClxSharingModule::MakeIdTriple(Utf8String const& dataId, Utf8String const& parentDataId,
                                          Utf8String const& lastDumpId) {
  return dataId + ":" + parentDataId + ":" + lastDumpId;
}

bool ClxSharingModule::IsTriplePart(Utf8String const& text) { return text.find(':') == Utf8String::npos; }
