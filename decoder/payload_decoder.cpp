// The readers of the telemetry layout and the table-driven payload decoder.
#include "decoder/payload_decoder.h"

#include <cassert>

namespace veskar1 {

std::uint8_t ShiftRight1(std::uint8_t b) {
  // Each set bit n (7 down to 1) adds 2^(n-1); bit 0 is dropped: a logical shift right.
  return static_cast<std::uint8_t>(b >> 1);
}

double BytesToNumber(Bytes bytes, int first, int last, bool is_unsigned) {
  assert(first >= 1 && last <= static_cast<int>(bytes.size()) && first <= last);
  double result = bytes[first - 1];
  double multiplier = 1;
  for (int k = first + 1; k <= last; ++k) {
    multiplier *= 256;
    const std::uint8_t b = bytes[k - 1];
    if (k == last && (b & 0x80) && !is_unsigned) {
      result += (b - 256.0) * multiplier;
    } else {
      result += b * multiplier;
    }
  }
  return result;
}

namespace {

// Little-endian assembly over 1-based position p.
inline std::uint32_t Le16(const std::uint8_t* c, int p) {
  return c[p - 1] | (std::uint32_t{c[p]} << 8);
}
inline std::uint32_t Le32(const std::uint8_t* c, int p) {
  return c[p - 1] | (std::uint32_t{c[p]} << 8) | (std::uint32_t{c[p + 1]} << 16) |
         (std::uint32_t{c[p + 2]} << 24);
}

inline double Reading(const std::uint8_t* c, const LayoutField& f) {
  switch (f.reader) {
    case Reader::kByte:
      return c[f.position - 1];
    case Reader::kLowNibble:
      return c[f.position - 1] & 0x0F;
    case Reader::kHighNibble:
      return c[f.position - 1] & 0xF0;
    case Reader::kHighNibbleShifted:
      return c[f.position - 1] >> 4;
    case Reader::kU16:
      return Le16(c, f.position);
    case Reader::kU32:
      return Le32(c, f.position);
    case Reader::kS32of8:
      return static_cast<std::int32_t>(Le32(c, f.position));
  }
  return 0;
}

}  // namespace

std::int32_t ReadU16(Bytes frame, int p) {
  return static_cast<std::int32_t>(BytesToNumber(frame.subspan(p - 1, 2), 1, 2, true));
}

std::uint32_t ReadU32(Bytes frame, int p) {
  return static_cast<std::uint32_t>(BytesToNumber(frame.subspan(p - 1, 4), 1, 4, true));
}

double ReadS32of8(Bytes frame, int p) {
  // The field is eight bytes wide; only its first four are assembled.
  return BytesToNumber(frame.subspan(p - 1, 8), 1, 4, false);
}

void DecodePayload(Bytes frame, Values& values) {
  assert(frame.size() >= static_cast<std::size_t>(kTelemetryFrameLength));
  const std::uint8_t* c = frame.data();
  // The table is constant, so the unrolled loop becomes straight-line code per field.
#pragma GCC unroll 64
  for (int i = 0; i < kValueCount; ++i) {
    const LayoutField& f = kLayout[i];
    const double r = Reading(c, f);
    values[i] = (f.scale == 1 && f.offset == 0) ? r : r * f.scale + f.offset;
  }
}

}  // namespace veskar1
