// The telemetry layout of a VESKAR-1 frame and the readers that turn its bytes into values.
// Positions are 1-based positions of the KISS frame content: position 1 is the KISS command
// byte, 2 to 17 the AX.25 header, 18 the frame type and 19 to 127 the telemetry fields.
// Multi-byte fields are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "decoder/catalogue.h"

namespace veskar1 {

using Bytes = std::span<const std::uint8_t>;

// The last position a telemetry frame's information field reaches; a frame must hold at least
// this many positions to be decoded.
inline constexpr int kTelemetryFrameLength = 127;

// Bit n (7 down to 1) of b becomes bit n-1; bit 0 is dropped. AX.25 stores each address
// character shifted left by one bit, so this undoes it.
std::uint8_t ShiftRight1(std::uint8_t b);

// Assembles bytes[first..last] (1-based, little-endian) into a number. When is_unsigned is false
// the top byte alone carries the sign (two's complement), so FF FF FF FF gives -1.
double BytesToNumber(Bytes bytes, int first, int last, bool is_unsigned);

// Readers over a frame's content, by 1-based position p: little-endian, as BytesToNumber
// assembles them.
inline std::int32_t ReadU16(Bytes frame, int p) {  // 0 to 65,535
  return frame[p - 1] | (frame[p] << 8);
}
inline std::uint32_t ReadU32(Bytes frame, int p) {  // 0 to 4,294,967,295
  return frame[p - 1] | (std::uint32_t{frame[p]} << 8) | (std::uint32_t{frame[p + 1]} << 16) |
         (std::uint32_t{frame[p + 2]} << 24);
}
// An 8-byte field of which the first 4 bytes count, the fourth carrying the sign.
inline double ReadS32of8(Bytes frame, int p) {
  return static_cast<std::int32_t>(ReadU32(frame, p));
}

enum class Reader : std::uint8_t {
  kByte,               // 0 to 255
  kLowNibble,          // byte AND 0x0F
  kHighNibble,         // byte AND 0xF0, left in place: 0, 16, ... 240
  kHighNibbleShifted,  // the upper four bits shifted down: 0 to 15
  kU16,
  kU32,
  kS32of8,
};

struct LayoutField {
  int index;     // value index
  int position;  // first byte's position
  Reader reader;
  double scale;
  double offset;
};

// One row per value, in value index order: stored value = reading * scale + offset.
inline constexpr std::array<LayoutField, kValueCount> kLayout{{
    {0, 19, Reader::kByte, 1, 0},
    {1, 20, Reader::kU16, 1, 0},
    {2, 22, Reader::kU16, 1, 0},
    {3, 24, Reader::kU32, 1, 0},  // seconds since boot
    {4, 28, Reader::kByte, 1, 0},
    {5, 29, Reader::kByte, 1, 0},
    {6, 30, Reader::kByte, 1, 0},
    {7, 31, Reader::kByte, 1, 0},
    {8, 32, Reader::kByte, 1, 0},
    {9, 33, Reader::kU32, 1, 0},
    {10, 37, Reader::kLowNibble, 1, 0},
    {11, 37, Reader::kHighNibble, 1, 0},
    {12, 38, Reader::kByte, 1, 0},
    {13, 39, Reader::kByte, 1, 0},
    {14, 40, Reader::kByte, 1, 0},
    {15, 41, Reader::kByte, 1, 0},
    {16, 42, Reader::kU16, 1, 0},
    {17, 44, Reader::kU16, 1, 0},
    {18, 46, Reader::kU16, 1, 0},
    {19, 48, Reader::kU16, 1, 0},
    {20, 50, Reader::kU16, 1, 0},
    {21, 52, Reader::kU16, 1, 0},
    {22, 54, Reader::kU16, 1, 0},
    {23, 56, Reader::kU16, 1, 0},
    {24, 58, Reader::kU16, 1, 0},
    {25, 60, Reader::kU16, 1, 0},
    {26, 62, Reader::kU16, 1, 0},
    {27, 64, Reader::kU16, 1, 0},
    {28, 66, Reader::kU16, -0.2922, 190.65},
    {29, 68, Reader::kU16, -0.2922, 190.65},
    {30, 70, Reader::kU16, -0.2922, 190.65},
    {31, 72, Reader::kU16, 0.38991, -67.84},
    {32, 74, Reader::kByte, 1, 0},
    {33, 75, Reader::kByte, 1, 0},
    {34, 76, Reader::kByte, 1, 0},
    {35, 77, Reader::kLowNibble, 1, 0},
    {36, 77, Reader::kHighNibbleShifted, 1, 0},  // which magnetometer: 0 AUX board, 1 OBC
    {37, 78, Reader::kS32of8, 1, 0},
    {38, 86, Reader::kS32of8, 1, 0},
    {39, 94, Reader::kS32of8, 1, 0},
    {40, 102, Reader::kByte, 1, 0},
    {41, 103, Reader::kU16, 0.395, 0},
    {42, 105, Reader::kU16, 0.395, 0},
    {43, 107, Reader::kU16, 1, 0},
    {44, 109, Reader::kU16, 1, 0},
    {45, 111, Reader::kU16, 0.395, 0},
    {46, 113, Reader::kU16, 0.395, 0},
    {47, 115, Reader::kU16, 1, 0},
    {48, 117, Reader::kU16, 1, 0},
    {49, 119, Reader::kByte, 1, 0},
    {50, 120, Reader::kU16, 0.444193548, 0},
    {51, 122, Reader::kU16, -0.3903, 189.75},
    {52, 124, Reader::kByte, 1, 0},
    {53, 125, Reader::kU16, 1, 0},
    {54, 127, Reader::kByte, 1, 0},
}};

constexpr int ReaderWidth(Reader reader) {
  switch (reader) {
    case Reader::kU16:
      return 2;
    case Reader::kU32:
      return 4;
    case Reader::kS32of8:
      return 8;
    default:
      return 1;
  }
}

constexpr bool LayoutHolds() {
  for (int i = 0; i < kValueCount; ++i) {
    const LayoutField& f = kLayout[i];
    if (f.index != i) return false;
    if (f.position < 19 || f.position + ReaderWidth(f.reader) - 1 > kTelemetryFrameLength) {
      return false;
    }
  }
  return true;
}
static_assert(LayoutHolds(), "every value once, in order, inside the information field");

// The first position of the telemetry fields, and how many bytes they take (to position 127).
inline constexpr int kFieldsFirstPosition = 19;
inline constexpr std::size_t kFieldsSize = kTelemetryFrameLength - kFieldsFirstPosition + 1;

// The reading of one field, before scale and offset. bytes holds the frame's content from
// position first_position on.
inline double Reading(Bytes bytes, int first_position, const LayoutField& f) {
  const int p = f.position - first_position + 1;
  switch (f.reader) {
    case Reader::kByte:
      return bytes[p - 1];
    case Reader::kLowNibble:
      return bytes[p - 1] & 0x0F;
    case Reader::kHighNibble:
      return bytes[p - 1] & 0xF0;
    case Reader::kHighNibbleShifted:
      return bytes[p - 1] >> 4;
    case Reader::kU16:
      return ReadU16(bytes, p);
    case Reader::kU32:
      return ReadU32(bytes, p);
    case Reader::kS32of8:
      return ReadS32of8(bytes, p);
  }
  return 0;
}

// The stored value of a field's reading: reading * scale + offset, in double precision without
// fused multiply-add (a plain count is returned as read).
inline double ScaledValue(const LayoutField& f, double reading) {
  return (f.scale == 1 && f.offset == 0) ? reading : reading * f.scale + f.offset;
}

// Value `index` of the telemetry fields (kFieldsSize bytes from position 19 on).
inline double DecodeValue(Bytes fields, int index) {
  const LayoutField& f = kLayout[static_cast<std::size_t>(index)];
  return ScaledValue(f, Reading(fields, kFieldsFirstPosition, f));
}

// All 55 values of the telemetry fields (kFieldsSize bytes from position 19 on).
void DecodeFields(Bytes fields, Values& values);

// All 55 values from a telemetry frame's content (at least kTelemetryFrameLength bytes).
void DecodePayload(Bytes frame, Values& values);

}  // namespace veskar1
