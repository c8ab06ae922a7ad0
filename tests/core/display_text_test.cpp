// Display texts: names of coded values, hexadecimal, flags, two-decimal readings, plain numbers,
// the uptime text and the chart's row labels.
#include "decoder/display_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "decoder/payload_decoder.h"
#include "decoder/timestamp_text.h"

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

// The two-decimal text worked out by hand from "%.15g": the digits written out in plain
// decimal, then rounded half away from zero at the third decimal.
std::string HandRoundedFixed2(double value, const std::string& point) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", value);
  std::string g = buf;
  const bool negative = g[0] == '-';
  if (negative) g.erase(0, 1);
  int exponent = 0;
  if (const auto e = g.find('e'); e != std::string::npos) {
    exponent = std::stoi(g.substr(e + 1));
    g.erase(e);
  }
  // The significant digits, `units` of them before the point.
  const auto dot = g.find('.');
  std::string digits = g;
  int units = static_cast<int>(dot == std::string::npos ? g.size() : dot) + exponent;
  if (dot != std::string::npos) digits.erase(dot, 1);
  if (units < 1) {
    std::string zeros(static_cast<std::size_t>(1 - units), '0');
    digits = zeros.append(digits);
    units = 1;
  }
  const auto cut = static_cast<std::size_t>(units) + 2;  // after the hundredths
  if (digits.size() < cut + 1) digits.resize(cut + 1, '0');
  std::string kept = digits.substr(0, cut);
  if (digits[cut] >= '5') {
    const auto last_not_nine = kept.find_last_not_of('9');
    if (last_not_nine == std::string::npos) {
      kept.assign(kept.size() + 1, '0');
      kept[0] = '1';
    } else {
      ++kept[last_not_nine];
      std::fill(kept.begin() + static_cast<std::ptrdiff_t>(last_not_nine) + 1, kept.end(), '0');
    }
  }
  const bool zero = kept.find_first_not_of('0') == std::string::npos;
  std::string text = negative && !zero ? "-" : "";
  text.append(kept, 0, kept.size() - 2).append(point).append(kept, kept.size() - 2);
  return text;
}

// Both two-decimal paths against the hand-rounded text; the fast one only where it answers.
void ExpectFixed2(double value, const std::string& point, const std::string& context) {
  const std::string expected = HandRoundedFixed2(value, point);
  ASSERT_EQ(FormatFixed2(value, point), expected) << context;
  char buf[kFixed2FastMax];
  if (const char* end = WriteFixed2Fast(buf, value, point)) {
    ASSERT_EQ(std::string(static_cast<const char*>(buf), end), expected)
        << context << " (fast path)";
  }
}

// The stored value of `index` when its field holds `reading`, as the decoder computes it.
double DecodedValue(int index, int reading) {
  std::vector<std::uint8_t> frame(kTelemetryFrameLength);
  const LayoutField& f = kLayout[static_cast<std::size_t>(index)];
  frame[static_cast<std::size_t>(f.position - 1)] = static_cast<std::uint8_t>(reading & 0xFF);
  frame[static_cast<std::size_t>(f.position)] = static_cast<std::uint8_t>(reading >> 8);
  Values values{};
  DecodePayload(frame, values);
  return values[static_cast<std::size_t>(index)];
}

