// The small text helpers every reader and writer shares: hexadecimal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/hex.h"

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

}  // namespace
}  // namespace veskar1
