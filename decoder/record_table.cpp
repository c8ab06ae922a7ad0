// Texts of the records table and of rows copied from it.
#include "decoder/record_table.h"

#include <algorithm>
#include <array>
#include <vector>

#include "decoder/display_text.h"
#include "export/writers.h"

namespace veskar1 {

namespace {

// ASCII white space and the UTF-8 forms of U+0085 and U+00A0, which Latin-1 bytes 0x85 and 0xA0
// become in a timestamp text.
constexpr std::array<std::string_view, 8> kBlanks = {" ",  "\t", "\n",       "\v",
                                                     "\f", "\r", "\xC2\x85", "\xC2\xA0"};

bool TrimFront(std::string_view& text) {
  for (std::string_view blank : kBlanks) {
    if (text.starts_with(blank)) {
      text.remove_prefix(blank.size());
      return true;
    }
  }
  return false;
}

bool TrimBack(std::string_view& text) {
  for (std::string_view blank : kBlanks) {
    if (text.ends_with(blank)) {
      text.remove_suffix(blank.size());
      return true;
    }
  }
  return false;
}

}  // namespace

// Columns 0 and 1 are fixed; column 2 onward maps to catalogue entry column minus 2, so column 2
// gives value 0's caption and unit.
TableHeader TableHeaderOf(int column) {
  if (column == kRecordColumn) return {"Record", ""};
  if (column == kTimestampColumn) return {"Timestamp", ""};
  const FieldSpec& field = kCatalogue[static_cast<std::size_t>(column - kFirstValueColumn)];
  return {field.caption, field.unit};
}

// Each loop drops one blank per pass until neither end starts or ends with one, so "\t
// 12:00\xC2\xA0" becomes "12:00". The result views the caller's storage.
std::string_view ShownTimestamp(std::string_view timestamp) {
  while (TrimFront(timestamp)) {
  }
  while (TrimBack(timestamp)) {
  }
  return timestamp;
}

// The timestamp is copied into a std::string within the same full expression, before the
// StoredTimestamp that store.Timestamp returned is destroyed.
std::string TableCellText(const RecordStore& store, std::int64_t n, int column,
                          std::string_view decimal_point) {
  if (column == kRecordColumn) return std::to_string(n);
  if (column == kTimestampColumn) return std::string(ShownTimestamp(store.Timestamp(n)));
  const int index = column - kFirstValueColumn;
  return DisplayText(index, store.Value(n, index), decimal_point);
}

// Sorting then std::unique gives record order with duplicates removed, so rows {5, 2, 5} yield
// lines for 2 and 5.
std::string CsvRowsText(const RecordStore& store, std::span<const std::int64_t> rows,
                        std::string_view decimal_point) {
  std::vector<std::int64_t> sorted(rows.begin(), rows.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::string out = CsvHeaderLine();
  for (std::int64_t n : sorted) {
    // Row numbers below 1 or above the published count are skipped rather than read.
    if (n >= 1 && n <= store.RecordCount()) out += CsvRecordLine(store.AllValues(n), decimal_point);
  }
  return out;
}

std::string ShownRowsText(const RecordStore& store, std::span<const std::int64_t> rows,
                          std::string_view decimal_point) {
  std::vector<std::int64_t> sorted(rows.begin(), rows.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // A tab goes before every cell but column 0. Tab, CR and LF inside the text become spaces.
  auto append_cell = [](std::string& out, int column, std::string_view text) {
    if (column > 0) out += '\t';
    for (char c : text) out += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  };
  std::string out;
  for (int column = 0; column < kTableColumnCount; ++column) {
    const TableHeader header = TableHeaderOf(column);
    // The caption is trimmed with the same blank set as timestamps, which removes the catalogue's
    // padding. A unit is then added in brackets.
    std::string name(ShownTimestamp(header.caption));
    if (!header.unit.empty()) name += " [" + std::string(header.unit) + "]";
    append_cell(out, column, name);
  }
  out += kLineEnd;
  for (std::int64_t n : sorted) {
    // Out-of-store rows are skipped, as in CsvRowsText.
    if (n < 1 || n > store.RecordCount()) continue;
    for (int column = 0; column < kTableColumnCount; ++column) {
      append_cell(out, column, TableCellText(store, n, column, decimal_point));
    }
    out += kLineEnd;
  }
  return out;
}

}  // namespace veskar1
