// The load test's tree model: each rule written once, in the terms of the
// requests that change the tree.
#include "proof/LoadTreeModel.h"

#include <algorithm>
#include <climits>
#include <vector>

// Keeps folders and groups in two maps keyed by id and links them both ways: a child names its
// parent, and the parent lists its children. Adds and deletes must update both ends. Part and
// assembly parents are fixed at construction and serve to turn a selection into group members,
// each stored with the number of the batch that added it. Changing methods apply a request's
// effect, and the others build the answer body expected for a query, though listing child groups
// also renumbers them. Ids are looked up with at(), so an unknown one generally throws instead of
// creating an entry.
LoadTreeModel::LoadTreeModel(ModelId rootFolder, std::map<ModelId, ModelId> parents, std::set<ModelId> assemblies)
    : m_root(rootFolder), m_parents(std::move(parents)), m_assemblies(std::move(assemblies)) {
  m_folders[rootFolder] = ModelFolder{};
}

void LoadTreeModel::AddFolder(ModelId id, ModelId parent, std::string const& label) {
  m_folders[id] = ModelFolder{parent, label, {}, {}};
  m_folders.at(parent).folders.insert(id);
  m_deleted.erase(id);
}

// `inFolder` tells later deletes and reorders which map `parent` points into.
void LoadTreeModel::AddGroupInFolder(ModelId id, ModelId folder, std::string const& label) {
  ModelGroup group;
  group.parent = folder;
  group.inFolder = true;
  group.label = label;
  m_groups[id] = group;
  m_folders.at(folder).groups.insert(id);
}

// The new child goes after its siblings: priorities 1 and 4 give it 5, and a first child gets 1.
void LoadTreeModel::AddChildGroup(ModelId id, ModelId parent, std::string const& label) {
  ModelGroup& owner = m_groups.at(parent);
  int highest = 0;
  for (ModelId child : owner.children) highest = std::max(highest, m_groups.at(child).priority);
  ModelGroup group;
  group.parent = parent;
  group.label = label;
  group.priority = highest + 1;
  owner.children.insert(id);
  m_groups[id] = group;
}

void LoadTreeModel::DeleteGroup(ModelId id) {
  // A copy, because each recursive call erases its id from this group's own child list while the
  // loop runs.
  ModelGroup const group = m_groups.at(id);
  for (ModelId child : group.children) DeleteGroup(child);
  if (group.inFolder)
    m_folders.at(group.parent).groups.erase(id);
  else if (m_groups.count(group.parent))
    m_groups.at(group.parent).children.erase(id);
  m_groups.erase(id);
  m_deleted.insert(id);
}

void LoadTreeModel::DeleteFolder(ModelId id) {
  // Copied for the same reason as in DeleteGroup: subfolders and groups unlink themselves from
  // this folder as they go.
  ModelFolder const folder = m_folders.at(id);
  for (ModelId child : folder.folders) DeleteFolder(child);
  for (ModelId group : folder.groups) DeleteGroup(group);
  if (m_folders.count(folder.parent)) m_folders.at(folder.parent).folders.erase(id);
  m_folders.erase(id);
  m_deleted.insert(id);
}

// Climbs from the id itself, so an assembly returns itself. Returns 0 when the chain ends first,
// as for a loose part.
ModelId LoadTreeModel::NearestAssembly(ModelId id) const {
  while (id != 0 && !m_assemblies.count(id)) {
    auto const parent = m_parents.find(id);
    id = parent == m_parents.end() ? 0 : parent->second;
  }
  return id;
}

// One past the highest batch in use, not the number of batches: batches 0 and 2 give 3, and an
// empty group gives 0.
int LoadTreeModel::BatchCount(ModelId group) const {
  int highest = -1;
  for (auto const& [member, batch] : m_groups.at(group).members) highest = std::max(highest, batch);
  return highest + 1;
}

std::set<int> LoadTreeModel::Batches(ModelId group) const {
  std::set<int> batches;
  for (auto const& [member, batch] : m_groups.at(group).members) batches.insert(batch);
  return batches;
}

