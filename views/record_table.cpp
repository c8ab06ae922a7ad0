// Texts of the records table and of rows copied from it.
#include "views/record_table.h"

#include <algorithm>
#include <vector>

#include "decoder/display_text.h"
#include "decoder/payload_decoder.h"

namespace veskar1 {

namespace {
// Spreadsheets take CR LF between pasted rows, as the exports end their lines.
constexpr std::string_view kRowEnd = "\r\n";
// The widest timestamp the receiver writes, as the table shows it.
constexpr std::string_view kWidestTimestamp = "0000-00-00 00:00:00.000 UTC";
// Fields with at most this many readings have every reading's text weighed.
constexpr double kReadingsWeighedEach = 256;

struct ReadingRange {
  double low;
  double high;
};

constexpr ReadingRange RangeOf(Reader reader) {
  switch (reader) {
    case Reader::kByte:
      return {0, 255};
    case Reader::kLowNibble:
    case Reader::kHighNibbleShifted:
      return {0, 15};
    case Reader::kHighNibble:
      return {0, 240};
    case Reader::kU16:
      return {0, 65535};
    case Reader::kU32:
      return {0, 4294967295.0};
    case Reader::kS32of8:
      return {-2147483648.0, 2147483647.0};
  }
  return {0, 0};
}

// The largest number with as many digits as count, or kTableRecordsSized's, all nines.
std::string WidestRecordNumber(std::int64_t records) {
  return std::string(std::to_string(std::max(records, kTableRecordsSized)).size(), '9');
}

}  // namespace

std::vector<std::string> WidestCellTexts(int column, std::int64_t records,
                                         std::string_view decimal_point) {
  if (column == kRecordColumn) return {WidestRecordNumber(records)};
  if (column == kTimestampColumn) return {std::string(kWidestTimestamp)};
  const int index = column - kFirstValueColumn;
  const LayoutField& field = kLayout[static_cast<std::size_t>(index)];
  const ReadingRange range = RangeOf(field.reader);
  std::vector<std::string> texts;
  auto weigh = [&](double reading) {
    texts.push_back(DisplayText(index, reading * field.scale + field.offset, decimal_point));
  };
  if (range.high - range.low < kReadingsWeighedEach) {
    for (double reading = range.low; reading <= range.high; ++reading) weigh(reading);
  } else {
    weigh(range.low);  // a linear scale is largest in size at an end of the range
    weigh(range.high);
  }
  return texts;
}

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
