// The texts of the records table, free of Qt: one row per record (number, timestamp, then the 55
// values exactly as the panel shows them), and header captions and units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The record numbers the table is sized for: up to ten million records, the widest number a
// store of ten million records shows.
inline constexpr std::int64_t kTableRecordsSized = 10'000'000;

// The texts among which the widest a column can ever show lies, whatever the records: the record
// numbers up to max(records, kTableRecordsSized), a whole "YYYY-MM-DD HH:MM:SS.mmm UTC"
// timestamp, and for a value the texts of the ends of its field's range after scaling (every
// reading where the field has at most 256), the names of its coded states among them. Their
// widths in the table's font size its columns, so that no cell is cut.
std::vector<std::string> WidestCellTexts(int column, std::int64_t records,
                                         std::string_view decimal_point);

// Rows as a spreadsheet pastes them, with exactly the texts the table shows: a header line
// ("Record", "Timestamp", then each caption without its padding and its unit in brackets), then
// one line per record in record order, each record once, cells separated by tabs, lines ending
// with CR LF. A tab or line break inside a cell (a received timestamp) becomes a blank, so that
// it can neither add a column nor a line. Rows outside the store are left out.
std::string ShownRowsText(const RecordStore& store, std::span<const std::int64_t> rows,
                          std::string_view decimal_point);

}  // namespace veskar1
