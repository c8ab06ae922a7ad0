// The small text helpers every reader and writer shares: hexadecimal and trimming.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/hex.h"
#include "decoder/text_trim.h"

namespace veskar1 {
namespace {

using ByteList = std::vector<std::uint8_t>;

// Every case a frame dump line, a fetched frame or a shared frame has met: either case read, an
// odd count or a stray character refused whole, and nothing left behind by a refusal.
struct HexReadCase {
  const char* name;
  const char* hex;
  bool ok;
  ByteList bytes;  // after the lead byte 0x7E already in the vector
};

const HexReadCase kHexReadCases[] = {
    {"empty_adds_nothing", "", true, {}},
    {"upper_case", "A0FF", true, {0xA0, 0xFF}},
    {"lower_case", "a0ff", true, {0xA0, 0xFF}},
    {"mixed_case_in_a_byte", "aF0b", true, {0xAF, 0x0B}},
    {"odd_count", "A0B", false, {}},
    {"low_digit_not_hex", "A0BG", false, {}},
    {"high_digit_not_hex", "A0GB", false, {}},
    {"blank_inside", "A0 B", false, {}},
    {"sign_before_digit", "-1", false, {}},
    {"letter_past_f", "0g", false, {}},
};

class HexRead : public testing::TestWithParam<HexReadCase> {};

TEST_P(HexRead, AppendsTheBytesOrNothing) {
  const HexReadCase& c = GetParam();
  ByteList out{0x7E};
  EXPECT_EQ(AppendHexBytes(c.hex, out), c.ok);
  ByteList want{0x7E};
  want.insert(want.end(), c.bytes.begin(), c.bytes.end());
  EXPECT_EQ(out, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, HexRead, testing::ValuesIn(kHexReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HexWrite, EveryByteIsTwoUpperCaseDigitsAndReadsBack) {
  ByteList all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
  std::string text = "|";
  AppendHex(all, text);
  ASSERT_EQ(text.size(), 1 + 2 * all.size());
  EXPECT_EQ(text.substr(0, 9), "|00010203");
  EXPECT_EQ(text.substr(text.size() - 4), "FEFF");
  EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
  ByteList back;
  ASSERT_TRUE(AppendHexBytes(std::string_view(text).substr(1), back));
  EXPECT_EQ(back, all);
}

// Each idea of blank on the texts that tell them apart: a tab kept by the settings file but not by
// the limits file, line ends trimmed only from typed lines, U+00A0 trimmed only whole, and texts
// of nothing but blanks.
struct TrimCase {
  const char* name;
  std::string_view text;
  std::string_view blanks;
  std::string_view both, front, back;  // Trimmed, TrimmedFront, TrimmedBack
};

const TrimCase kTrimCases[] = {
    {"caption_padding", "battery voltage  ", kCaptionPadding, "battery voltage",
     "battery voltage  ", "battery voltage"},
    {"settings_keep_tabs", " \tC:\\images\t ", " ", "\tC:\\images\t", "\tC:\\images\t ",
     " \tC:\\images\t"},
    {"layout_takes_tabs", " \tvalue; 1\t ", kLayoutBlanks, "value; 1", "value; 1\t ",
     " \tvalue; 1"},
    {"layout_keeps_line_ends", "\r 5\r\n", kLayoutBlanks, "\r 5\r\n", "\r 5\r\n", "\r 5\r\n"},
    {"line_takes_line_ends", "\r\n #12 \t\r\n", kLineBlanks, "#12", "#12 \t\r\n", "\r\n #12"},
    {"inner_blanks_stay", " a \t b ", kLineBlanks, "a \t b", "a \t b ", " a \t b"},
    {"all_blanks", " \t\r\n", kLineBlanks, "", "", ""},
    {"empty", "", kLineBlanks, "", "", ""},
    {"no_blanks_given", " a ", "", " a ", " a ", " a "},
    {"shown_timestamp_qt_white_space", "\t\v\f 2013-12-01 UTC\r\n", kShownTimestampBlanks,
     "2013-12-01 UTC", "2013-12-01 UTC\r\n", "\t\v\f 2013-12-01 UTC"},
    {"shown_timestamp_no_break_spaces", "\xC2\xA0\xC2\x85x\xC2\xA0", kShownTimestampBlanks, "x",
     "x\xC2\xA0", "\xC2\xA0\xC2\x85x"},
    // Another character sharing a byte with U+00A0 or U+0085 stays whole: Â (C3 82) before, a
    // lone continuation byte A0 after.
    {"shown_timestamp_cuts_no_character", "\xC3\x82\xA0", kShownTimestampBlanks, "\xC3\x82\xA0",
     "\xC3\x82\xA0", "\xC3\x82\xA0"},
    {"layout_ignores_no_break_space", "\xC2\xA0x", kLayoutBlanks, "\xC2\xA0x", "\xC2\xA0x",
     "\xC2\xA0x"},
};

class Trim : public testing::TestWithParam<TrimCase> {};

TEST_P(Trim, TakesTheBlanksGivenAndOnlyThem) {
  const TrimCase& c = GetParam();
  EXPECT_EQ(Trimmed(c.text, c.blanks), c.both);
  EXPECT_EQ(TrimmedFront(c.text, c.blanks), c.front);
  EXPECT_EQ(TrimmedBack(c.text, c.blanks), c.back);
}

INSTANTIATE_TEST_SUITE_P(Cases, Trim, testing::ValuesIn(kTrimCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar1
