// The frame's byte map against the decoder it is derived for, and the texts built on it: the hex
// rows, what hovering a byte names, the --raw lines.
#include "views/frame_bytes.h"

#include <gtest/gtest.h>

#include <string>

#include "decoder/display_text.h"
#include "decoder/frame_byte_map.h"
#include "decoder/payload_decoder.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

namespace veskar1 {
namespace {

using testing_support::ByteVector;
using testing_support::PrintTo;
using testing_support::ValuesWith;

// A record's fields with a value in every field, so that a value flipped to the other's reading
// cannot hide.
std::array<std::uint8_t, kFieldsSize> SomeFields() {
  std::array<std::uint8_t, kFieldsSize> fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i] = static_cast<std::uint8_t>(0x35 + 29 * i);
  }
  return fields;
}

// Flipping any one bit the map names for a value changes that value and no other; flipping a bit
// of its field the map says is not read changes nothing. So the map and the decoder cannot
// disagree about which bits carry which value.
TEST(FrameByteMap, EachNamedBitChangesOnlyItsValue) {
  const auto fields = SomeFields();
  Values before;
  DecodeFields(Bytes(fields), before);
  const FrameByteMap& map = TheFrameByteMap();
  for (int offset = kFirstKeptOffset; offset < kFrameByteCount; ++offset) {
    ASSERT_FALSE(map.Uses(offset).empty()) << "offset " << offset << " carries no value";
    for (int bit = 0; bit < 8; ++bit) {
      auto flipped = fields;
      flipped[static_cast<std::size_t>(offset - kFirstKeptOffset)] ^= 1u << bit;
      Values after;
      DecodeFields(Bytes(flipped), after);
      for (int i = 0; i < kValueCount; ++i) {
        bool named = false;
        for (const ByteUse& use : map.Uses(offset)) {
          named = named || (use.index == i && (use.mask >> bit & 1) != 0);
        }
        EXPECT_EQ(after[i] != before[i], named)
            << kCatalogue[i].caption << ", offset " << offset << " bit " << bit;
      }
    }
  }
}

struct KnownValueCase {
  const char* name;
  int index;
  int offset;
  int field_size;
  int read_size;
  int low_bit;
  int high_bit;
  const char* bits;
};

const KnownValueCase kKnownValues[] = {
    {"FirstValueRightAfterTheFrameType", kOperationalMode, 18, 1, 1, 0, 7, ""},
    {"BatteryVoltageTwoBytes", kBatteryVoltage, 41, 2, 2, 0, 7, ""},
    {"UptimeFourBytes", kUptime, 23, 4, 4, 0, 7, ""},
    {"LowNibble", kFpePlanLoad, 36, 1, 1, 0, 3, "bits 0-3"},
    {"HighNibbleOfTheSameByte", kFpePlanModified, 36, 1, 1, 4, 7, "bits 4-7"},
    {"ShiftedHighNibble", kMagnetometer, 76, 1, 1, 4, 7, "bits 4-7"},
    {"FirstFourOfEightBytes", kMagneticDeltaX, 77, 8, 4, 0, 7, "bytes 1-4"},
    {"LastValueEndsTheFrame", kValueCount - 1, kFrameByteCount - 1, 1, 1, 0, 7, ""},
};

class KnownValues : public testing::TestWithParam<KnownValueCase> {};

TEST_P(KnownValues, LieWhereTheLayoutPutsThem) {
  const KnownValueCase& c = GetParam();
  const ValueBytes& v = TheFrameByteMap().Value(c.index);
  EXPECT_EQ(v.index, c.index);
  EXPECT_EQ(v.offset, c.offset);
  EXPECT_EQ(v.field_size, c.field_size);
  EXPECT_EQ(v.read_size, c.read_size);
  EXPECT_EQ(v.low_bit, c.low_bit);
  EXPECT_EQ(v.high_bit, c.high_bit);
  EXPECT_EQ(BitsText(v), c.bits);
}

