// Where each value lies in a telemetry frame and which values each byte carries, derived from the
// telemetry layout table the decoder reads: the frame's bytes can never be shown otherwise than
// they are decoded. Offsets count from 0 at the KISS command byte (offset = position - 1).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/catalogue.h"
#include "decoder/payload_decoder.h"

namespace veskar1 {

// Bytes of a telemetry frame a record can show (positions 1 to 127).
inline constexpr int kFrameByteCount = kTelemetryFrameLength;
// The first offset a record keeps: the KISS command byte, the AX.25 header and the frame type
// before it are not stored with a record.
inline constexpr int kFirstKeptOffset = kFieldsFirstPosition - 1;

// Where one value lies.
struct ValueBytes {
  int index = 0;       // value index
  int offset = 0;      // offset of the field's first byte
  int field_size = 0;  // bytes the field takes
  int read_size = 0;   // bytes of the field the value is read from (the first ones)
  // Bits of the byte where the value takes fewer than eight (0 is the lowest), else 0 and 7.
  int low_bit = 0;
  int high_bit = 7;

  bool PartOfByte() const { return high_bit - low_bit + 1 < 8; }
  // The bits of the byte at `offset` that the value is read from (0 for a byte of its field that
  // is not read, or a byte outside it).
  std::uint8_t Mask(int at) const;
};

// One value's use of one byte.
struct ByteUse {
  int index = 0;
  std::uint8_t mask = 0;  // the bits read; 0 where the byte is in the field but not read
};

class FrameByteMap {
 public:
  FrameByteMap();

  const ValueBytes& Value(int index) const { return values_[static_cast<std::size_t>(index)]; }
  // The values whose fields take the byte at offset, in value index order (none for an offset
  // outside the telemetry fields).
  const std::vector<ByteUse>& Uses(int offset) const;

 private:
  std::array<ValueBytes, kValueCount> values_;
  std::array<std::vector<ByteUse>, kFrameByteCount> uses_;
};

// The one map, built on first use.
const FrameByteMap& TheFrameByteMap();

// The byte at offset of a record's telemetry fields (positions 19 to 127), or none for an offset
// the record does not keep.
std::optional<std::uint8_t> FrameByte(Bytes fields, int offset);

// "bits 0-3", "bit 5"; "bytes 1-4" for a field of which only the first bytes are read; empty for
// a value that takes its bytes whole.
std::string BitsText(const ValueBytes& value);

}  // namespace veskar1
