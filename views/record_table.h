// The texts of the records table, free of Qt: one row per record (number, timestamp, then the 55
// values exactly as the panel shows them), and header captions and units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "decoder/catalogue.h"
#include "decoder/record_store.h"
#include "decoder/timestamp_text.h"

namespace veskar1 {

inline constexpr int kRecordColumn = 0;
inline constexpr int kTimestampColumn = 1;
inline constexpr int kFirstValueColumn = 2;  // value index i is column kFirstValueColumn + i
inline constexpr int kTableColumnCount = kFirstValueColumn + kValueCount;

struct TableHeader {
  std::string_view caption;  // a value's caption as the catalogue has it, trailing blanks too
  std::string_view unit;     // empty where there is none
};
TableHeader TableHeaderOf(int column);

// The text of record n (1 <= n <= RecordCount()) in a column: the record number, the shown
// timestamp, or the value's DisplayText. Decodes only the value asked for.
std::string TableCellText(const RecordStore& store, std::int64_t n, int column,
                          std::string_view decimal_point);

// Rows as a spreadsheet pastes them, with exactly the texts the table shows: a header line
// ("Record", "Timestamp", then each caption without its padding and its unit in brackets), then
// one line per record in record order, each record once, cells separated by tabs, lines ending
// with CR LF. A tab or line break inside a cell (a received timestamp) becomes a blank, so that
// it can neither add a column nor a line. Rows outside the store are left out.
std::string ShownRowsText(const RecordStore& store, std::span<const std::int64_t> rows,
                          std::string_view decimal_point);

}  // namespace veskar1
