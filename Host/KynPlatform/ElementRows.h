// Element rows as the host's own readers see them (the presentation engine, the
// session): the fields that expressions, labels and sorting read, selected with
// one column list, and the design aspects' property texts. The statements belong
// to the database and are prepared once with it, so a navigation call only binds
// and steps them.
#pragma once

#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "Clustrel/host/KynTypes.h"
#include "Host/KynPlatform/SqliteStatement.h"

class SqliteDb;

struct ElementRow {
  KynElementId id = 0;
  KynClassId classId = 0;
  KynElementId parentId = 0;
  KynElementId modelId = 0;
  int32_t priority = 0;
  Utf8String userLabel;
  Utf8String codeValue;
  Utf8String codeScope;
};

class ElementRowReader {
 public:
  explicit ElementRowReader(SqliteDb& db) : m_db(db) {}
  // False when a statement did not prepare (the file is not a project of this format).
  bool Prepare();

  // Keeps other threads of the host off the database while a caller reads
  // several times and wants one state of it.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> Hold() const;

  // Rows of exactly this class, in table order.
  std::vector<ElementRow> OfClass(KynClassId classId);
  // Children owned through ElementOwnsChildElements, ascending ids.
  std::vector<ElementRow> Children(KynElementId parentId);
  // Members of a group (ElementGroupsMembers forward), ascending ids.
  std::vector<ElementRow> Members(KynElementId groupId);
  // Groups that hold the element as a member, ascending ids.
  std::vector<ElementRow> GroupsOf(KynElementId memberId);
  // False when there is no such element.
  bool Row(KynElementId id, ElementRow& out);
  // Every element id, ascending.
  IdSet<KynElementId> AllIds();

  // Calls found with the properties text of the element's aspect of that class
  // (valid only during the call); false when the element has none.
  bool AspectText(KynElementId elementId, KynClassId aspectClassId,
                  std::function<void(std::string_view json)> const& found);
  // Calls each for every aspect of that class, in table order.
  void ForEachAspectText(KynClassId aspectClassId,
                         std::function<void(KynElementId elementId, std::string_view json)> const& each);

 private:
  std::vector<ElementRow> ReadRows(SqliteStatement const& statement, int64_t key);

  SqliteDb& m_db;
  SqliteStatement m_ofClass, m_byId, m_children, m_members, m_groupsOf, m_allIds, m_aspectsOfClass, m_aspectOf;
};
