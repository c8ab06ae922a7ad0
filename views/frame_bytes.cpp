// The texts of a record's frame bytes.
#include "views/frame_bytes.h"

#include <algorithm>
#include <array>

#include "decoder/display_text.h"

namespace veskar1 {

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
// This is shown in place of a byte that the record does not keep.
constexpr std::string_view kNotKept = "--";
constexpr int kOffsetWidth = 3;
// The --raw columns: offset, bytes (the widest field is 8 bytes), bits, caption.
constexpr std::size_t kRawOffsetWidth = 6;
// Eight bytes as two hex digits each with one space between them: 8 × 3 - 1 = 23 characters.
constexpr std::size_t kRawBytesWidth = 8 * 3 - 1;
constexpr std::size_t kRawBitsWidth = 9;
constexpr std::size_t kRawCaptionWidth = 18;
constexpr std::string_view kRawGap = "  ";

// The high nibble comes first: 0x3A gives "3A".
std::string Hex2(std::uint8_t b) { return {kHexDigits[b >> 4], kHexDigits[b & 0x0F]}; }

// Bits are written from the top, with a space after the high nibble: 0x3A gives "0011 1010".
std::string Binary(std::uint8_t b) {
  std::string out;
  for (int bit = 7; bit >= 0; --bit) {
    out += (b >> bit) & 1 ? '1' : '0';
    if (bit == 4) out += ' ';
  }
  return out;
}

// A longer text comes back whole, not cut, so the --raw columns shift when a field overflows its
// width.
std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string PadRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The index is used on kCatalogue unchecked. Trailing blanks of the caption are dropped for the
// hover and the value line.
std::string TrimmedCaption(int index) {
  std::string_view caption = kCatalogue[static_cast<std::size_t>(index)].caption;
  while (!caption.empty() && caption.back() == ' ') caption.remove_suffix(1);
  return std::string(caption);
}

}  // namespace

std::string RowOffsetText(int row) {
  // Row 1 gives " 16" and row 7 gives "112".
  return PadLeft(std::to_string(row * kBytesPerRow), kOffsetWidth);
}

std::string HexCellText(Bytes fields, int offset) {
  // The range is checked first so that FrameByte is only asked about offsets inside the frame.
  if (offset < 0 || offset >= kFrameByteCount) return "";
  const std::optional<std::uint8_t> b = FrameByte(fields, offset);
  return b ? Hex2(*b) : std::string(kNotKept);
}

char AsciiCellChar(Bytes fields, int offset) {
  const std::optional<std::uint8_t> b = FrameByte(fields, offset);
  if (!b) return ' ';
  // Only 0x20..0x7E print as themselves: 0x41 gives 'A' and 0x0A gives '.'.
  return *b >= 0x20 && *b < 0x7F ? static_cast<char>(*b) : '.';
}

std::string HexRowText(Bytes fields, int row) {
  std::string hex, ascii;
  for (int at = row * kBytesPerRow; at < (row + 1) * kBytesPerRow; ++at) {
    const std::string cell = HexCellText(fields, at);
    hex += ' ';
    // Cells past the frame's end become two blanks, so the last row's ASCII column starts where a
    // full row's does, though it holds fewer characters.
    hex += cell.empty() ? std::string("  ") : cell;
    if (at < kFrameByteCount) ascii += AsciiCellChar(fields, at);
  }
  return RowOffsetText(row) + ' ' + hex + "  " + ascii;
}

std::string ByteHoverText(Bytes fields, int offset) {
  std::string text = "offset " + std::to_string(offset);
  const std::optional<std::uint8_t> b = FrameByte(fields, offset);
  if (!b) {
    return text +
           ": not kept with the record (the KISS command byte, the AX.25 header and the "
           "frame type)";
  }
  text += ": " + Hex2(*b) + " = " + Binary(*b);
  for (const ByteUse& use : TheFrameByteMap().Uses(offset)) {
    const ValueBytes& value = TheFrameByteMap().Value(use.index);
    text += '\n';
    text += TrimmedCaption(use.index);
    // A zero mask marks a byte in a value's field of which no bit is read. The position is
    // 1-based: a 2-byte value at offset 41, hovered at 42, gives "byte 2 of 2". A whole
    // single-byte value adds only its caption.
    if (use.mask == 0) {
      text += ": byte " + std::to_string(offset - value.offset + 1) + " of " +
              std::to_string(value.field_size) + ", not read";
    } else if (value.PartOfByte()) {
      text += ": " + BitsText(value);
    } else if (value.field_size > 1) {
      text += ": byte " + std::to_string(offset - value.offset + 1) + " of " +
              std::to_string(value.field_size) + " (little-endian)";
    }
  }
  return text;
}

std::string ValueHexText(Bytes fields, const ValueBytes& value) {
  std::string text;
  for (int at = value.offset; at < value.offset + value.field_size; ++at) {
    if (!text.empty()) text += ' ';
    // Every byte of the field is listed, "--" where the byte is not kept.
    text += HexCellText(fields, at);
  }
  return text;
}

std::string ValueBytesText(Bytes fields, int index) {
  const ValueBytes& value = TheFrameByteMap().Value(index);
  std::string text = TrimmedCaption(index) + ": ";
  const int last = value.offset + value.field_size - 1;
  text += value.field_size == 1
              ? "offset " + std::to_string(value.offset)
              : "offsets " + std::to_string(value.offset) + "-" + std::to_string(last);
  const std::optional<std::uint8_t> b = FrameByte(fields, value.offset);
  // Whole-byte values, and part-byte values whose byte is not kept, fall back to hex.
  if (!value.PartOfByte() || !b) {
    text += ", " + ValueHexText(fields, value);
    if (value.read_size < value.field_size) text += " (" + BitsText(value) + " read)";
    return text;
  }
  text += ", " + BitsText(value) + " of " + Hex2(*b) + " = ";
  // Brackets enclose high_bit..low_bit: bits 5-2 of 0x3A give "00[11 10]10".
  for (int bit = 7; bit >= 0; --bit) {
    if (bit == value.high_bit) text += '[';
    text += (*b >> bit) & 1 ? '1' : '0';
    if (bit == value.low_bit) text += ']';
    if (bit == 4) text += ' ';
  }
  return text;
}

std::string RawRecordText(const RecordStore& store, std::int64_t n,
                          std::string_view decimal_point) {
  const Bytes fields = store.Fields(n);
  std::string out = "record " + std::to_string(n) + " of " + std::to_string(store.RecordCount()) +
                    ": offset, bytes, bits, caption, value\n";
  std::array<int, kValueCount> order;
  for (int i = 0; i < kValueCount; ++i) order[static_cast<std::size_t>(i)] = i;
  const FrameByteMap& map = TheFrameByteMap();
  // The stable sort keeps catalogue order among values that share an offset, such as several bit
  // fields in one byte.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return map.Value(a).offset < map.Value(b).offset; });
  for (int i : order) {
    const ValueBytes& value = map.Value(i);
    std::string line = PadLeft(std::to_string(value.offset), kRawOffsetWidth);
    line += kRawGap;
    line += PadRight(ValueHexText(fields, value), kRawBytesWidth);
    line += kRawGap;
    line += PadRight(BitsText(value), kRawBitsWidth);
    line += kRawGap;
    line +=
        PadRight(std::string(kCatalogue[static_cast<std::size_t>(i)].caption), kRawCaptionWidth);
    line += kRawGap;
    line += FormatFixed2(DecodeValue(fields, i), decimal_point);
    out += line + '\n';
  }
  return out;
}

}  // namespace veskar1
