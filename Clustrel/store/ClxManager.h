// The custom group store: static operations on the folders, groups and members
// of the open project database. Statuses: 0 success, 32768 failure.
#pragma once

#include <json/json.h>

#include <functional>
#include <utility>
#include <vector>

#include "Clustrel/host/NvXml.h"
#include "Clustrel/host/QoPresentation.h"
#include "Clustrel/host/Seekwell.h"
#include "Clustrel/host/Strathel.h"

namespace Finalizer {
class Finalizer;
}

class ClxManager {
 public:
  static constexpr int Failure = 32768;
  // An import whose input cannot be read (the project took no write from it).
  static constexpr int UnusableInput = 32769;

  // Lookup (each getter logs one line when the host has no such element)
  static RefCountedCPtr<CustomGroup> GetCustomGroup(KynDb& db, KynElementId id);
  static RefCountedPtr<CustomGroup> GetCustomGroupForEdit(KynDb& db, KynElementId id);
  static RefCountedCPtr<CustomGroupFolder> GetCustomGroupFolder(KynDb& db, KynElementId id);
  static RefCountedPtr<CustomGroupFolder> GetCustomGroupFolderForEdit(KynDb& db, KynElementId id);
  // "generatedClx", "queryClx" or "manualClx".
  static char const* GetGroupType(CustomGroup const& group);
  static RefCountedCPtr<CustomGroupFolder> GetRootCustomGroupFolder(KynDb& db);
  // The id of the folder GetRootCustomGroupFolder finds when id names it or an
  // element it lies below (only in a damaged tree), else 0: the root is the one
  // folder nothing may delete or copy, since nothing can make a new one.
  static KynElementId RootFolderAtOrBelow(KynDb& db, KynElementId id);
  // The element itself when it is an assembly, else its nearest assembly ancestor.
  static RefCountedCPtr<ConstructionAssembly> FindConstructionAssembly(KynDb& db, KynElementId id);
  // Members of the group (and, when recursive, of its child groups) that are
  // construction elements; out is cleared first.
  static int GetCustomGroupElements(KynDb& db, char const* groupId, bool recursive, IdSet<KynElementId>& out);
  static void CollectQueryGroupElements(KynDb& db, CustomGroup const& group, IdSet<KynElementId>& out);
  // The code-scope text of an element id ("0x1f"; "0" for 0).
  static Utf8String FormatScopeId(KynElementId id);

  // Creating, renaming, deleting
  static RefCountedPtr<CustomGroup> CreateCustomGroup(CustomGroup const& parent, char const* label, bool generated);
  static RefCountedPtr<CustomGroup> CreateCustomGroup(CustomGroupFolder const& parent, char const* label, bool generated);
  static RefCountedPtr<CustomGroupFolder> CreateCustomGroupFolder(CustomGroupFolder const& parent, char const* label);
  static int RenameCustomGroup(RefCountedCPtr<CustomGroup>& group, char const* name);
  static int RenameCustomGroupFolder(RefCountedCPtr<CustomGroupFolder>& folder, char const* name);
  static int DeleteCustomGroup(CustomGroup const& group);
  // Deletes the hidden batch group(s) of parent whose "Priority" is priority, in
  // one change; 32768 (one line) when parent has none, whatever visible child
  // carries that priority.
  static int DeleteChildGroupByPriority(CustomGroup const& parent, int priority);
  static int DeleteCustomGroupFolder(CustomGroupFolder const& folder);
  static int GetMaxChildPriority(CustomGroup const& group);
  static int ClearSelectionForGroup(CustomGroup const& group);

  // Members
  static int GetMaxMemberPriority(CustomGroup const& group);
  static int InsertMember(IElementGroup const& group, ConstructionPhysicalElement const& member, int priority);
  // The members not in the group yet, in one write after each one's insert hook;
  // *added counts the new links. Non-zero when a hook or the write refuses.
  static int InsertNewMembers(IElementGroup const& group,
                              std::vector<RefCountedCPtr<ConstructionAssembly>> const& members, int priority,
                              size_t& added);
  // Members each with a priority of its own, added as InsertMember would add
  // them one after the other, in one write: one that a hook or the host refuses
  // is only left out. Non-zero when the write as a whole failed.
  struct NewMember {
    RefCountedCPtr<ConstructionPhysicalElement> element;
    int priority = 0;
  };
  static int InsertEachMember(IElementGroup const& group, std::vector<NewMember> const& members);
  // 0, or the first refusal of the hooks or the host.
  static int RemoveMember(IElementGroup const& group, KynElement const& member);
  static int AddElements(CustomGroup const& group);
  static int AddSelectedElements(CustomGroup const& group);
  static int AddVisibleElements(CustomGroup const& group);
  // The context that collects what the group editing viewport shows (CustomGroupContext.h).
  class CustomGroupContext;
  // Searches the tree the rule set draws for the selected instances and posts
  // their paths as "CustomGroupWidget.Messages.ExpandHierarchy". 32768 when
  // nothing is selected or the tree has no root node; 0 otherwise.
  static int ExpandToSelectedInstances(RefCountedCPtr<CustomGroup> const& group, char const* rulesetId);
  static int DeleteElements(CustomGroup const& group, IdSet<KynElementId> const& ids);
  static int DeleteElementsByPriority(CustomGroup const& group, int priority);

