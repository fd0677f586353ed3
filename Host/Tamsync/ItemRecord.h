// One stored item as the item store and the per-user caches keep it, and the
// columns both tables share.
#pragma once

#include <cstdint>
#include <optional>

#include "Clustrel/host/Tamsync.h"
#include "Host/KynPlatform/SqliteStatement.h"

namespace Tamsync {

struct ItemRecord {
  uint64_t id = 0;             // the instance id of the item's key; the store assigns it
  Utf8String module;           // the module that stored it
  Utf8String moduleVersion;    // "major.minor" of that module
  Utf8String owner;
  Utf8String name;
  Utf8String category;
  Utf8String idTriple;
  bool isShared = false;
  QoInstanceKey parentKey;
  Utf8String itemGuid;
  Utf8String createTime;       // DateTime text, microseconds
  Utf8String updateTime;
  std::optional<Utf8String> fileText;   // JSON text; absent when the item has no file
  int64_t revision = 0;        // grows with every change, so a cache sees what moved
};

// An item the store keeps a record of after it went, for the users who had it.
struct GoneRecord {
  ItemRecord item;             // id, owner, name, category, id triple and guid as it went
  bool deleted = false;        // deleted; otherwise no longer shared
};

// The column list in the order ReadItemRecord expects, for "SELECT <columns> FROM Item".
inline constexpr char const* ITEM_COLUMNS =
    "Id, Module, ModuleVersion, Owner, Name, Category, IdTriple, IsShared, ParentClassId, ParentId, ItemGuid, "
    "CreateTime, UpdateTime, FileData, Revision";

// The Item table of both databases; the store's ids come from AUTOINCREMENT so a
// deleted item's key is never handed out again.
inline constexpr char const* ITEM_TABLE_COLUMNS =
    "Module TEXT NOT NULL, ModuleVersion TEXT NOT NULL, Owner TEXT NOT NULL, Name TEXT NOT NULL, "
    "Category TEXT NOT NULL, IdTriple TEXT NOT NULL, IsShared INTEGER NOT NULL, ParentClassId INTEGER NOT NULL, "
    "ParentId INTEGER NOT NULL, ItemGuid TEXT NOT NULL, CreateTime TEXT NOT NULL, UpdateTime TEXT NOT NULL, "
    "FileData TEXT, Revision INTEGER NOT NULL";

// The row at the statement's current step, selected with ITEM_COLUMNS.
ItemRecord ReadItemRecord(StatementUse const& row);
// Binds the fields after the id to parameters first .. first+13, in ITEM_COLUMNS order.
void BindItemFields(StatementUse& use, int first, ItemRecord const& record);

}  // namespace Tamsync