INSTANTIATE_TEST_SUITE_P(FrameByteMap, KnownValues, testing::ValuesIn(kKnownValues),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameBytes, HexRowsOfAKnownFrame) {
  ByteVector frame = tools::EncodeTelemetryPayload(ValuesWith({{kOperationalMode, 0x41},
                                                               {kBootCounter, 0x1234},
                                                               {kFpePlanLoad, 0xA},
                                                               {kFpePlanModified, 0x30}}));
  const Bytes fields = Bytes(frame).subspan(kFirstKeptOffset, kFieldsSize);
  // The header's bytes are not kept; the first value follows at offset 18.
  EXPECT_EQ(HexRowText(fields, 0),
            "  0  -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- --                  ");
  EXPECT_EQ(HexRowText(fields, 1),
            " 16  -- -- 41 34 12 00 00 00 00 00 00 00 00 00 00 00    A4............");
  // Offset 36: both nibbles of one byte.
  EXPECT_EQ(HexRowText(fields, 2).substr(0, 11), " 32  00 00 ");
  EXPECT_EQ(HexCellText(fields, 36), "3A");
  // The last row stops at the frame's last byte.
  // The last row stops at the frame's last byte: offset 127 is a blank cell with no ASCII.
  const std::string last = HexRowText(fields, kFrameRows - 1);
  EXPECT_EQ(last.substr(0, 5), "112  ");
  EXPECT_EQ(last.substr(4 + 15 * 3, 3), "   ") << last;
  EXPECT_EQ(last.size(), 4u + 16 * 3 + 2 + 15) << last;
  EXPECT_EQ(HexCellText(fields, kFrameByteCount), "");
  EXPECT_EQ(AsciiCellChar(fields, 17), ' ');
}

TEST(FrameBytes, HoverNamesEveryValueOfAByteAndItsBits) {
  const auto fields = SomeFields();
  const std::string shared = ByteHoverText(Bytes(fields), 36);
  EXPECT_NE(shared.find("fpe plan load: bits 0-3"), std::string::npos) << shared;
  EXPECT_NE(shared.find("fpe plan modified: bits 4-7"), std::string::npos) << shared;
  const std::string hex = HexCellText(Bytes(fields), 36);
  EXPECT_EQ(shared.rfind("offset 36: " + hex + " = ", 0), 0u) << shared;

  const std::string wide = ByteHoverText(Bytes(fields), 42);
  EXPECT_NE(wide.find("battery voltage: byte 2 of 2"), std::string::npos) << wide;
  const std::string unread = ByteHoverText(Bytes(fields), 77 + 5);
  EXPECT_NE(unread.find("magnetic delta X: byte 6 of 8, not read"), std::string::npos) << unread;
  const std::string header = ByteHoverText(Bytes(fields), 3);
  EXPECT_NE(header.find("not kept"), std::string::npos) << header;
}

// Each --raw line's value is the CSV table's text of that value, under the separator asked for.
TEST(FrameBytes, RawLinesCarryTheCsvTexts) {
  RecordStore store;
  testing_support::AppendValues(
      store, ValuesWith({{kBatteryVoltage, 7440}, {kMagneticDeltaY, -617}, {28, 190.65 - 0.2922}}));
  for (const char* point : {".", ","}) {
    const std::string text = RawRecordText(store, 1, point);
    EXPECT_EQ(text.rfind("record 1 of 1: ", 0), 0u) << text;
    EXPECT_NE(text.find("\n    41  10 1D                               battery voltage     7440" +
                        std::string(point) + "00\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n    85  97 FD FF FF 00 00 00 00  bytes 1-4  magnetic delta Y    -617" +
                        std::string(point) + "00\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("antenna 0 temp      " + FormatFixed2(store.Value(1, 28), point) + "\n"),
              std::string::npos)
        << text;
  }
}

}  // namespace
}  // namespace veskar1
