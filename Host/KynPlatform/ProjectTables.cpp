// The layout of a project file.
//
//   ProjectInfo(Key, Value)            "Format", "FormatVersion", "ProjectGuid".
//   Schema(Id, Name, Alias)            SorkCore, ConstructionPlanning, voDesignData.
//   Class(Id, SchemaId, Name, DisplayLabel, BaseClassId)
//                                      ids are assigned once and stored, so they are
//                                      stable for the life of the project.
//   Property(Id, ClassId, Name, DisplayLabel, Type)   Type: "string", "double", "int".
//   CodeSpec(Id, Name)                 1 = the null spec, 2 = partition codes.
//   Element(Id, ClassId, ModelId, ParentId, ParentRelClassId, CodeSpecId, CodeScope,
//           CodeValue, UserLabel, Priority, JsonProperties)
//                                      AUTOINCREMENT: ids ascend in creation order and
//                                      are never reused after a delete, so a cached id
//                                      can never name a different element later.
//                                      JsonProperties is NULL for an empty object.
//                                      The code indexes hold only elements with a code
//                                      value: most elements have none, and a bulk load
//                                      of parts should not pay for them.
//                                      ElementByParentPriority answers a parent's highest
//                                      child priority in one seek; it holds only rows
//                                      above 0, so parts (always 0) cost it nothing.
//   Model(Id, ClassId, ModeledElementId)
//                                      a model is also an Element row with the same id;
//                                      ModeledElementId is the partition it models.
//   Aspect(Id, ElementId, ClassId, Properties)
//                                      unique aspects: one per (element, class); the
//                                      properties are JSON text for SQLite's JSON functions.
//   ElementGroupsMembers(GroupId, MemberId, MemberPriority)  WITHOUT ROWID, keyed by
//                                      (GroupId, MemberId); MemberId indexed for deletes,
//                                      (GroupId, MemberPriority) for a group's next batch.
//   ChangeHistory(Id, Description, Time)   one row per saved change.
//   ModelFile(Id, Name, Size, Hash, Encoding, Data)
//                                      the IFC file the project was imported from, in
//                                      one row (Id 1): its file name, byte size and
//                                      SHA-256 (hex) as read, Data packed as Encoding
//                                      says ("gzip"). No row: the project has no model.
//   ElementGlobalId(ElementId, GlobalId)   the IFC GlobalId of each imported element
//                                      that had one; ElementByGlobalId finds the
//                                      element of a GlobalId.
//                                      Projects made before these two tables lack them:
//                                      readers take a missing table for "no model", so
//                                      such a file opens as it is, read-only too.
#include "Host/KynPlatform/ProjectTables.h"

#include "Clustrel/host/NvStringUtilities.h"
#include "Host/KynPlatform/SqliteStatement.h"

namespace ProjectTables {

namespace {

constexpr char const* Layout = R"sql(
CREATE TABLE ProjectInfo(Key TEXT PRIMARY KEY, Value TEXT NOT NULL);
CREATE TABLE Schema(Id INTEGER PRIMARY KEY, Name TEXT NOT NULL UNIQUE, Alias TEXT NOT NULL);
CREATE TABLE Class(Id INTEGER PRIMARY KEY, SchemaId INTEGER NOT NULL, Name TEXT NOT NULL,
  DisplayLabel TEXT NOT NULL, BaseClassId INTEGER NOT NULL DEFAULT 0, UNIQUE(SchemaId, Name));
CREATE TABLE Property(Id INTEGER PRIMARY KEY, ClassId INTEGER NOT NULL, Name TEXT NOT NULL,
  DisplayLabel TEXT NOT NULL, Type TEXT NOT NULL, UNIQUE(ClassId, Name));
CREATE TABLE CodeSpec(Id INTEGER PRIMARY KEY, Name TEXT NOT NULL UNIQUE);
CREATE TABLE Element(Id INTEGER PRIMARY KEY AUTOINCREMENT, ClassId INTEGER NOT NULL,
  ModelId INTEGER NOT NULL DEFAULT 0, ParentId INTEGER NOT NULL DEFAULT 0,
  ParentRelClassId INTEGER NOT NULL DEFAULT 0, CodeSpecId INTEGER NOT NULL DEFAULT 1,
  CodeScope TEXT NOT NULL DEFAULT '', CodeValue TEXT NOT NULL DEFAULT '',
  UserLabel TEXT NOT NULL DEFAULT '', Priority INTEGER NOT NULL DEFAULT 0, JsonProperties TEXT);
CREATE INDEX ElementByParent ON Element(ParentId);
CREATE INDEX ElementByParentPriority ON Element(ParentId, ClassId, Priority) WHERE Priority > 0;
CREATE INDEX ElementByCode ON Element(CodeSpecId, CodeScope, CodeValue) WHERE CodeValue <> '';
CREATE INDEX ElementByCodeValue ON Element(CodeValue) WHERE CodeValue <> '';
CREATE INDEX ElementByClass ON Element(ClassId);
CREATE TABLE Model(Id INTEGER PRIMARY KEY, ClassId INTEGER NOT NULL, ModeledElementId INTEGER NOT NULL);
CREATE INDEX ModelByModeledElement ON Model(ModeledElementId);
CREATE TABLE Aspect(Id INTEGER PRIMARY KEY, ElementId INTEGER NOT NULL, ClassId INTEGER NOT NULL,
  Properties TEXT NOT NULL, UNIQUE(ElementId, ClassId));
CREATE TABLE ElementGroupsMembers(GroupId INTEGER NOT NULL, MemberId INTEGER NOT NULL,
  MemberPriority INTEGER NOT NULL, PRIMARY KEY(GroupId, MemberId)) WITHOUT ROWID;
CREATE INDEX MemberByMember ON ElementGroupsMembers(MemberId);
CREATE INDEX MemberByPriority ON ElementGroupsMembers(GroupId, MemberPriority);
CREATE TABLE ChangeHistory(Id INTEGER PRIMARY KEY, Description TEXT NOT NULL, Time TEXT NOT NULL);
CREATE TABLE ModelFile(Id INTEGER PRIMARY KEY CHECK(Id = 1), Name TEXT NOT NULL, Size INTEGER NOT NULL,
  Hash TEXT NOT NULL, Encoding TEXT NOT NULL, Data BLOB NOT NULL);
CREATE TABLE ElementGlobalId(ElementId INTEGER PRIMARY KEY, GlobalId TEXT NOT NULL);
CREATE INDEX ElementByGlobalId ON ElementGlobalId(GlobalId);
INSERT INTO CodeSpec(Id, Name) VALUES (1, 'NullCodeSpec'), (2, 'InformationPartition');
)sql";

}  // namespace

Utf8String ScopeOf(KynElementId id) {
  if (id == 0) return "0";
  return NvStringUtilities::FormatUInt64(id, NvStringUtilities::FORMAT_Hexadecimal, 0, 1);
}

KynCode PartitionCode(KynElementId subjectId, char const* name) {
  return KynCode(PartitionCodeSpecId, ScopeOf(subjectId), Utf8String(name));
}

int Exec(sqlite3* db, char const* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

int Create(sqlite3* db) { return Exec(db, Layout); }

bool HasTable(sqlite3* db, char const* name) {
  SqliteStatement statement;
  if (!statement.Prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1")) return false;
  StatementUse use(statement);
  use.Bind(1, std::string(name));
  return use.Step() == SQLITE_ROW;
}

}  // namespace ProjectTables
