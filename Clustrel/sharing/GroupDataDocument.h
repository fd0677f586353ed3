// The names of the group data document and of the sharing record, shared by
// its writer and reader and by the sharing code that links a project group to
// the shared item it is the copy of.
#pragma once

#include <json/json.h>

#include "Clustrel/host/NvXml.h"
#include "Clustrel/host/Strathel.h"

namespace GroupDataDocument {

// Elements
inline constexpr char const* RootElement = "Root";
inline constexpr char const* MemberElement = "Selection";
inline constexpr char const* GroupElement = "Folder";
inline constexpr char const* QueryGroupElement = "Query";

// Attributes. The priority attribute is spelled this way by every document
// ever written, so it stays.
inline constexpr char const* NameAttribute = "Name";
inline constexpr char const* IdAttribute = "Id";
inline constexpr char const* ClassIdAttribute = "QoClassId";
inline constexpr char const* PriorityAttribute = "Prioritiy";
inline constexpr char const* CodeSpecIdAttribute = "CodeSpecId";
inline constexpr char const* CodeValueAttribute = "CodeValue";
inline constexpr char const* AdvancedQueryAttribute = "AdvancedQuery";
// The property choice of a generated group ("Root" or "Folder"), as JSON text;
// without it a generated group would arrive as an empty manual one.
inline constexpr char const* GeneratedPropertiesAttribute = "GeneratedClx";

// Members of the file data object and of the import input.
inline constexpr char const* GroupDataMember = "GroupData";
inline constexpr char const* LastDumpIdMember = "LastDumpId";
inline constexpr char const* FileDataMember = "FileData";
inline constexpr char const* DataIdMember = "DataId";
// Member of the sharing record of a group that an import filled: a copy that
// follows its item; an export writes it false. A group marked false is the
// user's own, which no change of an item may delete; one without the member
// was written before copies were marked.
inline constexpr char const* ImportedMember = "Imported";

// Why the document cannot be imported into the project of db: a query or a
// property choice in it names a class or property the project's design data
// schema does not hold (those names go into rule sets). Empty when it can.
Utf8String NamesProblem(KynDb const& db, NvXmlNode const& root);

// The group's sharing record ("UserProps" -> "SharingProperties" ->
// "SharingProperties"); the shared null value when it has none.
Json::Value const& SharingRecord(CustomGroup const& group);

// Whether the group is the copy an import made of a shared item.
bool IsImportedCopy(CustomGroup const& group);

// Whether the group's sharing record has an ImportedMember at all: records
// written before copies were marked have none, and say nothing either way.
bool HasImportedMarker(CustomGroup const& group);

// Whether "UserProps" -> "SharingProperties" is present and not null.
bool HasSharingProperties(CustomGroup const& group);

// Sets "UserProps" -> "SharingProperties" to {"SharingProperties": record} and
// leaves every other member of "UserProps" as it was.
void SetSharingRecord(CustomGroup& group, Json::Value record);

// Removes "UserProps" -> "SharingProperties" and leaves every other member as
// it was: the group is then linked to no shared item.
void ClearSharingRecord(CustomGroup& group);

}  // namespace GroupDataDocument
