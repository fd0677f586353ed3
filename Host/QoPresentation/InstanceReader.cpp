// SQL reads of the presentation engine. Aspect properties are parsed with
// rapidjson and kept only when the rule set names them, so a tree over many
// parts holds a few values per part instead of whole JSON documents.
#include "Host/QoPresentation/InstanceReader.h"

#include <rapidjson/document.h>

#include <algorithm>

#include "Host/KynPlatform/JsonText.h"

namespace PresentationEngine {

namespace {

constexpr char const* OfClassSql =
    "SELECT Id, ClassId, ParentId, ModelId, Priority, UserLabel, CodeValue, CodeScope FROM Element WHERE ClassId = ?1";
constexpr char const* ByIdSql =
    "SELECT Id, ClassId, ParentId, ModelId, Priority, UserLabel, CodeValue, CodeScope FROM Element WHERE Id = ?1";
constexpr char const* ChildrenSql =
    "SELECT Id, ClassId, ParentId, ModelId, Priority, UserLabel, CodeValue, CodeScope FROM Element "
    "WHERE ParentId = ?1 ORDER BY Id";
constexpr char const* MembersSql =
    "SELECT e.Id, e.ClassId, e.ParentId, e.ModelId, e.Priority, e.UserLabel, e.CodeValue, e.CodeScope "
    "FROM ElementGroupsMembers m JOIN Element e ON e.Id = m.MemberId WHERE m.GroupId = ?1 ORDER BY e.Id";
constexpr char const* GroupsOfSql =
    "SELECT e.Id, e.ClassId, e.ParentId, e.ModelId, e.Priority, e.UserLabel, e.CodeValue, e.CodeScope "
    "FROM ElementGroupsMembers m JOIN Element e ON e.Id = m.GroupId WHERE m.MemberId = ?1 ORDER BY e.Id";
constexpr char const* AspectsOfClassSql = "SELECT ElementId, Properties FROM Aspect WHERE ClassId = ?1";
constexpr char const* AspectOfSql = "SELECT Properties FROM Aspect WHERE ElementId = ?1 AND ClassId = ?2";

// Below this many elements, one indexed look-up each beats reading every aspect of the class.
constexpr size_t AspectLookupLimit = 64;

InstanceRow ReadRow(StatementUse const& use) {
  InstanceRow row;
  row.id = use.Id(0);
  row.classId = use.Id(1);
  row.parentId = use.Id(2);
  row.modelId = use.Id(3);
  row.priority = static_cast<int32_t>(use.Int(4));
  row.userLabel = use.Text(5);
  row.codeValue = use.Text(6);
  row.codeScope = use.Text(7);
  return row;
}

// The column's text as SQLite holds it, valid until the statement steps again.
std::string_view ColumnText(SqliteStatement const& statement, int column) {
  auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement.Get(), column));
  return text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(statement.Get(), column)))
              : std::string_view();
}

ExprValue FromJson(rapidjson::Value const& value) {
  if (value.IsString()) return ExprValue::Text(Utf8String(value.GetString(), value.GetStringLength()));
  if (value.IsBool()) return ExprValue::Bool(value.GetBool());
  if (value.IsInt64()) return ExprValue::Integer(value.GetInt64());
  if (value.IsNumber()) return ExprValue::Number(value.GetDouble());
  return ExprValue();
}

}  // namespace

ExprValue const* AspectRow::Find(std::string_view wanted) const {
  for (auto const& [name, value] : properties)
    if (name == wanted) return &value;
  return nullptr;
}

InstanceReader::InstanceReader(SqliteDb& db, std::set<Utf8String> const& keptNames)
    : m_db(db), m_keptNames(keptNames), m_lock(db.Mutex()) {}

InstanceReader::~InstanceReader() = default;

bool InstanceReader::Ready(SqliteStatement& statement, char const* sql) {
  return statement.IsPrepared() || statement.Prepare(m_db.GetConnection(), sql);
}

