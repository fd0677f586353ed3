// Reading and binding item rows; the store and the caches use the same columns.
#include "Host/Tamsync/ItemRecord.h"

namespace Tamsync {

// Reads by position, so a SELECT must supply all fifteen columns in ITEM_COLUMNS order. The cache
// listing keeps a NULL in the file's place for this reason.
ItemRecord ReadItemRecord(StatementUse const& row) {
  ItemRecord record;
  record.id = row.Id(0);
  record.module = row.Text(1);
  record.moduleVersion = row.Text(2);
  record.owner = row.Text(3);
  record.name = row.Text(4);
  record.category = row.Text(5);
  record.idTriple = row.Text(6);
  record.isShared = row.Int(7) != 0;
  record.parentKey = QoInstanceKey(row.Id(8), row.Id(9));
  record.itemGuid = row.Text(10);
  record.createTime = row.Text(11);
  record.updateTime = row.Text(12);
  // NULL leaves fileText absent, which is different from a file with empty text.
  if (!row.IsNull(13)) record.fileText = row.Text(13);
  record.revision = row.Int(14);
  return record;
}

// The id is left to the caller. With first = 2, module goes to ?2, the file to ?14 and the
// revision to ?15.
void BindItemFields(StatementUse& use, int first, ItemRecord const& record) {
  use.Bind(first, record.module)
      .Bind(first + 1, record.moduleVersion)
      .Bind(first + 2, record.owner)
      .Bind(first + 3, record.name)
      .Bind(first + 4, record.category)
      .Bind(first + 5, record.idTriple)
      .Bind(first + 6, int64_t(record.isShared ? 1 : 0))
      .BindId(first + 7, record.parentKey.GetClassId())
      .BindId(first + 8, record.parentKey.GetInstanceId())
      .Bind(first + 9, record.itemGuid)
      .Bind(first + 10, record.createTime)
      .Bind(first + 11, record.updateTime);
  // NULL is bound explicitly because SQLite bindings survive a reset, and an earlier row's file
  // could otherwise remain.
  if (record.fileText)
    use.Bind(first + 12, *record.fileText);
  else
    use.BindNull(first + 12);
  use.Bind(first + 13, record.revision);
}

}  // namespace Tamsync