// The 15-digit decimal rounds half away from zero, where the binary value would round the
// other way: 5.135 is held as 5.13499999999999978...
TEST(FormatFixed2, RoundsTheFifteenDigitDecimalHalfAwayFromZero) {
  struct Case {
    const char* name;
    double value;
    const char* point;
    const char* text;
  };
  const Case cases[] = {
      {"value 42 reading 75 (29.625)", DecodedValue(42, 75), ".", "29.63"},
      {"value 42 reading 75, comma", DecodedValue(42, 75), ",", "29,63"},
      {"value 41 reading 13 (5.135)", DecodedValue(41, 13), ".", "5.14"},
      {"value 41 reading 13, comma", DecodedValue(41, 13), ",", "5,14"},
      {"value 28 reading 25 (183.345)", DecodedValue(28, 25), ".", "183.35"},
      {"value 28 reading 25, comma", DecodedValue(28, 25), ",", "183,35"},
      {"negative tie", -0.125, ".", "-0.13"},
      {"negative tie, comma", -0.125, ",", "-0,13"},
      {"positive tie", 0.125, ".", "0.13"},
      {"2.675 held below the tie", 2.675, ".", "2.68"},
      {"1.005 held below the tie", 1.005, ".", "1.01"},
      {"tie carrying into the units", 9.995, ".", "10.00"},
      {"tie carrying into a new digit", -99.995, ",", "-100,00"},
      {"smallest tie", 0.005, ".", "0.01"},
      {"tiny negative", -0.001, ".", "0.00"},
      {"negative below the tie", -0.004, ".", "0.00"},
      {"negative zero", -0.0, ".", "0.00"},
      {"15 digits below the tie", 0.00499999999999999, ".", "0.00"},
      {"16 digits below the tie", 0.004999999999999999, ".", "0.01"},
      {"large, beyond 15 digits", 1234567890123456789.0, ".", "1234567890123460000.00"},
      {"two-byte separator", 2.5, "\xd9\xab",
       "2\xd9\xab"
       "50"},
      {"separator past the fast path", 1.125, "<point>", "1<point>13"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixed2(c.value, c.point), c.text) << c.name;
    EXPECT_EQ(HandRoundedFixed2(c.value, c.point), c.text) << c.name << " (hand rounding)";
  }
}

// Every 16-bit reading of every value shown with two decimals, scaled by the decoder's own
// layout rows.
TEST(FormatFixed2, EveryReadingOfTheTwoDecimalValues) {
  const int kTwoDecimalValues[] = {28, 29, 30, 31, 41, 42, 45, 46, 50, 51};
  for (int index : kTwoDecimalValues) {
    // All of them read unsigned 16-bit fields; a signed reader would need its own range here.
    ASSERT_EQ(kLayout[static_cast<std::size_t>(index)].reader, Reader::kU16) << index;
  }
  std::vector<std::uint8_t> frame(kTelemetryFrameLength);
  Values values{};
  for (int reading = 0; reading <= 0xFFFF; ++reading) {
    for (int index : kTwoDecimalValues) {
      const auto at = static_cast<std::size_t>(kLayout[static_cast<std::size_t>(index)].position);
      frame[at - 1] = static_cast<std::uint8_t>(reading & 0xFF);
      frame[at] = static_cast<std::uint8_t>(reading >> 8);
    }
    DecodePayload(frame, values);
    for (int index : kTwoDecimalValues) {
      const double value = values[static_cast<std::size_t>(index)];
      const std::string context =
          "value " + std::to_string(index) + " reading " + std::to_string(reading);
      for (const std::string point : {".", ","}) {
        ASSERT_NO_FATAL_FAILURE(ExpectFixed2(value, point, context));
        ASSERT_EQ(DisplayText(index, value, point), FormatFixed2(value, point)) << context;
      }
    }
  }
}

// Values around ties, a few units in the last place to either side (where the fast path must
// hand over), eighths (exact binary ties) and values far outside the fast range.
TEST(FormatFixed2, AgreesWithHandRoundingAroundTies) {
  std::vector<double> values = {
      1e15,   -3e17, 1e300, -1e300, 5e-324,           123456789012.345,
      -1e-20, 0.5,   1e13,  -1e14,  99999999999999.5, std::numeric_limits<double>::max()};
  std::mt19937_64 random(3);
  for (int i = 0; i < 5000; ++i) {
    const double scale = std::pow(10.0, static_cast<double>(random() % 12));  // up to 1e11
    double tie = (static_cast<double>(random() % 100000) + 0.5) / 100 * scale;
    tie = std::round(tie * 100) / 100 + 0.005;  // a two-decimal number and a half
    if (random() % 2) tie = -tie;
    double below = tie, above = tie;
    for (int step = 0; step < 48; ++step) {
      values.push_back(below = std::nextafter(below, 0.0));
      values.push_back(above = std::nextafter(above, 2 * above));
    }
    values.push_back(tie);
  }
  for (int i = 0; i < 200000; ++i) {
    values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 2000001) - 1000000) /
                     8);
  }
  for (double v : values) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.17g", v);
    ASSERT_NO_FATAL_FAILURE(ExpectFixed2(v, ".", shown));
  }
}