  // Ordering
  static int ReorderCustomGroup(RefCountedCPtr<CustomGroup>& group, char const* direction);
  static RefCountedPtr<CustomGroup> GetReorderNeighbour(CustomGroup const& group, bool up);
  static void ValidateChildrenPriorities(CustomGroup const& parent);
  // Writes each listed group's priority (ids that name no group are passed
  // over); 32768 when an update or the save is refused, and nothing is kept.
  static int SetChildrenPriorities(CustomGroup const& anchor, std::vector<std::pair<int, KynElementId>>&& priorities);
  static void LogChildPriorities(CustomGroup const& group);

  // Copies and hidden groups
  static int CopyCustomGroupRecursevely(CustomGroup const& source, KynElementId const& targetParent, bool rename,
                                        bool renameChildren);
  static int CopyCustomGroupFolderRecursevely(CustomGroupFolder const& source, KynElementId const& targetParent,
                                              bool rename, bool renameChildren);
  static int MakeCustomGroupCopy(CustomGroup const& group);
  static int MakeCustomGroupFolderCopy(CustomGroupFolder const& folder);
  static Utf8String MakeCopyName(CustomGroup const& copy);
  static Utf8String MakeFolderCopyName(CustomGroupFolder const& copy);
  static int CreateHiddenCustomGroupFolderWithElements(CustomGroup const& parent, uint32_t source);
  // A hidden batch group: labelled "Hidden" with no code, as the tree's rule sets
  // tell it. Its "Priority" is its batch's number, not a place among the
  // siblings: ordering passes it over and only it is deleted as a batch.
  static bool IsHiddenGroup(CustomGroup const& group);
  static bool IsHiddenGroup(KynChildOrder const& child);

  // Group information documents
  static int QueryCustomGroupElements(KynDb& db, char const* groupId, bool recursive, Json::Value& out);
  static int QueryCustomGroupFolders(CustomGroup const& group, Json::Value& out);
  static int QueryCustomGroups(CustomGroupFolder const& folder, Json::Value& out);

  // Group data documents (Clustrel/sharing/GroupDataDocument*.cpp): the XML text
  // a shared group travels in, "Root" with one "Selection" per member and one
  // "Folder" or "Query" per child group, nested like the tree.
  // out["GroupData"] = the group's document; 32768 (out untouched) when a member
  // is no construction element.
  static int ExportCustomGroupToJson(CustomGroup const& group, Json::Value& out);
  static int WriteGroupContent(CustomGroup const& group, RefCountedPtr<NvXmlDom> const& document, NvXmlNode* parent);
  // Adds the groups and members that node's children describe below parent, in
  // the open change. 32768 at the first child group without "Name", member that
  // is not in the project, or nesting too deep; what was added stays for the
  // caller's scope to abandon.
  static int ReadGroupContent(CustomGroup& parent, RefCountedPtr<NvXmlDom> const& document, NvXmlNode* node);
  // Reads {"FileData": {"GroupData", "LastDumpId"}, "DataId"} into the group and
  // records where it came from; all or nothing. On success group holds the
  // updated group.
  static int ImportCustomGroupFromJson(RefCountedCPtr<CustomGroup>& group, Json::Value const& input);
  // A new group in folder that is to be the project copy of a shared item; its
  // sharing record holds the DataId only. Null (one line) on failure.
  static RefCountedPtr<CustomGroup> CreateShareableGroupOnBim(CustomGroupFolder const& folder, char const* label,
                                                              char const* dataId, bool generated);
  // As CreateShareableGroupOnBim, inserted in scope's open change and not saved;
  // null when refused (the scope has failed with its one line).
  static RefCountedPtr<CustomGroup> InsertShareableGroup(Finalizer::Finalizer& scope, CustomGroupFolder const& folder,
                                                         char const* label, char const* dataId, bool generated);
  // A new group in folder holding what input (as for ImportCustomGroupFromJson)
  // carries, in scope's open change and not saved: 0 when read; UnusableInput
  // when input cannot be read (nothing of it is left in the change), Failure
  // when the project refused a write (the scope has failed with its one line).
  static int ImportNewShareableGroup(Finalizer::Finalizer& scope, CustomGroupFolder const& folder, char const* label,
                                     Json::Value const& input);
  // Replaces the group's sharing record and saves; on success group holds the updated group.
  // beforeSave, when given, runs once the record is written and before it is
  // saved; false from it abandons the record, so the project stays as it was.
  static int SetSharingProperties(RefCountedCPtr<CustomGroup>& group, Json::Value const& properties,
                                  std::function<bool()> const& beforeSave = nullptr);
  // Gives a group that is not stored yet its first sharing record; 32768 (and
  // nothing changed) when it has one.
  static int InitSharingProperties(CustomGroup& group, Json::Value const& properties);

