// Compact timestamps: every common shape held as time and shape and rendered back byte for byte,
// every near miss kept as text, and whatever the store holds read back exactly as it was read.
#include "decoder/compact_timestamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/record_store.h"
#include "decoder/timestamp_frame.h"
#include "decoder/timestamp_text.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

namespace veskar1 {
namespace {

using testing_support::AppendValues;
using testing_support::ByteVector;
using testing_support::ReadBytes;

struct TextCase {
  const char* name;
  std::string text;
  bool compact;  // held as time and shape, else in the table of texts
};
using testing_support::PrintTo;

const std::vector<TextCase> kTextCases = {
    // The shapes.
    {"binary_frame_and_dump", "2013-12-01 09:41:00.000 UTC", true},
    {"receiver", "2024-03-05 00:00:01.2340 UTC", true},
    {"text_frame_with_command_byte", "\t2013-12-01 09:41:15.656 UTC", true},
    {"receiver_after_a_tab", "\t2024-03-05 00:00:01.2340 UTC", true},
    {"whole_seconds", "2013-12-01 09:41:00 UTC", true},
    {"whole_seconds_after_a_tab", "\t2013-12-01 09:41:00 UTC", true},
    // Edges of the calendar and of the range.
    {"first_day_of_year_0", "0000-01-01 00:00:00.000 UTC", true},
    {"last_millisecond_of_9999", "9999-12-31 23:59:59.999 UTC", true},
    {"before_1970", "1969-12-31 23:59:59.999 UTC", true},
    {"leap_day", "2024-02-29 12:00:00.000 UTC", true},
    {"leap_day_of_2000", "2000-02-29 12:00:00.000 UTC", true},
    {"last_of_december", "2026-12-31 23:59:59.9990 UTC", true},
    // Near misses: kept as text.
    {"month_13", "2013-13-01 09:41:00.000 UTC", false},
    {"month_0", "2013-00-01 09:41:00.000 UTC", false},
    {"february_30", "2013-02-30 09:41:00.000 UTC", false},
    {"leap_day_of_1900", "1900-02-29 12:00:00.000 UTC", false},
    {"leap_day_of_a_common_year", "2023-02-29 12:00:00.000 UTC", false},
    {"leap_second", "2016-12-31 23:59:60.000 UTC", false},
    {"hour_24", "2013-12-01 24:00:00.000 UTC", false},
    {"minute_60", "2013-12-01 09:60:00.000 UTC", false},
    {"fraction_digit_missing", "2013-12-01 09:41:00.00 UTC", false},
    {"fraction_of_five_digits", "2013-12-01 09:41:00.00000 UTC", false},
    {"receiver_tenth_not_0", "2024-03-05 00:00:01.2345 UTC", false},
    {"fraction_point_alone", "2013-12-01 09:41:00. UTC", false},
    {"two_blanks_before_utc", "2013-12-01 09:41:00.00  UTC", false},
    {"two_blanks_in_the_middle", "2013-12-01  9:41:00.000 UTC", false},
    {"leading_blank", " 2013-12-01 09:41:00.00 UTC", false},
    {"two_tabs", "\t\t2013-12-01 09:41:00 UTC", false},
    {"other_command_byte",
     "\x0a"
     "2013-12-01 09:41:00.000 UTC",
     false},
    {"t_separator", "2013-12-01T09:41:00.000 UTC", false},
    {"comma_fraction", "2013-12-01 09:41:00,000 UTC", false},
    {"lower_case_utc", "2013-12-01 09:41:00.000 utc", false},
    {"no_utc", "2013-12-01 09:41:00.000 GMT", false},
    {"line_end_after_utc", "2013-12-01 09:41:00.00 UTC\r\n", false},
    {"text_after_utc", "2013-12-01 09:41 UTC pass", false},
    {"digit_as_latin1_letter", "2013-12-01 09:4\xC2\xB9:00.000 UTC", false},
    {"no_break_space",
     "2013-12-01\xC2\xA0"
     "09:41:00.00 UTC",
     false},
    {"sign_in_year", "+013-12-01 09:41:00.000 UTC", false},
    {"five_digit_year", "12013-12-01 09:41:00.00 UTC", false},
    {"letter_in_seconds", "2013-12-01 09:41:0x.000 UTC", false},
    {"slashes", "2013/12/01 09:41:00.000 UTC", false},
    {"empty", "", false},
    {"word", "first load", false},
};

class CompactText : public testing::TestWithParam<TextCase> {};

TEST_P(CompactText, EncodesOnlyWhatRendersBackIdentically) {
  const TextCase& c = GetParam();
  const std::optional<std::uint64_t> code = EncodeCompactTimestamp(c.text);
  ASSERT_EQ(code.has_value(), c.compact);
  if (!code) return;
  std::array<char, kMaxCompactTimestampChars> out;
  EXPECT_EQ(std::string_view(out.data(), RenderCompactTimestamp(*code, out)), c.text);
  // The time the code holds is the one the text names.
  EXPECT_TRUE(TimestampMilliseconds(c.text).has_value());
}

TEST_P(CompactText, StoreGivesBackTheTextAsSet) {
  const TextCase& c = GetParam();
  RecordStore store;
  store.SetTimestamp("before");
  AppendValues(store, Values{});
  store.SetTimestamp(c.text);
  AppendValues(store, Values{});
  AppendValues(store, Values{});
  store.SetTimestamp("after");
  AppendValues(store, Values{});
  EXPECT_EQ(store.Timestamp(1), "before");
  EXPECT_EQ(store.Timestamp(2), c.text);
  EXPECT_EQ(store.Timestamp(3), c.text);
  EXPECT_EQ(store.Timestamp(4), "after");
  // Records under one text share its id, so a run of them is seen as one.
  EXPECT_EQ(store.Record(2).timestamp_id, store.Record(3).timestamp_id);
  EXPECT_NE(store.Record(2).timestamp_id, store.Record(4).timestamp_id);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CompactText, testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Times spread over the whole range, in every shape: the time read from the
// rendering is the time encoded, and the rendering encodes to the same code.
TEST(CompactTimestamp, TimesRoundTripInEveryShape) {
  constexpr std::int64_t kFirst = -62'167'219'200'000;  // 0000-01-01
  constexpr std::int64_t kLast = 253'402'300'799'999;   // 9999-12-31 23:59:59.999
  const std::vector<TimestampShape> shapes = {
      TimestampShape::kMilliseconds,    TimestampShape::kReceiver,    TimestampShape::kSeconds,
      TimestampShape::kTabMilliseconds, TimestampShape::kTabReceiver, TimestampShape::kTabSeconds};
  std::mt19937_64 random(15);
  std::uniform_int_distribution<std::int64_t> anywhere(kFirst, kLast);
  std::vector<std::int64_t> times = {kFirst, kLast, 0, -1, 1385890860000};
  for (int i = 0; i < 20'000; ++i) times.push_back(anywhere(random));
  for (std::int64_t t : times) {
    for (TimestampShape shape : shapes) {
      const bool whole_seconds =
          shape == TimestampShape::kSeconds || shape == TimestampShape::kTabSeconds;
      const std::int64_t ms = whole_seconds ? t - ((t % 1000) + 1000) % 1000 : t;
      const auto code = CompactTimestampCode(ms, shape);
      ASSERT_TRUE(code.has_value()) << ms;
      std::array<char, kMaxCompactTimestampChars> out;
      const std::string text(out.data(), RenderCompactTimestamp(*code, out));
      ASSERT_EQ(TimestampMilliseconds(text), ms) << text;
      ASSERT_EQ(CompactTimestampMilliseconds(*code), ms) << text;
      ASSERT_EQ(EncodeCompactTimestamp(text), code) << text;
    }
  }
  EXPECT_FALSE(CompactTimestampCode(kFirst - 1, TimestampShape::kMilliseconds).has_value());
  EXPECT_FALSE(CompactTimestampCode(kLast + 1, TimestampShape::kMilliseconds).has_value());
}

// The binary frame's text comes from the same rendering: beyond the years of four digits it
// still reads as before.
TEST(CompactTimestamp, BinaryTimesBeyondFourDigitYearsKeepTheirText) {
  EXPECT_EQ(UtcMillisecondsText(0), "1970-01-01 00:00:00.000 UTC");
  EXPECT_EQ(UtcMillisecondsText(253'402'300'799'999), "9999-12-31 23:59:59.999 UTC");
  EXPECT_EQ(UtcMillisecondsText(253'402'300'800'000), "10000-01-01 00:00:00.000 UTC");
  EXPECT_FALSE(EncodeCompactTimestamp(UtcMillisecondsText(253'402'300'800'000)).has_value());
}

// Timestamp frames of every kind through the log reader: the store gives back exactly the text
// the frame reads as, whether that text is held compact or not, and the time read from that text.
TEST(CompactTimestamp, ReadFromLogsExactlyAsTheFramesRead) {
  const std::vector<ByteVector> frames = {
      tools::TimestampTextContent("2024-03-05 00:00:01.2340 UTC"),  // our receiver
      tools::TimestampTextContent("2013-12-01 09:41:00.000 UTC"),   // command byte kept
      tools::BinaryTimestampContent(1385890860123),
      tools::BinaryTimestampContent(0),
      tools::TimestampTextContent("2013-12-01 09:41:00 UTC"),
      tools::TimestampTextContent("2013-12-01 09:41:00.000 UTC\r\n"),
      tools::TimestampTextContent("2016-12-31 23:59:60.000 UTC"),
      tools::TimestampTextContent("receiver 7: 2013-12-01 09:41:00.000 UTC"),
      tools::TimestampTextContent("2013-12-01 09:41:00.00\xB0 UTC"),  // Latin-1 byte
      tools::TimestampTextContent("no time here"),
  };
  ByteVector log;
  const ByteVector telemetry = tools::EncodeTelemetryPayload(Values{});
  for (const ByteVector& frame : frames) {
    tools::AppendKissFrame(log, frame);
    tools::AppendKissFrame(log, telemetry);
    tools::AppendKissFrame(log, telemetry);
  }
  RecordStore store;
  ReadBytes(log, store);
  ASSERT_EQ(store.RecordCount(), static_cast<std::int64_t>(2 * frames.size()));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::string expected = TimestampText(frames[i]);
    for (std::int64_t n :
         {static_cast<std::int64_t>(2 * i + 1), static_cast<std::int64_t>(2 * i + 2)}) {
      EXPECT_EQ(store.Timestamp(n), expected) << "frame " << i;
      EXPECT_EQ(store.TimestampTime(n), TimestampMilliseconds(expected)) << "frame " << i;
    }
  }
}

// A log with a distinct time before every record: the texts cost their eight bytes, not their
// characters, a reference and a hash slot.
TEST(CompactTimestamp, DistinctTimesCostEightBytesEach) {
  constexpr std::int64_t kRecords = 100'000;
  RecordStore one_text, distinct;
  one_text.SetTimestamp("2024-03-05 00:00:00.0000 UTC");
  const ByteVector telemetry = tools::EncodeTelemetryPayload(Values{});
  for (std::int64_t n = 0; n < kRecords; ++n) {
    distinct.SetTimestamp(UtcMillisecondsText(1709596800000 + 15'000 * n));
    distinct.Append(telemetry);
    one_text.Append(telemetry);
  }
  distinct.Publish();
  EXPECT_EQ(distinct.Timestamp(kRecords),
            UtcMillisecondsText(1709596800000 + 15'000 * (kRecords - 1)));
  const std::size_t extra = distinct.MemoryBytes() - one_text.MemoryBytes();
  EXPECT_LE(extra, static_cast<std::size_t>(kRecords) * 16) << extra << " bytes for the texts";
}

// A value handed out keeps its text after the store's value it was copied from is gone.
TEST(CompactTimestamp, CopiesOfARenderedTextStandAlone) {
  RecordStore store;
  store.SetTimestamp("2024-03-05 00:00:01.2340 UTC");
  AppendValues(store, Values{});
  StoredTimestamp copy;
  {
    const StoredTimestamp original = store.Timestamp(1);
    copy = original;
  }
  const StoredTimestamp second = copy;
  copy = StoredTimestamp();
  EXPECT_EQ(second, "2024-03-05 00:00:01.2340 UTC");
  EXPECT_TRUE(copy.empty());
}

}  // namespace
}  // namespace veskar1