std::vector<InstanceRow> InstanceReader::ReadRows(SqliteStatement& statement, char const* sql, int64_t key) {
  std::vector<InstanceRow> rows;
  if (!Ready(statement, sql)) return rows;
  StatementUse use(statement);
  use.Bind(1, key);
  while (use.Step() == SQLITE_ROW) rows.push_back(ReadRow(use));
  return rows;
}

std::vector<InstanceRow> InstanceReader::RowsOfClasses(std::vector<KynClassId> const& classIds) {
  std::vector<InstanceRow> rows;
  for (KynClassId classId : classIds) {
    std::vector<InstanceRow> some = ReadRows(m_ofClass, OfClassSql, static_cast<int64_t>(classId));
    rows.insert(rows.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
  }
  std::sort(rows.begin(), rows.end(), [](InstanceRow const& a, InstanceRow const& b) { return a.id < b.id; });
  return rows;
}

std::vector<InstanceRow> InstanceReader::Children(KynElementId parentId) {
  if (parentId == 0) return {};
  return ReadRows(m_children, ChildrenSql, static_cast<int64_t>(parentId));
}

std::vector<InstanceRow> InstanceReader::Members(KynElementId groupId) {
  return ReadRows(m_members, MembersSql, static_cast<int64_t>(groupId));
}

std::vector<InstanceRow> InstanceReader::GroupsOf(KynElementId memberId) {
  return ReadRows(m_groupsOf, GroupsOfSql, static_cast<int64_t>(memberId));
}

bool InstanceReader::Row(KynElementId id, InstanceRow& out) {
  if (id == 0) return false;
  std::vector<InstanceRow> rows = ReadRows(m_byId, ByIdSql, static_cast<int64_t>(id));
  if (rows.empty()) return false;
  out = std::move(rows.front());
  return true;
}

bool InstanceReader::ReadAspect(std::string_view json, AspectRow& out) const {
  rapidjson::Document document;
  if (!JsonText::Read(json, document) || !document.IsObject()) return false;
  for (auto const& member : document.GetObject()) {
    Utf8String name(member.name.GetString(), member.name.GetStringLength());
    if (m_keptNames.count(name)) out.properties.emplace_back(std::move(name), FromJson(member.value));
  }
  return true;
}

std::vector<AspectRow const*> InstanceReader::Aspects(std::vector<KynElementId> const& elementIds,
                                                      KynClassId aspectClassId,
                                                      std::vector<std::unique_ptr<AspectRow>>& owner) {
  std::vector<AspectRow const*> found(elementIds.size(), nullptr);
  if (elementIds.empty() || aspectClassId == 0) return found;
  auto keep = [&](KynElementId elementId, std::string_view json) -> AspectRow const* {
    auto row = std::make_unique<AspectRow>();
    row->elementId = elementId;
    row->classId = aspectClassId;
    if (!ReadAspect(json, *row)) return nullptr;
    owner.push_back(std::move(row));
    return owner.back().get();
  };

  if (elementIds.size() <= AspectLookupLimit) {
    if (!Ready(m_aspectOf, AspectOfSql)) return found;
    for (size_t i = 0; i < elementIds.size(); ++i) {
      StatementUse use(m_aspectOf);
      use.BindId(1, elementIds[i]).BindId(2, aspectClassId);
      if (use.Step() == SQLITE_ROW) found[i] = keep(elementIds[i], ColumnText(m_aspectOf, 0));
    }
    return found;
  }

  std::unordered_map<KynElementId, size_t> position;
  position.reserve(elementIds.size());
  for (size_t i = 0; i < elementIds.size(); ++i) position.emplace(elementIds[i], i);
  if (!Ready(m_aspectsOfClass, AspectsOfClassSql)) return found;
  StatementUse use(m_aspectsOfClass);
  use.BindId(1, aspectClassId);
  while (use.Step() == SQLITE_ROW) {
    auto const at = position.find(use.Id(0));
    if (at != position.end()) found[at->second] = keep(at->first, ColumnText(m_aspectsOfClass, 1));
  }
  return found;
}

}  // namespace PresentationEngine
