// Texts of the records table and of rows copied from it.
#include "views/record_table.h"

#include <algorithm>
#include <vector>

#include "decoder/display_text.h"

namespace veskar1 {

namespace {
// Spreadsheets take CR LF between pasted rows, as the exports end their lines.
constexpr std::string_view kRowEnd = "\r\n";
}  // namespace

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

std::string ShownRowsText(const RecordStore& store, std::span<const std::int64_t> rows,
                          std::string_view decimal_point) {
  std::vector<std::int64_t> sorted(rows.begin(), rows.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  auto append_cell = [](std::string& out, int column, std::string_view text) {
    if (column > 0) out += '\t';
    for (char c : text) out += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  };
  std::string out;
  for (int column = 0; column < kTableColumnCount; ++column) {
    const TableHeader header = TableHeaderOf(column);
    std::string name(ShownTimestamp(header.caption));
    if (!header.unit.empty()) name += " [" + std::string(header.unit) + "]";
    append_cell(out, column, name);
  }
  out += kRowEnd;
  for (std::int64_t n : sorted) {
    if (n < 1 || n > store.RecordCount()) continue;
    for (int column = 0; column < kTableColumnCount; ++column) {
      append_cell(out, column, TableCellText(store, n, column, decimal_point));
    }
    out += kRowEnd;
  }
  return out;
}

}  // namespace veskar1
