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

void DecodeFields(Bytes fields, Values& values) {
  assert(fields.size() >= kFieldsSize);
  // The table is constant, so the unrolled loop becomes straight-line code per field.
#pragma GCC unroll 64
  for (int i = 0; i < kValueCount; ++i) values[i] = DecodeValue(fields, i);
}

void DecodePayload(Bytes frame, Values& values) {
  assert(frame.size() >= static_cast<std::size_t>(kTelemetryFrameLength));
  DecodeFields(frame.subspan(kFieldsFirstPosition - 1), values);
}

}  // namespace veskar1