bool LoadTreeModel::AddAssembliesOfSelection(ModelId groupId, std::set<ModelId> const& selection) {
  ModelGroup& group = m_groups.at(groupId);
  // Taken before the loop, so everything this request adds shares one number.
  int const batch = BatchCount(groupId);
  bool added = false;
  for (ModelId id : selection) {
    ModelId const assembly = NearestAssembly(id);
    if (assembly == 0) continue;
    auto const parent = m_parents.find(assembly);
    // Only the direct parent is looked for. With part 7 in assembly 5, itself in assembly 2,
    // selecting 7 and 2 adds just 2: 7 climbs to 5, whose parent is selected.
    if (parent != m_parents.end() && selection.count(parent->second)) continue;
    // An existing member keeps its old batch. This also drops the second of two parts that lead to
    // the same assembly.
    if (group.members.count(assembly)) continue;
    group.members[assembly] = batch;
    added = true;
  }
  return added;
}

// Unlike AddAssembliesOfSelection, takes the ids as they are, with no climb to an assembly. False
// means nothing new was added.
bool LoadTreeModel::AddDisplayed(ModelId groupId, std::set<ModelId> const& displayed) {
  ModelGroup& group = m_groups.at(groupId);
  int const batch = BatchCount(groupId);
  bool added = false;
  for (ModelId id : displayed) {
    auto const parent = m_parents.find(id);
    if (parent != m_parents.end() && displayed.count(parent->second)) continue;
    if (group.members.count(id)) continue;
    group.members[id] = batch;
    added = true;
  }
  return added;
}

void LoadTreeModel::RemoveMembers(ModelId group, std::set<ModelId> const& ids) {
  for (ModelId id : ids) m_groups.at(group).members.erase(id);
}

// The remaining batches keep their numbers; a batch nobody has changes nothing.
void LoadTreeModel::RemoveBatch(ModelId group, int batch) {
  std::map<ModelId, int>& members = m_groups.at(group).members;
  std::erase_if(members, [batch](auto const& member) { return member.second == batch; });
}

// Only hidden batch groups go as a batch, every one of that priority; a
// visible child with the number stays and the request fails when no hidden
// group has it.
bool LoadTreeModel::DeleteChildWithPriority(ModelId group, int priority) {
  // Collected first, since DeleteGroup erases from the child list being walked.
  std::vector<ModelId> batch;
  for (ModelId child : m_groups.at(group).children)
    if (m_groups.at(child).label == "Hidden" && m_groups.at(child).priority == priority) batch.push_back(child);
  for (ModelId child : batch) DeleteGroup(child);
  return !batch.empty();
}

// Children are walked in rising priority, ties in the host's order: only equal
// priorities are pulled apart, so an order the user gave is never undone.
void LoadTreeModel::RenumberChildren(ModelId parent) {
  std::vector<ModelId> children(m_groups.at(parent).children.begin(), m_groups.at(parent).children.end());
  std::stable_sort(children.begin(), children.end(),
                   [this](ModelId a, ModelId b) { return m_groups.at(a).priority < m_groups.at(b).priority; });
  bool first = true;
  int last = 0;
  for (ModelId child : children) {
    int& priority = m_groups.at(child).priority;
    if (first) {
      last = priority;
      first = false;
    } else if (priority > last) {
      last = priority;
    } else {
      // At INT_MAX there is no higher number to give, so the children there stay equal.
      if (last < INT_MAX) ++last;
      priority = last;
    }
  }
}

// The neighbour is found among the renumbered siblings, but the group's own
// priority is the one it had when the request named it.
void LoadTreeModel::Reorder(ModelId groupId, bool up) {
  ModelGroup const& group = m_groups.at(groupId);
  if (group.inFolder) return;
  // Copied before renumbering, which may change the value behind `group`. With children 10, 11, 12
  // at 1, 1, 3, moving 11 up keeps own = 1 while the siblings become 1, 2, 3. The nearest above 1
  // is 12, so 11 gets 3 and 12 gets 1.
  int const own = group.priority;
  RenumberChildren(group.parent);
  ModelId neighbour = 0;
  int64_t best = INT_MAX;
  for (ModelId sibling : m_groups.at(group.parent).children) {
    if (sibling == groupId) continue;
    // 64 bits keep the subtraction from overflowing when the priorities lie far apart.
    int64_t const q = m_groups.at(sibling).priority;
    bool const counts = up ? q > own : q <= own;
    int64_t const distance = up ? q - own : own - q;
    if (counts && distance < best) {
      best = distance;
      neighbour = sibling;
    }
  }
  // With no neighbour there is no swap, but the renumbering above stays.
  if (neighbour == 0) return;
  m_groups.at(groupId).priority = m_groups.at(neighbour).priority;
  m_groups.at(neighbour).priority = own;
}

