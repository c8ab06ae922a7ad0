// Record times: dates and times read from timestamp texts and typed texts, the run index of a
// store as it grows, and "Go to" a record number or a time.
#include "views/record_time.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "decoder/timestamp_frame.h"
#include "test_support.h"
#include "views/record_navigation.h"

namespace veskar1 {
namespace {

using testing_support::AppendValues;
using testing_support::ValuesWith;

constexpr std::int64_t k0941 = 1385890860000;  // 2013-12-01 09:41:00 UTC
// Milliseconds in a minute, so that offsets such as k0941 + 2 * kMinute read as 09:43 on the same
// day.
constexpr std::int64_t kMinute = 60'000;
// A row whose expected value is kNone passes only when the reader returns an empty optional; any
// time at all fails the EXPECT_EQ.
constexpr std::optional<std::int64_t> kNone = std::nullopt;

// One row of a parameterised table: name becomes the test name through kRowName, text is the input
// and ms is the expected millisecond count or kNone.
struct TimeCase {
  const char* name;
  const char* text;
  std::optional<std::int64_t> ms;
};
using testing_support::PrintTo;

// Test names from the rows' names, anything but letters and digits made "_".
const auto kRowName = [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    // The cast to unsigned char keeps std::isalnum defined for bytes above 127, which a plain char
    // would pass as negative values.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
};

// Fractions count as decimals, not as a count of milliseconds: ".5" gives 500 ms, and ".123999" is
// cut to 123, not rounded up. Times before the epoch give negative counts, and second 60 is read
// as the start of the next minute.
const TimeCase kTimestampCases[] = {
    {"text frame", "\t2013-12-01 09:41:00.000 UTC", k0941},
    {"binary frame", "2013-12-01 09:41:00.123 UTC", k0941 + 123},
    {"no fraction", "2013-12-01 09:41:00 UTC", k0941},
    {"no blank before UTC", "2013-12-01 09:41:00.250UTC", k0941 + 250},
    {"one fraction digit", "2013-12-01 09:41:00.5 UTC", k0941 + 500},
    {"fraction beyond ms dropped", "2013-12-01 09:41:00.123999 UTC", k0941 + 123},
    {"T between date and time", "2013-12-01T09:41:00 UTC", k0941},
    {"text after UTC", "2013-12-01 09:41:00 UTC, station OZ9AAR", k0941},
    {"first UTC counts", "2013-12-01 09:41:00 UTC 2014-01-01 00:00:00 UTC", k0941},
    {"epoch", "1970-01-01 00:00:00.000 UTC", 0},
    {"before the epoch", "1969-12-31 23:59:59.999 UTC", -1},
    {"leap day", "2012-02-29 00:00:00 UTC", 1330473600000},
    {"leap day of a 400th year", "2000-02-29 12:00:00 UTC", 951825600000},
    {"leap second is the next minute", "2016-12-31 23:59:60 UTC", 1483228800000},
    {"no leap day in 2013", "2013-02-29 00:00:00 UTC", kNone},
    {"no leap day in 1900", "1900-02-29 00:00:00 UTC", kNone},
    {"30 February", "2013-02-30 09:41:00 UTC", kNone},
    {"31 April", "2013-04-31 09:41:00 UTC", kNone},
    {"month 13", "2013-13-01 09:41:00 UTC", kNone},
    {"month 0", "2013-00-01 09:41:00 UTC", kNone},
    {"day 0", "2013-12-00 09:41:00 UTC", kNone},
    {"hour 25", "2013-12-01 25:00:00 UTC", kNone},
    {"hour 24", "2013-12-01 24:00:00 UTC", kNone},
    {"minute 60", "2013-12-01 09:60:00 UTC", kNone},
    {"time only", "09:41:00 UTC", kNone},
    {"date only", "2013-12-01 UTC", kNone},
    {"no UTC", "2013-12-01 09:41:00.000", kNone},
    {"empty", "", kNone},
    {"garbage", "\x01\xff garbage UTC", kNone},
    {"year cut to three digits", "013-12-01 09:41:00.000 UTC", kNone},
    {"a digit before the year", "12013-12-01 09:41:00 UTC", kNone},
    {"dot without digits", "2013-12-01 09:41:00. UTC", kNone},
    {"slashes", "2013/12/01 09:41:00 UTC", kNone},
    {"single-digit hour", "2013-12-01 9:41:00 UTC", kNone},
    {"words between time and UTC", "2013-12-01 09:41:00 at UTC", kNone},
};

class TimestampTime : public testing::TestWithParam<TimeCase> {};

// The optionals are compared as a whole, so a missing value and a wrong value both fail here.
TEST_P(TimestampTime, Reads) { EXPECT_EQ(TimestampMilliseconds(GetParam().text), GetParam().ms); }

INSTANTIATE_TEST_SUITE_P(RecordTime, TimestampTime, testing::ValuesIn(kTimestampCases), kRowName);

// Every text a binary timestamp frame gives reads back as its count, across two centuries of
// dates: the day arithmetic agrees with the writer's in every month and leap year.
TEST(RecordTime, BinaryTextsReadBackAsTheirCount) {
  // The fixed seed makes the 100,000 draws the same on every run, so a failure repeats with the
  // same timestamp.
  std::mt19937_64 random(7);
  // The lower bound is 0 because UtcMillisecondsText takes an unsigned count, so negative times
  // cannot be drawn here.
  std::uniform_int_distribution<std::int64_t> ms(0, std::int64_t{4102444800000});  // to 2100
  for (int i = 0; i < 100'000; ++i) {
    const std::int64_t t = ms(random);
    // ASSERT stops at the first mismatch, and the streamed text shows which written timestamp read
    // back wrong.
    ASSERT_EQ(TimestampMilliseconds(UtcMillisecondsText(static_cast<std::uint64_t>(t))), t)
        << UtcMillisecondsText(static_cast<std::uint64_t>(t));
  }
}

// Typed texts are looser than timestamp texts: UTC may be left out, seconds may be dropped, and
// blanks around the text are allowed. "2013-12-01" alone gives k0941 minus 581 minutes (9 * 60 +
// 41), which is 00:00 of that day.
const TimeCase kTypedCases[] = {
    {"minutes", "2013-12-01 09:41", k0941},
    {"seconds", "2013-12-01 09:41:15", k0941 + 15'000},
    {"fraction", "2013-12-01 09:41:15.25", k0941 + 15'250},
    {"with UTC and blanks", "  2013-12-01 09:41:15 UTC ", k0941 + 15'000},
    {"UTC without blank", "2013-12-01 09:41UTC", k0941},
    {"T", "2013-12-01T09:41", k0941},
    {"date alone is midnight", "2013-12-01", k0941 - (9 * 60 + 41) * kMinute},
    {"hour alone", "2013-12-01 09", kNone},
    {"time alone", "09:41", kNone},
    {"invalid date", "2013-02-30 09:41", kNone},
    {"invalid hour", "2013-12-01 25:00", kNone},
    {"trailing words", "2013-12-01 09:41 tomorrow", kNone},
    {"empty", "", kNone},
};

class TypedTime : public testing::TestWithParam<TimeCase> {};

TEST_P(TypedTime, Reads) { EXPECT_EQ(TypedUtcMilliseconds(GetParam().text), GetParam().ms); }

INSTANTIATE_TEST_SUITE_P(RecordTime, TypedTime, testing::ValuesIn(kTypedCases), kRowName);

// Records under timestamp texts: each entry is a text and how many records follow it. Value 2
// of each record is its record number.
struct Under {
  std::string text;
  int records;
};

// Each part sets the timestamp once and then appends its records. RecordCount() + 1 is read before
// each append, which makes it the number the new record gets. A part with 0 records still changes
// the timestamp.
void AppendUnder(RecordStore& store, const std::vector<Under>& parts) {
  for (const Under& part : parts) {
    store.SetTimestamp(part.text);
    for (int i = 0; i < part.records; ++i) {
      AppendValues(store, ValuesWith({{2, static_cast<double>(store.RecordCount() + 1)}}));
    }
  }
}

// Builds the text as the store keeps it for a text timestamp frame. The cast to unsigned means
// that ms must not be negative; every caller in this file passes times after the epoch.
std::string Text(std::int64_t ms) {
  std::string text = "\t";  // the command byte a text timestamp keeps
  return text += UtcMillisecondsText(static_cast<std::uint64_t>(ms));
}

// Two files: the second starts earlier than the first ended, and a clock jump sets the first back.
// Records 1-2 have no timestamp; 3-5 at 09:41; 6-7 at 09:43; 8 at 08:00 (the clock set back);
// 9-10 at 09:45; 11 with an unreadable text; 12-13 at 09:42 (the second file).
std::vector<Under> TwoFiles() {
  // The part sizes 2, 3, 2, 1, 2, 1, 2 add up to the 13 records, and the record numbers in the
  // tests below follow from them.
  return {{"", 2},
          {Text(k0941), 3},
          {Text(k0941 + 2 * kMinute), 2},
          {Text(k0941 - 101 * kMinute), 1},
          {Text(k0941 + 4 * kMinute), 2},
          {"\tno time here UTC", 1},
          {Text(k0941 + kMinute), 2}};
}

TEST(RecordTimes, RunsOfRecordsUnderOneTimestamp) {
  RecordStore store;
  AppendUnder(store, TwoFiles());
  // The index is filled only by Update or GoTo; until then it holds nothing of the store.
  RecordTimes times(store);
  times.Update();
  ASSERT_EQ(times.Count(), 13);
  // A run starts at each change of text, including the empty and the unreadable texts. That makes
  // each first record one more than the sum of the part sizes before it.
  const std::vector<std::int64_t> firsts = {1, 3, 6, 8, 9, 11, 12};
  ASSERT_EQ(times.Runs().size(), firsts.size());
  for (std::size_t r = 0; r < firsts.size(); ++r) EXPECT_EQ(times.Runs()[r].first, firsts[r]);
  // Records 1-2 have no text and record 11 has one that cannot be read, which makes 3.
  EXPECT_EQ(times.UntimedCount(), 3);
  const std::optional<std::int64_t> expected[] = {kNone,
                                                  kNone,
                                                  k0941,
                                                  k0941,
                                                  k0941,
                                                  k0941 + 2 * kMinute,
                                                  k0941 + 2 * kMinute,
                                                  k0941 - 101 * kMinute,
                                                  k0941 + 4 * kMinute,
                                                  k0941 + 4 * kMinute,
                                                  kNone,
                                                  k0941 + kMinute,
                                                  k0941 + kMinute};
  for (std::int64_t n = 1; n <= 13; ++n) EXPECT_EQ(times.Time(n), expected[n - 1]) << n;
}

TEST(RecordTimes, GrowsWithTheStoreAndForgetsOnReset) {
  RecordStore store;
  RecordTimes times(store);
  times.Update();
  EXPECT_EQ(times.Count(), 0);
  // 0 is the answer for "no record", because record numbers start at 1.
  EXPECT_EQ(times.FirstAtOrAfter(0), 0);

  AppendUnder(store, {{Text(k0941), 2}});
  times.Update();
  // The run is not yet closed by the Update before it, so the record joins it and RunSize(0)
  // becomes 3, not 2 followed by 1.
  AppendUnder(store, {{Text(k0941), 1}});  // the same text again continues the run
  AppendUnder(store, {{"", 1}, {Text(k0941 + kMinute), 1}});
  times.Update();
  ASSERT_EQ(times.Count(), 5);
  ASSERT_EQ(times.Runs().size(), 3u);
  EXPECT_EQ(times.RunSize(0), 3);
  EXPECT_EQ(times.UntimedCount(), 1);
  EXPECT_EQ(times.Time(5), k0941 + kMinute);
  // Records 1-3 sit at k0941, which is before k0941 + 1, and record 4 has no time, so record 5 is
  // the first to reach it.
  EXPECT_EQ(times.FirstAtOrAfter(k0941 + 1), 5);

  store.Reset();
  times.Reset();
  AppendUnder(store, {{"", 1}});
  times.Update();
  EXPECT_EQ(times.Count(), 1);
  EXPECT_EQ(times.UntimedCount(), 1);
  // The only record has no time, so no time is reached and the answer is 0 again.
  EXPECT_EQ(times.FirstAtOrAfter(0), 0);
}

// A store emptied and filled again with fewer records, the index not told: it starts again (a new
// generation) instead of keeping runs of records that are gone.
TEST(RecordTimes, SeesAStoreEmptiedUntold) {
  RecordStore store;
  RecordTimes times(store);
  AppendUnder(store, {{Text(k0941), 2}, {Text(k0941 + kMinute), 1}});
  times.Update();
  // Kept to show that the index restarts below, rather than keeping runs from before the reset.
  const std::uint64_t generation = times.Generation();
  // Only the store is reset here, unlike the test above; Update must notice on its own that the
  // store now holds fewer records than it indexed.
  store.Reset();
  AppendUnder(store, {{Text(k0941 + 2 * kMinute), 1}});
  times.Update();
  EXPECT_NE(times.Generation(), generation);
  ASSERT_EQ(times.Count(), 1);
  ASSERT_EQ(times.Runs().size(), 1u);
  // The time comes from the new text, not from the 09:41 run that was indexed before the reset.
  EXPECT_EQ(times.Time(1), k0941 + 2 * kMinute);
}

// error is "" for a success; every failure row expects record 0 together with its message.
struct GoToCase {
  const char* name;
  const char* text;
  std::int64_t record;
  const char* error;
};

// Rows run against TwoFiles. A time goes to the first record in record order whose time is at or
// after it, and records without a time are never chosen. That is why 07:00 gives record 3, 09:44
// skips 08:00 (record 8) and gives 9, and a number too long to read is still reported as a record
// number.
const GoToCase kGoToCases[] = {
    {"record number", "4", 4, ""},
    {"record number with #", " #13 ", 13, ""},
    {"first record", "1", 1, ""},
    {"record 0", "0", 0, "No record 0 (records 1 to 13)"},
    {"past the last", "14", 0, "No record 14 (records 1 to 13)"},
    {"huge number", "99999999999999999999999", 0,
     "No record 99999999999999999999999 (records 1 to 13)"},
    {"exact time of a run", "2013-12-01 09:43", 6, ""},
    {"earliest time reaches the first timed record", "2013-12-01 07:00", 3, ""},
    // 09:42 is first reached by record 6 (09:43), before the second file's 09:42 (record 12).
    {"first at or after in record order", "2013-12-01 09:42 UTC", 6, ""},
    {"seconds between runs", "2013-12-01 09:41:01", 6, ""},
    {"only a later record reaches it", "2013-12-01 09:44", 9, ""},
    {"latest time", "2013-12-01 09:45:00", 9, ""},
    {"after every record", "2013-12-01 09:45:00.001", 0,
     "No record at or after 2013-12-01 09:45:00.001 UTC"},
    {"neither", "yesterday", 0,
     "\"yesterday\" is neither a record number nor a UTC time such as 2013-12-01 09:41"},
    {"empty", "", 0, "\"\" is neither a record number nor a UTC time such as 2013-12-01 09:41"},
};

class GoToTest : public testing::TestWithParam<GoToCase> {};

TEST_P(GoToTest, FindsTheRecord) {
  RecordStore store;
  AppendUnder(store, TwoFiles());
  RecordTimes times(store);
  // Update is never called: GoTo brings the index up to date on its own before looking.
  const GoToResult result = GoTo(GetParam().text, times);
  EXPECT_EQ(result.record, GetParam().record);
  EXPECT_EQ(result.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(RecordTime, GoToTest, testing::ValuesIn(kGoToCases), kRowName);

TEST(RecordTime, GoToTakesInRecordsAppendedSinceTheLastLook) {
  RecordStore store;
  RecordTimes times(store);
  AppendUnder(store, {{Text(k0941), 2}});
  // Both records are at 09:41, so none is at or after 09:42, and 0 is returned.
  EXPECT_EQ(GoTo("2013-12-01 09:42", times).record, 0);
  AppendUnder(store, {{Text(k0941 + 2 * kMinute), 1}});
  // The record appended since the previous GoTo, at 09:43, is taken in and reaches 09:42.
  EXPECT_EQ(GoTo("2013-12-01 09:42", times).record, 3);
  EXPECT_EQ(GoTo("3", times).record, 3);
}

}  // namespace
}  // namespace veskar1
