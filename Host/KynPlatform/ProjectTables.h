// The tables of a project file and the fixed rows every project starts with.
#pragma once

#include <sqlite3.h>

#include "Clustrel/host/KynCode.h"

namespace ProjectTables {

// Written to ProjectInfo under "Format"; a file without it is not a project.
constexpr char const* FormatName = "ClustrelProject";
constexpr char const* FormatVersion = "1";

// Code specs every project has. KynCode::NullSpecId is the first.
constexpr KynCodeSpecId NullCodeSpecId = 1;
constexpr KynCodeSpecId PartitionCodeSpecId = 2;

// The root subject every project has.
constexpr KynElementId RootSubjectId = 1;

// The scope text of an element id: "0x1f", and "0" for no element.
Utf8String ScopeOf(KynElementId id);
// The code of the partition called name below the subject subjectId.
KynCode PartitionCode(KynElementId subjectId, char const* name);

// Creates every table and index and the code spec rows; SQLite result code.
int Create(sqlite3* db);

// The project has a table of that name (older projects lack the newer tables).
bool HasTable(sqlite3* db, char const* name);

// Runs sql (one or more statements without results); SQLite result code.
int Exec(sqlite3* db, char const* sql);

}  // namespace ProjectTables
