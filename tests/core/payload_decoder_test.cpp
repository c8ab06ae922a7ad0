// The payload decoder: byte assembly, each reader of the telemetry layout with the worked values,
// and the writer's encoding as the decoder's exact inverse.
#include "decoder/payload_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "decoder/catalogue.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

namespace veskar1 {
namespace {

using testing_support::ByteVector;
using testing_support::PrintTo;

// first and last are 1-based, inclusive byte positions, read little-endian: bytes {0xAA, 0x02,
// 0x03, 0xBB} from 2 to 3 give 0x0302.
struct BytesToNumberCase {
  const char* name;
  ByteVector bytes;
  int first;
  int last;
  bool is_unsigned;
  double expected;
};

// The sign comes from the top byte alone: signed {0xFF, 0x00} is 0x00FF = 255, while {0x00, 0x80}
// is -32768. A single byte reads as unsigned even when is_unsigned is false.
const BytesToNumberCase kBytesToNumberCases[] = {
    {"U16LittleEndian", {0x2C, 0x01}, 1, 2, true, 300},
    {"SignedAllOnesIsMinusOne", {0xFF, 0xFF, 0xFF, 0xFF}, 1, 4, false, -1},
    {"UnsignedAllOnes", {0xFF, 0xFF, 0xFF, 0xFF}, 1, 4, true, 4294967295.0},
    {"SignedTopBitOnly", {0x00, 0x00, 0x00, 0x80}, 1, 4, false, -2147483648.0},
    {"UnsignedTopBitOnly", {0x00, 0x00, 0x00, 0x80}, 1, 4, true, 2147483648.0},
    {"SignedPositiveMaximum", {0xFF, 0xFF, 0xFF, 0x7F}, 1, 4, false, 2147483647.0},
    {"SignedTwoBytes", {0x00, 0x80}, 1, 2, false, -32768},
    {"OnlyTopByteCarriesSign", {0xFF, 0x00}, 1, 2, false, 255},
    {"SingleByteIsUnsigned", {0xFF}, 1, 1, false, 255},
    {"FromAnInnerPosition", {0xAA, 0x02, 0x03, 0xBB}, 2, 3, true, 0x0302},
};

class BytesToNumberTest : public testing::TestWithParam<BytesToNumberCase> {};

TEST_P(BytesToNumberTest, Assembles) {
  const BytesToNumberCase& c = GetParam();
  EXPECT_EQ(BytesToNumber(c.bytes, c.first, c.last, c.is_unsigned), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Decoder, BytesToNumberTest, testing::ValuesIn(kBytesToNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A telemetry frame whose information field is zero except for bytes set at 1-based positions.
ByteVector Frame(std::initializer_list<std::pair<int, ByteVector>> bytes_at) {
  // Starts from the encoder's bytes for all-zero values, so the first 18 bytes are a real header,
  // then zeroes every byte from position 19 on. Positions in bytes_at are 1-based, so {20, {0x2C,
  // 0x01}} writes frame[19] and frame[20].
  ByteVector frame = tools::EncodeTelemetryPayload(Values{});
  std::fill(frame.begin() + 18, frame.end(), 0);
  for (const auto& [position, bytes] : bytes_at) {
    for (std::size_t k = 0; k < bytes.size(); ++k) frame[position - 1 + k] = bytes[k];
  }
  return frame;
}

TEST(Readers, ReadAtTheirPositions) {
  const ByteVector frame =
      Frame({{20, {0x2C, 0x01}}, {24, {0xFF, 0xFF, 0xFF, 0xFF}}, {78, {0xFE, 0xFF, 0xFF, 0xFF}}});
  // The four bytes at 78, 0xFE 0xFF 0xFF 0xFF, read as a signed 32-bit little-endian number, give
  // -2.
  EXPECT_EQ(ReadU16(frame, 20), 300);
  EXPECT_EQ(ReadU32(frame, 24), 4294967295u);
  EXPECT_EQ(ReadS32of8(frame, 78), -2);
}

struct ValueCase {
  const char* name;
  ByteVector frame;
  int index;
  double expected;
};

// Scaled values are linear in the raw reading, and each pair of cases fixes the line. For value
// 28, 190.65 at zero and -101.55 at 1000 give -0.2922 per count. Byte 37 holds 0x5A: its low
// nibble is 10, and the high nibble stays in place as 0x50 = 80.
const ValueCase kValueCases[] = {
    {"BootCounter", Frame({{20, {0x2C, 0x01}}}), 1, 300},
    {"PacketCounterTop", Frame({{22, {0xFF, 0xFF}}}), 2, 65535},
    {"UptimeHighBitIsAReading", Frame({{24, {0x00, 0x00, 0x00, 0x80}}}), 3, 2147483648.0},
    {"UptimeAllOnes", Frame({{24, {0xFF, 0xFF, 0xFF, 0xFF}}}), 3, 4294967295.0},
    {"EpochHighBitIsAReading", Frame({{33, {0x00, 0x00, 0x00, 0x80}}}), 9, 2147483648.0},
    {"CommandHash", Frame({{28, {0xAB}}}), 4, 171},
    {"LowNibble", Frame({{37, {0x5A}}}), 10, 10},
    {"HighNibbleInPlace", Frame({{37, {0x5A}}}), 11, 80},
    {"AdcsModeLowNibble", Frame({{77, {0x12}}}), 35, 2},
    {"BatteryVoltage", Frame({{42, {0xE8, 0x1C}}}), 16, 7400},
    {"AntennaTempAtZero", Frame({}), 28, 190.65},
    {"AntennaTempAt1000", Frame({{66, {0xE8, 0x03}}}), 28, -101.55},
    {"Antenna1TempAt1000", Frame({{68, {0xE8, 0x03}}}), 29, -101.55},
    {"Antenna3TempAt1000", Frame({{70, {0xE8, 0x03}}}), 30, -101.55},
    {"ObcTempAtZero", Frame({}), 31, -67.84},
    {"ObcTempAt1000", Frame({{72, {0xE8, 0x03}}}), 31, 322.07},
    {"MagnetometerMinusOne", Frame({{78, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}}}), 37,
     -1},
    {"MagnetometerFillerNeverMatters",
     Frame({{78, {0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78}}}), 37, -1},
    {"MagnetometerY", Frame({{86, {0x00, 0x00, 0x00, 0x80}}}), 38, -2147483648.0},
    {"MagnetometerZ", Frame({{94, {0x10, 0x27, 0x00, 0x00}}}), 39, 10000},
    {"Trx0TxCurrent", Frame({{103, {100, 0}}}), 41, 39.5},
    {"Trx0RxCurrent", Frame({{105, {200, 0}}}), 42, 79},
    {"Trx1TxCurrent", Frame({{111, {0xE8, 0x03}}}), 45, 395},
    {"Trx1RxCurrent", Frame({{113, {2, 0}}}), 46, 0.79},
    {"Trx0Doppler", Frame({{107, {0x00, 0x08}}}), 43, 2048},
    {"PayloadCurrent", Frame({{120, {0xE8, 0x03}}}), 50, 444.193548},
    {"PayloadTempAtZero", Frame({}), 51, 189.75},
    {"PayloadTempAt1000", Frame({{122, {0xE8, 0x03}}}), 51, -200.55},
    {"LogSize", Frame({{125, {0x34, 0x12}}}), 53, 0x1234},
    {"FlashStateLastByte", Frame({{127, {0x07}}}), 54, 7},
};

class WorkedValues : public testing::TestWithParam<ValueCase> {};

TEST_P(WorkedValues, Decode) {
  const ValueCase& c = GetParam();
  // Values{} starts at all zeros, so a slot that DecodePayload never writes compares as 0. The
  // 1e-9 tolerance absorbs rounding in the scaled values.
  Values values{};
  DecodePayload(c.frame, values);
  EXPECT_NEAR(values[c.index], c.expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Layout, WorkedValues, testing::ValuesIn(kValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One byte at 77 feeds two values: the low nibble goes to value 35, and the high nibble, shifted
// down, goes to value 36. For example, 0x35 gives 3 and 5.
TEST(Layout, MagnetometerSourceIsTheShiftedHighNibble) {
  for (int nibble = 0; nibble < 16; ++nibble) {
    Values values{};
    DecodePayload(Frame({{77, {static_cast<std::uint8_t>(nibble << 4 | 0x05)}}}), values);
    EXPECT_EQ(values[36], nibble);
    EXPECT_EQ(values[35], 5) << "the low nibble is value 35's";
  }
}

// Every position of the information field feeds exactly the values the layout says: a byte
// changed anywhere else leaves all values alone.
TEST(Layout, EachPositionFeedsOnlyItsValues) {
  // The all-zero decode is the baseline. Writing 0x11 at a position must change every field whose
  // width covers it, and no other field. 0x11 has both nibbles nonzero, so both nibble readers
  // sharing a byte see the change.
  Values blank{};
  DecodePayload(Frame({}), blank);
  for (int position = 19; position <= kTelemetryFrameLength; ++position) {
    Values changed{};
    DecodePayload(Frame({{position, {0x11}}}), changed);
    for (const LayoutField& f : kLayout) {
      const bool covers = position >= f.position && position < f.position + ReaderWidth(f.reader);
      // An S32of8 field spans eight bytes, but only its first four feed the value. A change in the
      // last four must leave it alone.
      const bool filler = f.reader == Reader::kS32of8 && position >= f.position + 4;
      if (!covers || filler) {
        EXPECT_EQ(changed[f.index], blank[f.index])
            << "position " << position << " changed value " << f.index;
      } else {
        EXPECT_NE(changed[f.index], blank[f.index])
            << "position " << position << " does not reach value " << f.index;
      }
    }
  }
}

// Decoding any information field and encoding the values again gives back the same bytes, so
// the writer in tools/ is the decoder's exact inverse (filler bytes excepted, which it zeroes).
TEST(RoundTrip, EncodeInvertsDecodeForRandomFields) {
  // A fixed seed with a linear congruential step gives the same 2000 frames on every run. The top
  // byte of the state is used as the random byte.
  std::uint32_t state = 12345;
  auto next_byte = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(state >> 24);
  };
  for (int trial = 0; trial < 2000; ++trial) {
    ByteVector frame = tools::EncodeTelemetryPayload(Values{});
    // Only the information field, positions 19 onward, is randomized. The 18 header bytes stay as
    // the encoder wrote them, so the frames can compare equal.
    for (int p = 19; p <= kTelemetryFrameLength; ++p) frame[p - 1] = next_byte();
    // 82, 90 and 98 are the upper four bytes of the S32of8 fields at 78, 86 and 94. The decoder
    // ignores these bytes and the encoder writes zeros there, so the input must hold zeros too.
    for (int filler : {82, 90, 98}) {
      for (int k = 0; k < 4; ++k) frame[filler - 1 + k] = 0;
    }
    Values values{};
    DecodePayload(frame, values);
    ASSERT_EQ(tools::EncodeTelemetryPayload(values), frame) << "trial " << trial;
  }
}

TEST(RoundTrip, EncoderHeaderIsAnAx25UiFrame) {
  const ByteVector frame = tools::EncodeTelemetryPayload(Values{}, "VESK0", 1, 1);
  ASSERT_EQ(frame.size(), static_cast<std::size_t>(kTelemetryFrameLength));
  const ByteVector header(frame.begin(), frame.begin() + 18);
  // Addresses are six characters, padded with spaces and each shifted left one bit. 0x63 has its
  // low bit set, closing the address list, and 0x03 and 0xF0 follow as control and protocol bytes.
  const ByteVector expected = {0x00,  // KISS data, port 0
                               'C' << 1, 'Q' << 1, ' ' << 1, ' ' << 1, ' ' << 1, ' ' << 1,
                               0x60,     'V' << 1, 'E' << 1, 'S' << 1, 'K' << 1, '0' << 1,
                               ' ' << 1, 0x63,     0x03,     0xF0,     0x01};
  EXPECT_EQ(header, expected);
}

TEST(RoundTrip, EncoderRoundsToTheNearestReadingAndClamps) {
  Values values{};
  // Here 190.65 - 0.2922 * 10 - 0.1 is about 10.34 readings, which rounds to 10 and decodes back
  // to 190.65 - 2.922.
  values[28] = 190.65 - 0.2922 * 10 - 0.1;  // nearer to reading 10 than to 11
  // 70000 is above 65535, so the encoder clamps it to the top of the U16 range instead of
  // wrapping.
  values[16] = 70000;                       // above a U16's range
  // -3.6 rounds to the nearest reading, -4. The -5 in value 0 comes back as 0, the bottom of its
  // range.
  values[37] = -3.6;
  values[0] = -5;
  Values back{};
  DecodePayload(tools::EncodeTelemetryPayload(values), back);
  EXPECT_NEAR(back[28], 190.65 - 2.922, 1e-9);
  EXPECT_EQ(back[16], 65535);
  EXPECT_EQ(back[37], -4);
  EXPECT_EQ(back[0], 0);
}

// Each index the program's logic names is the value its caption says: the passes count reboots
// and lost frames, and the live lines show mode, battery and uptime, by these names alone.
struct NamedIndexCase {
  int index;
  const char* caption;
};

TEST(Catalogue, NamedIndexesAreTheValuesTheirCaptionsSay) {
  const NamedIndexCase cases[] = {
      {kOperationalMode, "operational mode"}, {kBootCounter, "boot counter"},
      {kPacketCounter, "packet counter"},     {kUptime, "uptime"},
      {kBatteryVoltage, "battery voltage"},   {kObcEpoch, "OBC epoch"},
      {kPowerPointMode, "powerpoint mode"},   {kMagnetometer, "ADCS magnetometer"},
  };
  for (const NamedIndexCase& c : cases) {
    // The range is checked before kCatalogue is indexed, so an out-of-range constant fails the
    // test rather than reading past the array.
    ASSERT_GE(c.index, 0);
    ASSERT_LT(c.index, kValueCount);
    const std::string_view caption = kCatalogue[static_cast<std::size_t>(c.index)].caption;
    // starts_with lets a caption carry more words after the expected prefix, such as units or
    // detail.
    EXPECT_TRUE(caption.starts_with(c.caption)) << c.index << " is \"" << caption << '"';
  }
}

}  // namespace
}  // namespace veskar1
