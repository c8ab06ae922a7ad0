// The texts of the records table, free of Qt: one row per record (number, timestamp, then the 55
// values exactly as the panel shows them), header captions and units, and the CSV text of selected
// rows exactly as the CSV export writes them, for the clipboard.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "decoder/catalogue.h"
#include "decoder/record_store.h"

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

// A timestamp as the panel shows it: without the blanks around it (a text timestamp begins with
// the KISS command byte, a tab). Trims what Qt's QString::trimmed trims in texts read as Latin-1:
// ASCII white space, U+0085 and U+00A0.
std::string_view ShownTimestamp(std::string_view timestamp);

// The text of record n (1 <= n <= RecordCount()) in a column: the record number, the shown
// timestamp, or the value's DisplayText. Decodes only the value asked for.
std::string TableCellText(const RecordStore& store, std::int64_t n, int column,
                          std::string_view decimal_point);

// The CSV header line and one CsvRecordLine per record, in record order whatever order the rows
// were selected in, each record once; every line ends with CR LF. Rows outside the store are
// left out.
std::string CsvRowsText(const RecordStore& store, std::span<const std::int64_t> rows,
                        std::string_view decimal_point);

// Rows as a spreadsheet pastes them, with exactly the texts the table shows: a header line
// ("Record", "Timestamp", then each caption without its padding and its unit in brackets), then
// one line per record in record order, each record once, cells separated by tabs, lines ending
// with CR LF. A tab or line break inside a cell (a received timestamp) becomes a blank, so that
// it can neither add a column nor a line. Rows outside the store are left out.
std::string ShownRowsText(const RecordStore& store, std::span<const std::int64_t> rows,
                          std::string_view decimal_point);

}  // namespace veskar1
