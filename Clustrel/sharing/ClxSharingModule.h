// The library's sharing module: the list of item headers the sharing client
// keeps for shared folders and groups, the id triple each header carries, the
// header list as the user interface receives it, and the parent/child index
// built over the list on demand.
#pragma once

#include <json/json.h>

#include <map>
#include <set>

#include "Clustrel/host/Tamsync.h"

class ClxSharingModule : public Tamsync::SharingModuleBase {
 public:
  using KeySet = std::set<QoInstanceKey>;
  // Parent key -> keys of its children. Top-level items are the children of (0, 0).
  using ChildIndex = std::map<QoInstanceKey, KeySet>;

  // Registers as "Clustrel", version 1.2, with the sharing client.
  ClxSharingModule();

  // Empties the header list and marks both kinds of headers of the sharing
  // manager as not loaded.
  void ClearHeaders() override;
  // Marks the headers as not loaded (the list stays until the next header
  // request replaces it) and tells the user interface.
  void OnSyncOccurred() override;
  void ResetHeaders() override;
  // One object per header, in list order: "ObjectId", "FromWexbus", "Name",
  // "Category", "IsShared", "Owner", "IsMine", "ParentId", "DataId",
  // "LastDumpId", and "UpdateTime" / "CreateTime" when the header has them.
  virtual Json::Value GetHeadersJson() const;
  ~ClxSharingModule() override;

  ChildIndex BuildChildIndex() const;
  // The list shows other users' items at the top level. The loader notes where
  // their owners placed them, so that a copy of another user's folder can take
  // what the owner put in it.
  void NoteOwnersParent(QoInstanceKey const& key, QoInstanceKey const& ownersParent);
  // BuildChildIndex with other users' items under the folders their owners put them in.
  ChildIndex BuildOwnersChildIndex() const;
  // Adds the children of key (with recursive, all its descendants) to out. A
  // damaged list whose parent links run in a circle is walked once.
  static void CollectChildKeys(ChildIndex const& index, QoInstanceKey const& key, bool recursive, KeySet& out);
  // The key a parent key stands for: every key with instance id 0 is the top level (0, 0).
  static QoInstanceKey TopLevelOr(QoInstanceKey const& parentKey);

  // The id triple "DataId:ParentDataId:LastDumpId".
  static Utf8String GetDataId(Utf8String const& idTriple);
  static Utf8String GetParentDataId(Utf8String const& idTriple);
  static Utf8String GetLastDumpId(Utf8String const& idTriple);
  static Utf8String MakeIdTriple(Utf8String const& dataId, Utf8String const& parentDataId,
                                 Utf8String const& lastDumpId);
  // Whether text can stand as one part of a triple (it holds no colon).
  static bool IsTriplePart(Utf8String const& text);

 private:
  std::map<QoInstanceKey, QoInstanceKey> m_ownersParents;
};
