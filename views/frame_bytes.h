// The texts of a record's frame bytes: the hex view's rows and cells, what a byte's hover names,
// and the batch tool's line per value. Built on the frame's byte map, so the bytes are shown as
// the decoder reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "decoder/frame_byte_map.h"
#include "decoder/record_store.h"

namespace veskar1 {

// Bytes a row of the hex view shows, and its rows (the last one part full).
inline constexpr int kBytesPerRow = 16;
inline constexpr int kFrameRows = (kFrameByteCount + kBytesPerRow - 1) / kBytesPerRow;

// A row's offset as the view's left column shows it ("  0", " 16", ... "112").
std::string RowOffsetText(int row);
// A byte as two hex digits, "--" where the record does not keep it, empty past the frame's end.
std::string HexCellText(Bytes fields, int offset);
// A byte as ASCII: a printable character as itself, any other as '.', a blank where not kept.
char AsciiCellChar(Bytes fields, int offset);
// A hex view's row as text: offset, the 16 bytes, their ASCII.
std::string HexRowText(Bytes fields, int row);

// What hovering a byte names: its offset and value in hex and binary, then each value that uses
// it with the bits it reads ("fpe plan load: bits 0-3").
std::string ByteHoverText(Bytes fields, int offset);

// A value's bytes as hex, "3A 04" (all of its field's bytes).
std::string ValueHexText(Bytes fields, const ValueBytes& value);

// The line that describes a chosen value's bytes: "battery voltage: offsets 41-42, 10 1D"; a value
// of part of a byte shows the byte in binary with its bits in brackets: "fpe plan load: offset 36,
// bits 0-3 of 3A = 0011 [1010]".
std::string ValueBytesText(Bytes fields, int index);

// The batch tool's --raw text of record n: a title line, then a line per value in offset order:
// offset, the field's bytes in hex, the bits where it reads fewer than its bytes, the caption and
// the value as the CSV table holds it.
std::string RawRecordText(const RecordStore& store, std::int64_t n, std::string_view decimal_point);

}  // namespace veskar1