// Ids that are no longer groups are passed over, and when an id comes twice the later entry wins.
void LoadTreeModel::SetPriorities(std::vector<std::pair<int, ModelId>> const& list) {
  for (auto const& [priority, id] : list)
    if (m_groups.count(id)) m_groups.at(id).priority = priority;
}

Json::Value LoadTreeModel::GroupInfo(ModelId id) const {
  ModelGroup const& group = m_groups.at(id);
  Json::Value body(Json::objectValue);
  body["label"] = group.label;
  body["priority"] = group.priority;
  body["type"] = "manualClx";
  body["advancedQueries"] = 0;
  return body;
}

// Not const: the new numbers stay in the model and shape later reorders and listings.
Json::Value LoadTreeModel::ChildGroupsInfo(ModelId id) {
  RenumberChildren(id);
  // Left null, so a group without children answers null and not an empty array.
  Json::Value body;
  for (ModelId child : m_groups.at(id).children) {
    Json::Value entry(Json::objectValue);
    entry["id"] = Json::UInt64(child);
    entry["label"] = m_groups.at(child).label;
    entry["priority"] = m_groups.at(child).priority;
    body.append(entry);
  }
  return body;
}

void LoadTreeModel::CollectMembers(ModelId id, std::set<ModelId>& out) const {
  ModelGroup const& group = m_groups.at(id);
  for (auto const& [member, batch] : group.members) out.insert(member);
  for (ModelId child : group.children) CollectMembers(child, out);
}

Json::Value LoadTreeModel::GroupElements(ModelId id, bool recursive) const {
  // The set puts the ids in rising order and lists an element once even when several groups of the
  // subtree hold it.
  std::set<ModelId> ids;
  if (recursive)
    CollectMembers(id, ids);
  else
    for (auto const& [member, batch] : m_groups.at(id).members) ids.insert(member);
  Json::Value body(Json::objectValue);
  body["data"] = Json::Value(Json::arrayValue);
  for (ModelId member : ids) {
    Json::Value entry(Json::objectValue);
    entry["ObjectId"] = std::to_string(member);
    body["data"].append(entry);
  }
  return body;
}

// A folder's own groups come before those of its subfolders, at each level.
void LoadTreeModel::ListFolderGroups(ModelId id, Json::Value& data) const {
  ModelFolder const& folder = m_folders.at(id);
  for (ModelId group : folder.groups) {
    Json::Value entry(Json::objectValue);
    entry["ObjectId"] = std::to_string(group);
    entry["Name"] = m_groups.at(group).label;
    entry["DataId"] = std::to_string(group);
    entry["LastDumpId"] = "";
    data.append(entry);
  }
  for (ModelId child : folder.folders) ListFolderGroups(child, data);
}

Json::Value LoadTreeModel::FolderGroups(ModelId folder) const {
  Json::Value body(Json::objectValue);
  body["data"] = Json::Value(Json::arrayValue);
  ListFolderGroups(folder, body["data"]);
  return body;
}

// Each child is followed at once by its own descendants, before its next sibling.
void LoadTreeModel::ListDescendants(ModelId id, Json::Value& data) const {
  for (ModelId child : m_groups.at(id).children) {
    Json::Value entry(Json::objectValue);
    entry["ObjectId"] = std::to_string(child);
    entry["Name"] = m_groups.at(child).label;
    data.append(entry);
    ListDescendants(child, data);
  }
}

Json::Value LoadTreeModel::DescendantGroups(ModelId group) const {
  Json::Value body(Json::objectValue);
  body["data"] = Json::Value(Json::arrayValue);
  ListDescendants(group, body["data"]);
  return body;
}

// An element in two groups counts twice, to match the link rows counted in the database.
size_t LoadTreeModel::MemberLinks() const {
  size_t links = 0;
  for (auto const& [id, group] : m_groups) links += group.members.size();
  return links;
}