  // Query groups (ClxManagerQueries.cpp). A plain query group's code value is its
  // query text; an advanced query group's is a fresh GUID text and its query is
  // kept under "UserProps" -> "AdvancedQuery". Each change runs in its own change
  // scope: on failure one log line, nothing kept, 32768. EditQuery changes only
  // plain query groups and EditAdvancedQuery only advanced query groups; any
  // other group is refused with one line and left as it was.
  static int AddElementsByQuery(CustomGroup const& parent, char const* label, char const* query);
  static int EditQuery(RefCountedCPtr<CustomGroup>& group, char const* label, char const* query);
  static int AddAdvancedQuery(CustomGroup const& parent, char const* label, char const* unused,
                              Json::Value const& advancedQuery);
  static int EditAdvancedQuery(RefCountedCPtr<CustomGroup> const& group, char const* label, char const* unused,
                               Json::Value const& advancedQuery);
  // How many elements a query group with this query under parent would collect:
  // the group is added in the open change, collected like a saved one, then
  // abandoned with the rule sets drawn for it. Nothing is written.
  static int CountAdvancedQuery(CustomGroup const& parent, Json::Value const& advancedQuery, size_t& count);
  // The stored advanced query; 32768 (one line) when the group has none.
  static int GetAdvancedQueryRuleSet(CustomGroup const& group, Json::Value& out);
  // Drops the cached rule sets that show the group: its own and those of every
  // group above it. Always 0.
  static int InvalidateCacheOfRuleSetEntries(RefCountedCPtr<CustomGroup> const& group, bool search);
  // {"AdvancedQueryMap": [{"ObjectId", "DataId", "AdvancedQuery"}, ...]}: every
  // query group of the subtree that has a query, the group itself last.
  static int QueryAdvancedQueryMap(CustomGroup const& group, Json::Value& out);

  // The group-tree rule set of a subtree with query groups (ClxManagerAdvancedQueryRuleSet.cpp):
  // "AdvancedQueryClx<id>", or "AdvancedQueryClxSearch<id>" when search. Null
  // when the map is not valid or a query cannot become rules.
  static RefCountedPtr<PresentationRuleSet> BuildAdvancedQueryRuleSet(CustomGroup const& group, bool ownQuery,
                                                                      bool search, Json::Value const& mapDocument);
  static int ValidateAdvancedQueryMap(CustomGroup const& group, bool ownQuery, Json::Value const& mapDocument);
  static RefCountedPtr<PresentationRuleSet> ComposeGroupTreeRuleSet(CustomGroup const& group, bool ownQuery,
                                                                    bool search, Json::Value const& map);
  static int BuildRootNodeRules(CustomGroup const& group, bool ownQuery, Json::Value const& map, Utf8String& out);
  static int BuildChildNodeRules(CustomGroup const& group, bool ownQuery, bool search, Json::Value const& map,
                                 Utf8String& out);
  static int ReadAdvancedQueryMapEntry(Json::Value const& map, int index, Json::Value& merged, Utf8String& objectId,
                                       Utf8String& codeValue);
  // Entries holding a single query are folded into the first such entry.
  static void MergeSingleConditionEntries(Json::Value& merged, Json::Value const& advancedQuery);
  static int RootRulesFromQueries(Json::Value& merged, Utf8String const& codeValue, Utf8String& out);
  static int ChildRulesFromQueries(Json::Value& merged, Utf8String const& codeValue, bool search, Utf8String& out);

  // Whether the group (and, with includeDescendants, any group below it) holds an advanced query.
  static bool HasAdvancedQuery(CustomGroup const& group, bool includeDescendants);

  // Rule-set ids and the pieces of query rule text (ClxManagerRules.cpp)
  // "AdvancedQueryClx" / "AdvancedQueryClxSearch" followed by the id in decimal; empty for the id 0.
  static Utf8String AdvancedQueryRuleSetId(KynElementId groupId);
  static Utf8String AdvancedQuerySearchRuleSetId(KynElementId groupId);
  // The property grouping rules of one query; 32768 (out unchanged) without its class or property.
  static int QueryGroupingRules(Json::Value const& query, Utf8String& out);
  // The parser's expression made fit for an XML attribute, with its aspect read through "Info".
  static int EscapeFilterExpression(Utf8String const& expression, Utf8String& out);
  // Append one query root / child node rule per used query info of the parser's query set.
  static int RootRuleFromParser(Seekwell::AdvancedSearchQueryParser parser, Utf8String const& codeValue,
                                Utf8String const& grouping, Utf8String& out);
  static int ChildRuleFromParser(Seekwell::AdvancedSearchQueryParser parser, Utf8String const& codeValue,
                                 Utf8String const& grouping, bool search, Utf8String& out);
};
