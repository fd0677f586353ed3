// What store tests compare and arrange around an operation: a dump of every
// table of the project database (pending changes included), and a second
// connection to the project file that holds its write lock, as another
// process would; and an item store row written as a hostile host would.
#pragma once

#include <sqlite3.h>

#include <string>

#include "Host/KynPlatform/SqliteDb.h"

// Every row of every table, in key order, as text. Two equal dumps mean the
// operation between them left the database as it was.
std::string DumpDatabase(SqliteDb& db);
// The same of any SQLite connection's main database.
std::string DumpDatabase(sqlite3* connection);
// The same of an SQLite file, opened read-only ("<cannot open PATH>" when it cannot be).
std::string DumpDatabaseFile(std::string const& path);

// Damages the project file as a disk might: the index ElementByClass is said
// to hold ModelId while its entries hold ClassId, which an integrity check
// finds. Answers SQLite's result code.
int DamageElementByClassIndex(SqliteDb& db);

// True for the change scope's line "----- [<path>::<operation>] - <reason>"
// whose path ends with sourceFile (for example "Clustrel/store/ClxManagerCreate.cpp").
bool IsScopeLine(std::string const& line, std::string const& sourceFile, std::string const& operation,
                 std::string const& reason);

class WriteLockHolder {
 public:
  // Opens the file and takes its write lock (BEGIN IMMEDIATE); Holding() tells
  // whether that worked.
  explicit WriteLockHolder(std::string const& path);
  ~WriteLockHolder();
  WriteLockHolder(WriteLockHolder const&) = delete;
  WriteLockHolder& operator=(WriteLockHolder const&) = delete;

  bool Holding() const { return m_holding; }
  // Ends the transaction; the project may write again.
  void Release();

 private:
  sqlite3* m_connection = nullptr;
  bool m_holding = false;
};

// Gives element child the parent id parent in the project file projectFile,
// through a connection of its own and past the host's element layer, as a
// damaged or crafted file would hold it. The project must be saved before and
// reopened after. False when the row was not written.
bool WriteElementParent(std::string const& projectFile, uint64_t child, uint64_t parent);

// Removes the member at path (an SQLite JSON path such as "$.a.b") from the
// JSON properties of element id in the project file projectFile, past the
// host's element layer, as a project written before the member was kept would
// hold it. The project must be saved before and reopened after. False when the
// element has no such member.
bool RemoveElementJsonMember(std::string const& projectFile, uint64_t id, std::string const& path);

// Writes text as the file of item itemId in the item store file storeFile,
// straight into its row as a hostile host could (no client checks it), and
// counts it as a change of the item. False when the row was not written.
bool WriteItemFileText(std::string const& storeFile, uint64_t itemId, std::string const& text);
