// Display texts: names of coded values, hexadecimal, flags, two-decimal readings, plain numbers,
// the uptime text and the chart's row labels.
#include "decoder/display_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace veskar1 {
namespace {

struct DisplayCase {
  int index;
  double value;
  const char* point;
  const char* text;
};

void PrintTo(const DisplayCase& c, std::ostream* os) {
  *os << "value " << c.index << " = " << c.value << " (" << c.point << ")";
}

const DisplayCase kDisplayCases[] = {
    {0, 1, ".", "idle"},
    {0, 4, ".", "nominal"},
    {0, 5, ".", "detumbling"},
    {0, 7, ".", "7"},  // a code without a name shows its number
    {0, 0, ".", "0"},
    {4, 171, ".", "&hAB"},
    {4, 0, ".", "&h0"},
    {4, 255, ".", "&hFF"},
    {10, 0, ".", "False"},
    {10, 1, ".", "True"},
    {11, 80, ".", "True"},
    {14, 0, ".", "HW default"},
    {14, 1, ".", "max power"},
    {14, 2, ".", "SW settable"},
    {14, 3, ".", "3"},
    {28, -101.55, ".", "-101.55"},
    {28, -101.55, ",", "-101,55"},
    {28, 190.65, ".", "190.65"},
    {31, 322.07, ".", "322.07"},
    {41, 39.5, ".", "39.50"},
    {41, 39.5, ",", "39,50"},
    {42, 0, ".", "0.00"},
    {45, 12.3456, ".", "12.35"},
    {46, 2.994, ".", "2.99"},
    {50, 2.996, ".", "3.00"},
    {51, -0.996, ".", "-1.00"},
    {51, -200.55, ",", "-200,55"},
    {29, 1234567.891, ".", "1234567.89"},
    {32, 0, ".", "empty"},
    {32, 1, ".", "running"},
    {32, 2, ".", "paused"},
    {32, 3, ".", "finished"},
    {32, 4, ".", "err loading"},
    {32, 5, ".", "err invalid time"},
    {32, 6, ".", "err start time"},
    {32, 7, ".", "err running"},
    {32, 8, ".", "8"},
    {35, 0, ".", "off"},
    {35, 1, ".", "determination"},
    {35, 2, ".", "detumbling"},
    {35, 3, ".", "3"},
    {36, 0, ".", "AUX board"},
    {36, 1, ".", "OBC"},
    {36, 2, ".", "2"},
    {16, 7400, ".", "7400"},
    {3, 4294967295.0, ".", "4294967295"},
    {37, -23456, ",", "-23456"},
    {43, 0, ".", "0"},
};

class DisplayTextTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTextTest, Shows) {
  const DisplayCase& c = GetParam();
  EXPECT_EQ(DisplayText(c.index, c.value, c.point), c.text);
}

INSTANTIATE_TEST_SUITE_P(RecordView, DisplayTextTest, testing::ValuesIn(kDisplayCases),
                         [](const auto& info) {
                           return std::string("Value") + std::to_string(info.param.index) +
                                  "_Case" + std::to_string(info.index);
                         });

