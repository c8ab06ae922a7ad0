// Texts of the records table and of rows copied from it.
#include "views/record_table.h"

#include <algorithm>
#include <array>

#include "decoder/display_text.h"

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

TableHeader TableHeaderOf(int column) {
  if (column == kRecordColumn) return {"Record", ""};
  if (column == kTimestampColumn) return {"Timestamp", ""};
  const FieldSpec& field = kCatalogue[static_cast<std::size_t>(column - kFirstValueColumn)];
  return {field.caption, field.unit};
}

std::string_view ShownTimestamp(std::string_view timestamp) {
  while (TrimFront(timestamp)) {
  }
  while (TrimBack(timestamp)) {
  }
  return timestamp;
}

std::string TableCellText(const RecordStore& store, std::int64_t n, int column,
                          std::string_view decimal_point) {
  if (column == kRecordColumn) return std::to_string(n);
  if (column == kTimestampColumn) return std::string(ShownTimestamp(store.Timestamp(n)));
  const int index = column - kFirstValueColumn;
  return DisplayText(index, store.Value(n, index), decimal_point);
}

}  // namespace veskar1