// The fast path answers plain readings and sure ties itself, and leaves what it cannot know.
TEST(WriteFixed2Fast, AnswersWhatItCanAndLeavesTheRest) {
  struct Case {
    double value;
    const char* point;
    const char* text;  // nullptr: left to the exact path
  };
  const Case cases[] = {
      {39.5, ".", "39.50"},
      {-101.55, ",", "-101,55"},
      {29.625, ".", "29.63"},  // exactly a tie in binary too
      {4294967295.0, ".", "4294967295.00"},
      {-0.004, ".", "0.00"},
      {1e15, ".", nullptr},
      {std::numeric_limits<double>::quiet_NaN(), ".", nullptr},
      {std::numeric_limits<double>::infinity(), ".", nullptr},
      {1.5, "123456789", nullptr},  // a separator longer than kMaxDecimalPointSize
  };
  for (const Case& c : cases) {
    char buf[kFixed2FastMax];
    const char* end = WriteFixed2Fast(buf, c.value, c.point);
    if (c.text == nullptr) {
      EXPECT_EQ(end, nullptr) << c.value;
    } else {
      ASSERT_NE(end, nullptr) << c.value;
      EXPECT_EQ(std::string(static_cast<const char*>(buf), end), c.text) << c.value;
    }
  }
  EXPECT_EQ(FormatFixed2(std::numeric_limits<double>::infinity(), "."), "inf");
  EXPECT_EQ(FormatFixed2(-std::numeric_limits<double>::infinity(), ","), "-inf");
  EXPECT_EQ(FormatFixed2(1.5, "123456789"),
            "1123456789"
            "50");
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

// The one rule that cuts the clock out of a timestamp text, over every form a log holds and the
// texts the two rules it replaced read differently: counting back from "UTC" took "4:03:" out of
// the receiver's four-digit fraction, and a clock out of any 13 characters before "UTC".
struct ClockCase {
  const char* name;
  const char* timestamp;
  const char* clock;  // "": none
};

const ClockCase kClockCases[] = {
    {"text_frame_tab", "\t2013-12-01 09:41:00.000 UTC", "09:41:00"},
    {"binary_frame", "2013-12-01 11:19:30.250 UTC", "11:19:30"},
    {"receiver_four_digit_fraction", "2024-03-05 14:03:12.0000 UTC", "14:03:12"},
    {"seconds_only", "2024-03-05 14:03:12 UTC", "14:03:12"},
    {"no_zone", "2024-03-05 14:03:12", "14:03:12"},
    {"text_after", " 2013-12-01 23:59:59.999 UTC, 73", "23:59:59"},
    {"t_separator", "2024-03-05T14:03:12Z", "14:03:12"},
    {"blanks_and_tabs", " \t 2024-03-05 00:00:00 UTC", "00:00:00"},
    {"empty", "", ""},
    {"only_blanks", " \t ", ""},
    {"no_date", "09:41:00 UTC", ""},
    {"any_13_before_utc", "1234567890123UTC", ""},
    {"too_short", "2024-03-05 14:03", ""},
    {"not_digits", "2024-03-05 14:0x:12", ""},
    {"byte_above_127_in_clock", "2013-12-01 1\xc3\xa9:15:30.123 UTC", ""},
    {"text_before_date", "\xc3\xa9\xc3\xa9 2013-12-01 10:15:30.123 UTC", ""},
    {"slashes", "2024/03/05 14:03:12", ""},
    {"carriage_return_is_not_a_blank", "\r2024-03-05 14:03:12", ""},
};

class TimestampClockTest : public testing::TestWithParam<ClockCase> {};

TEST_P(TimestampClockTest, IsTheTimeOfDayOrNothing) {
  const ClockCase& c = GetParam();
  EXPECT_EQ(TimestampClock(c.timestamp), c.clock);
  // The chart's row label is the clock's hours and minutes, else the record number.
  const std::string clock = c.clock;
  EXPECT_EQ(ChartRowLabel(c.timestamp, 42), clock.empty() ? "42" : clock.substr(0, 5));
}

INSTANTIATE_TEST_SUITE_P(Cases, TimestampClockTest, testing::ValuesIn(kClockCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar1
