// The telemetry layout of a VESKAR-1 frame and the readers that turn its bytes into values.
// Positions are 1-based positions of the KISS frame content: position 1 is the KISS command
// byte, 2 to 17 the AX.25 header, 18 the frame type and 19 to 127 the telemetry fields.
// Multi-byte fields are little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "decoder/catalogue.h"
#include "decoder/record_store.h"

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

// Readers over a frame's content, by 1-based position p.
std::int32_t ReadU16(Bytes frame, int p);   // 0 to 65,535
std::uint32_t ReadU32(Bytes frame, int p);  // 0 to 4,294,967,295
double ReadS32of8(Bytes frame, int p);      // an 8-byte field of which the first 4 bytes count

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
using R = Reader;
inline constexpr std::array<LayoutField, kValueCount> kLayout{{
    {0, 19, R::kByte, 1, 0},
    {1, 20, R::kU16, 1, 0},
    {2, 22, R::kU16, 1, 0},
    {3, 24, R::kU32, 1, 0},  // seconds since boot
    {4, 28, R::kByte, 1, 0},
    {5, 29, R::kByte, 1, 0},
    {6, 30, R::kByte, 1, 0},
    {7, 31, R::kByte, 1, 0},
    {8, 32, R::kByte, 1, 0},
    {9, 33, R::kU32, 1, 0},
    {10, 37, R::kLowNibble, 1, 0},
    {11, 37, R::kHighNibble, 1, 0},
    {12, 38, R::kByte, 1, 0},
    {13, 39, R::kByte, 1, 0},
    {14, 40, R::kByte, 1, 0},
    {15, 41, R::kByte, 1, 0},
    {16, 42, R::kU16, 1, 0},
    {17, 44, R::kU16, 1, 0},
    {18, 46, R::kU16, 1, 0},
    {19, 48, R::kU16, 1, 0},
    {20, 50, R::kU16, 1, 0},
    {21, 52, R::kU16, 1, 0},
    {22, 54, R::kU16, 1, 0},
    {23, 56, R::kU16, 1, 0},
    {24, 58, R::kU16, 1, 0},
    {25, 60, R::kU16, 1, 0},
    {26, 62, R::kU16, 1, 0},
    {27, 64, R::kU16, 1, 0},
    {28, 66, R::kU16, -0.2922, 190.65},
    {29, 68, R::kU16, -0.2922, 190.65},
    {30, 70, R::kU16, -0.2922, 190.65},
    {31, 72, R::kU16, 0.38991, -67.84},
    {32, 74, R::kByte, 1, 0},
    {33, 75, R::kByte, 1, 0},
    {34, 76, R::kByte, 1, 0},
    {35, 77, R::kLowNibble, 1, 0},
    {36, 77, R::kHighNibbleShifted, 1, 0},  // which magnetometer: 0 AUX board, 1 OBC
    {37, 78, R::kS32of8, 1, 0},
    {38, 86, R::kS32of8, 1, 0},
    {39, 94, R::kS32of8, 1, 0},
    {40, 102, R::kByte, 1, 0},
    {41, 103, R::kU16, 0.395, 0},
    {42, 105, R::kU16, 0.395, 0},
    {43, 107, R::kU16, 1, 0},
    {44, 109, R::kU16, 1, 0},
    {45, 111, R::kU16, 0.395, 0},
    {46, 113, R::kU16, 0.395, 0},
    {47, 115, R::kU16, 1, 0},
    {48, 117, R::kU16, 1, 0},
    {49, 119, R::kByte, 1, 0},
    {50, 120, R::kU16, 0.444193548, 0},
    {51, 122, R::kU16, -0.3903, 189.75},
    {52, 124, R::kByte, 1, 0},
    {53, 125, R::kU16, 1, 0},
    {54, 127, R::kByte, 1, 0},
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

// Fills all 55 values from a telemetry frame's content (at least kTelemetryFrameLength bytes).
void DecodePayload(Bytes frame, Values& values);

}  // namespace veskar1
