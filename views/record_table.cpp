// Texts of the records table and of rows copied from it.
#include "views/record_table.h"

#include <algorithm>

#include "decoder/display_text.h"

namespace veskar1 {

TableHeader TableHeaderOf(int column) {
  if (column == kRecordColumn) return {"Record", ""};
  if (column == kTimestampColumn) return {"Timestamp", ""};
  const FieldSpec& field = kCatalogue[static_cast<std::size_t>(column - kFirstValueColumn)];
  return {field.caption, field.unit};
}

std::string TableCellText(const RecordStore& store, std::int64_t n, int column,
                          std::string_view decimal_point) {
  if (column == kRecordColumn) return std::to_string(n);
  if (column == kTimestampColumn) return std::string(ShownTimestamp(store.Timestamp(n)));
  const int index = column - kFirstValueColumn;
  return DisplayText(index, store.Value(n, index), decimal_point);
}

}  // namespace veskar1
