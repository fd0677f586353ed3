// The load test's own picture of the group tree: folders, groups, their labels
// and priorities, and each group's members with their add batch. Every request
// the test sends is applied here too, by the rules the library follows, and the
// answer the library must give is built from it.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using ModelId = uint64_t;

struct ModelFolder {
  ModelId parent = 0;
  std::string label;
  std::set<ModelId> folders;   // child folders, ascending ids as the host lists them
  std::set<ModelId> groups;    // groups placed directly in the folder
};

struct ModelGroup {
  ModelId parent = 0;
  bool inFolder = false;       // top-level group: its parent is a folder
  std::string label;
  int priority = 0;
  std::set<ModelId> children;
  std::map<ModelId, int> members;   // member id -> membership priority (its add batch)
};

class LoadTreeModel {
 public:
  // The reference project: its root folder, and for each construction element
  // the element that owns it (0 for none) and whether it is an assembly.
  LoadTreeModel(ModelId rootFolder, std::map<ModelId, ModelId> parents, std::set<ModelId> assemblies);

  ModelId Root() const { return m_root; }
  std::map<ModelId, ModelFolder> const& Folders() const { return m_folders; }
  std::map<ModelId, ModelGroup> const& Groups() const { return m_groups; }
  std::set<ModelId> const& Deleted() const { return m_deleted; }
  bool IsGroup(ModelId id) const { return m_groups.count(id) != 0; }
  bool IsFolder(ModelId id) const { return m_folders.count(id) != 0; }
  ModelGroup const& Group(ModelId id) const { return m_groups.at(id); }
  ModelFolder const& Folder(ModelId id) const { return m_folders.at(id); }

  // Creation: a group in a folder starts at priority 0, a child group one above
  // the largest of its siblings (and at least 1).
  void AddFolder(ModelId id, ModelId parent, std::string const& label);
  void AddGroupInFolder(ModelId id, ModelId folder, std::string const& label);
  void AddChildGroup(ModelId id, ModelId parent, std::string const& label);
  void RenameGroup(ModelId id, std::string const& label) { m_groups.at(id).label = label; }
  void RenameFolder(ModelId id, std::string const& label) { m_folders.at(id).label = label; }

  // Deleting takes everything below along.
  void DeleteGroup(ModelId id);
  void DeleteFolder(ModelId id);

  // Adding members: one new batch number per call; false when nothing was added
  // (the library then saves nothing and answers failure).
  bool AddAssembliesOfSelection(ModelId group, std::set<ModelId> const& selection);
  bool AddDisplayed(ModelId group, std::set<ModelId> const& displayed);
  void RemoveMembers(ModelId group, std::set<ModelId> const& ids);
  void RemoveBatch(ModelId group, int batch);
  // Every hidden batch child ("Hidden") with that priority goes; false when none has it.
  bool DeleteChildWithPriority(ModelId group, int priority);

  // Ordering.
  void RenumberChildren(ModelId parent);
  void Reorder(ModelId group, bool up);
  void SetPriorities(std::vector<std::pair<int, ModelId>> const& list);

  // What the lookup and document requests answer.
  Json::Value GroupInfo(ModelId group) const;
  Json::Value ChildGroupsInfo(ModelId group);   // renumbers first, as the library does
  Json::Value GroupElements(ModelId group, bool recursive) const;
  Json::Value FolderGroups(ModelId folder) const;
  Json::Value DescendantGroups(ModelId group) const;

  int BatchCount(ModelId group) const;   // the next batch number
  std::set<int> Batches(ModelId group) const;
  size_t MemberLinks() const;

 private:
  void CollectMembers(ModelId group, std::set<ModelId>& out) const;
  void ListFolderGroups(ModelId folder, Json::Value& data) const;
  void ListDescendants(ModelId group, Json::Value& data) const;
  ModelId NearestAssembly(ModelId id) const;

  ModelId m_root;
  std::map<ModelId, ModelId> m_parents;
  std::set<ModelId> m_assemblies;
  std::map<ModelId, ModelFolder> m_folders;
  std::map<ModelId, ModelGroup> m_groups;
  std::set<ModelId> m_deleted;
};
