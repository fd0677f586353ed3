// The model file a project keeps (table ModelFile, one row): the IFC file it was
// imported from, packed, with its name, byte size and content hash as read. A
// project made before the table existed reads as one without a model.
#pragma once

#include <string>

#include "Clustrel/host/KynTypes.h"

class SqliteDb;

struct StoredModelFile {
  Utf8String name;       // the file name it was read under, without folders
  uint64_t size = 0;     // bytes of the file as read
  Utf8String hash;       // SHA-256 of those bytes, lower-case hex
  Utf8String encoding;   // how data is packed: "gzip"
  std::string data;
};

namespace ModelFileTable {

// Writes file as the project's model into the open change, in place of one kept
// before; NotFound without the table, the planned or SQLite's failure otherwise.
KynDbStatus Store(SqliteDb& db, StoredModelFile const& file);
// Reads the project's model (its data too unless withData is false); NotFound
// when the project has none.
KynDbStatus Read(SqliteDb& db, StoredModelFile& file, bool withData = true);

}  // namespace ModelFileTable