TEST(FormatFixed2, RoundsAndKeepsTwoDecimals) {
  const std::pair<double, const char*> cases[] = {
      {0, "0.00"},
      {1, "1.00"},
      {-1, "-1.00"},
      {0.004, "0.00"},
      {0.006, "0.01"},
      {99.999, "100.00"},
      {-101.55, "-101.55"},
      {1e9, "1000000000.00"},
      {4294967295.0, "4294967295.00"},
      {-2147483648.0, "-2147483648.00"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatFixed2(value, "."), text) << value;
}

// The integer fast path must give exactly the text of correctly rounded decimal conversion,
// including values next to a rounding tie and those it leaves to the slow path.
TEST(FormatFixed2, AgreesWithExactDecimalRounding) {
  auto exact = [](double v) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string text(buf, r.ptr);
    return text == "-0.00" ? std::string("0.00") : text;
  };
  std::vector<double> values = {
      0.125, 0.375, -0.125, 2.675, 1.005, 1e15, -3e17, 1e300, 0.0049999999999999999, -0.001};
  std::mt19937_64 random(3);
  for (int i = 0; i < 200000; ++i) {
    values.push_back(static_cast<double>(random() % 65536) * -0.2922 + 190.65);
    values.push_back(static_cast<double>(random() % 65536) * 0.444193548);
    values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) /
                     8);
  }
  for (double v : values) ASSERT_EQ(FormatFixed2(v, "."), exact(v)) << v;
  EXPECT_EQ(FormatFixed2(2.5, "\xd9\xab"),
            "2\xd9\xab"
            "50");  // a two-byte separator
  EXPECT_EQ(FormatFixed2(std::numeric_limits<double>::infinity(), "."), "inf");
}

TEST(FormatPlainNumber, UsesUpToFifteenDigits) {
  EXPECT_EQ(FormatPlainNumber(28.171, "."), "28.171");
  EXPECT_EQ(FormatPlainNumber(-0.365, ","), "-0,365");
  EXPECT_EQ(FormatPlainNumber(36.74542918513813, "."), "36.7454291851381");
  EXPECT_EQ(FormatPlainNumber(13, "."), "13");
  EXPECT_EQ(FormatPlainNumber(-2147483.648, "."), "-2147483.648");
}

TEST(LocaleDecimalPoint, IsThePointUnderTheCLocale) {
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(LocaleDecimalPoint(), ".");
  EXPECT_EQ(DisplayText(41, 39.5), "39.50");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FormatUptime, DaysAndTime) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0d 00:00:00"},
      {59, "0d 00:00:59"},
      {60, "0d 00:01:00"},
      {3599, "0d 00:59:59"},
      {3600, "0d 01:00:00"},
      {86399, "0d 23:59:59"},
      {86400, "1d 00:00:00"},
      {90061, "1d 01:01:01"},
      {2147483647, "24855d 03:14:07"},
      {2147483648, "24855d 03:14:08"},  // past a signed 32-bit count
      {4294967295, "49710d 06:28:15"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatUptime(seconds), text) << seconds;
}

TEST(FormatUptime, StoredValuesRoundToWholeSeconds) {
  EXPECT_EQ(FormatUptime(59.6), "0d 00:01:00");
  EXPECT_EQ(FormatUptime(59.4), "0d 00:00:59");
  EXPECT_EQ(FormatUptime(4294967295.0), "49710d 06:28:15");
}

TEST(ChartRowLabel, HoursAndMinutesOrTheRecordNumber) {
  struct Case {
    const char* timestamp;
    std::int64_t n;
    const char* label;
  };
  const Case cases[] = {
      {"\t2013-12-01 09:41:00.000 UTC", 5, "09:41"},  // text timestamp frame
      {"2013-12-01 11:19:30.250 UTC", 6, "11:19"},    // binary timestamp frame
      {" 2013-12-01 23:59:59.999 UTC, 73", 7, "23:59"},
      {"", 12, "12"},
      {"no time", 13, "13"},
      {"09:41:00 UTC", 14, "14"},         // fewer than 13 characters before "UTC"
      {"1234567890123UTC", 15, "12345"},  // exactly 13
      {"", 10001, "10001"},
      // Received bytes above 127 are stored as two-byte UTF-8 characters, and count as one.
      {"\xc3\xa9\xc3\xa9 2013-12-01 10:15:30.123 UTC", 16, "10:15"},
      {"2013-12-01 1\xc3\xa9:15:30.123 UTC", 17, "1\xc3\xa9:15"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9UTC", 18, "18"},  // 7 characters
  };
  for (const Case& c : cases) EXPECT_EQ(ChartRowLabel(c.timestamp, c.n), c.label) << c.timestamp;
}

}  // namespace
}  // namespace veskar1
