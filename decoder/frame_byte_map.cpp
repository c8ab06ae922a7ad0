// The frame's byte map, from the telemetry layout table.
#include "decoder/frame_byte_map.h"

namespace veskar1 {

namespace {

// The bits a reader takes of its byte(s): all eight of each unless it reads a nibble.
struct ReaderBits {
  int read_size;
  int low_bit;
  int high_bit;
};

constexpr ReaderBits BitsOf(Reader reader) {
  switch (reader) {
    case Reader::kLowNibble:
      return {1, 0, 3};
    case Reader::kHighNibble:
    case Reader::kHighNibbleShifted:
      return {1, 4, 7};
    case Reader::kS32of8:
      return {4, 0, 7};  // the first four bytes of eight
    case Reader::kByte:
    case Reader::kU16:
    case Reader::kU32:
      return {ReaderWidth(reader), 0, 7};
  }
  return {1, 0, 7};
}

const std::vector<ByteUse> kNoUses;

}  // namespace

std::uint8_t ValueBytes::Mask(int at) const {
  if (at < offset || at >= offset + read_size) return 0;
  // Ones from bit 0 through high_bit, with the bits below low_bit cleared: low_bit 4 and high_bit
  // 7 give 0xFF & ~0x0F = 0xF0, and a low nibble (0 to 3) gives 0x0F.
  return static_cast<std::uint8_t>(((1u << (high_bit + 1)) - 1) & ~((1u << low_bit) - 1));
}

FrameByteMap::FrameByteMap() {
  for (const LayoutField& f : kLayout) {
    const ReaderBits bits = BitsOf(f.reader);
    ValueBytes& v = values_[static_cast<std::size_t>(f.index)];
    v.index = f.index;
    v.offset = f.position - 1;
    v.field_size = ReaderWidth(f.reader);
    v.read_size = bits.read_size;
    v.low_bit = bits.low_bit;
    v.high_bit = bits.high_bit;
    // This walks the whole field, not just read_size bytes, so a field's bytes past the read ones
    // still list the value, with mask 0.
    for (int at = v.offset; at < v.offset + v.field_size; ++at) {
      uses_[static_cast<std::size_t>(at)].push_back({f.index, v.Mask(at)});
    }
  }
}

const std::vector<ByteUse>& FrameByteMap::Uses(int offset) const {
  // Out-of-range offsets get the shared empty list rather than indexing past uses_.
  if (offset < 0 || offset >= kFrameByteCount) return kNoUses;
  return uses_[static_cast<std::size_t>(offset)];
}

const FrameByteMap& TheFrameByteMap() {
  // The map is built once, on the first call, and every later call returns the same instance.
  static const FrameByteMap map;
  return map;
}

std::optional<std::uint8_t> FrameByte(Bytes fields, int offset) {
  // Record fields start at kFirstKeptOffset, so that offset maps to fields[0].
  const int at = offset - kFirstKeptOffset;
  if (at < 0 || at >= static_cast<int>(fields.size())) return std::nullopt;
  return fields[static_cast<std::size_t>(at)];
}

std::string BitsText(const ValueBytes& value) {
  if (value.PartOfByte()) {
    if (value.low_bit == value.high_bit) return "bit " + std::to_string(value.low_bit);
    return "bits " + std::to_string(value.low_bit) + "-" + std::to_string(value.high_bit);
  }
  // For example, read_size 4 of a larger field gives "bytes 1-4".
  if (value.read_size < value.field_size) return "bytes 1-" + std::to_string(value.read_size);
  return "";
}

}  // namespace veskar1
