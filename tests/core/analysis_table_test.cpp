// The analysis table: its text byte for byte, numbers that read back to the same doubles, the
// ranges and value lists it can be cut to, RFC 4180 quoting, ISO 8601 times, and writing it
// under the same rules as the other exports.
#include "export/analysis_table.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "decoder/catalogue.h"
#include "test_support.h"

namespace veskar1 {
namespace {

using testing_support::AppendValues;
using testing_support::CrLfLines;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::ValuesWith;
using Range = TableOptions::Range;

constexpr std::int64_t k0941 = 1385890860000;  // 2013-12-01 09:41:00 UTC

// Splits at every comma with no regard for quotes, so it only suits lines whose fields hold no
// comma; "a,,b" gives three fields with an empty middle one, and an empty line gives one empty
// field.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // Each pass takes the text up to the next comma and restarts just past it; whatever follows the
  // last comma is added after the loop.
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
    fields.push_back(line.substr(start, comma - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// The record numbers of a table's lines.
std::vector<std::int64_t> RecordsOf(const std::string& text) {
  std::vector<std::int64_t> records;
  const std::vector<std::string> lines = CrLfLines(text);
  // Starts at index 1 to skip the header; the first field of each line is the record number, and
  // std::stoll throws if it is not a number.
  for (std::size_t i = 1; i < lines.size(); ++i) records.push_back(std::stoll(Fields(lines[i])[0]));
  return records;
}

// Four records: two timed (one with a receiver's tab before the date), one whose timestamp
// text holds no date, one received before any timestamp.
class FourRecords : public testing::Test {
 protected:
  // Each SetTimestamp applies to the records appended after it, not before. So record 1 stays
  // untimed, record 2 takes the tabbed time, record 3 takes 09:41:15.250, and record 4, after a
  // text with no date, gets an empty time_utc rather than record 3's time.
  void SetUp() override {
    AppendValues(store_, ValuesWith({{0, 5}, {16, 7400}}));
    store_.SetTimestamp("\t2013-12-01 09:41:00.000 UTC");
    // Pairs are {value index, value}; indices not given stay 0, which is why the tables below show
    // 0 for record 1's hash and current.
    AppendValues(store_, ValuesWith({{0, 4}, {4, 137}, {16, 8123}, {28, -101.55}, {41, 39.5}}));
    store_.SetTimestamp("2013-12-01 09:41:15.25 UTC");
    AppendValues(store_, ValuesWith({{0, 9}, {16, 7000}}));
    store_.SetTimestamp("no clock today");
    AppendValues(store_, ValuesWith({{0, 1}}));
  }
  RecordStore store_;
};

// The values list picks columns by layout index, and the header names just those columns.
TEST_F(FourRecords, ChosenValuesByteForByte) {
  TableOptions plain;
  plain.values = {0, 4, 16, 41};
  EXPECT_EQ(TableText(store_, plain),
            "record,time_utc,operational mode,last rx cmd hash,battery voltage [mV],"
            "TRXUV-0 TX current [mA]\r\n"
            "1,,5,0,7400,0\r\n"
            "2,2013-12-01T09:41:00.000Z,4,137,8123,39.5\r\n"
            "3,2013-12-01T09:41:15.250Z,9,0,7000,0\r\n"
            "4,,1,0,0,0\r\n");
  // as_shown formats values as displayed: mode names where known (9 stays a number), the hash in
  // &h hex (137 is &h89), and two decimals for the current.
  TableOptions shown = plain;
  shown.as_shown = true;
  EXPECT_EQ(TableText(store_, shown),
            "record,time_utc,operational mode,last rx cmd hash,battery voltage [mV],"
            "TRXUV-0 TX current [mA]\r\n"
            "1,,detumbling,&h0,7400,0.00\r\n"
            "2,2013-12-01T09:41:00.000Z,nominal,&h89,8123,39.50\r\n"
            "3,2013-12-01T09:41:15.250Z,9,&h0,7000,0.00\r\n"
            "4,,idle,&h0,0,0.00\r\n");
}

// Default options give all kValueCount value columns after record and time_utc. Each field must
// parse completely with std::from_chars and equal the stored double exactly. The NaN start value
// never compares equal, so a failed parse cannot pass.
TEST_F(FourRecords, EveryValueReadsBackToTheSameDouble) {
  const std::vector<std::string> lines = CrLfLines(TableText(store_, TableOptions{}));
  ASSERT_EQ(lines.size(), 5u);
  const std::vector<std::string> header = Fields(lines[0]);
  ASSERT_EQ(header.size(), 2u + kValueCount);
  // Value index 16 sits at column 18, after the two leading columns.
  EXPECT_EQ(header[2 + 16], "battery voltage [mV]");
  for (std::int64_t n = 1; n <= 4; ++n) {
    const std::vector<std::string> fields = Fields(lines[static_cast<std::size_t>(n)]);
    ASSERT_EQ(fields.size(), 2u + kValueCount) << lines[static_cast<std::size_t>(n)];
    const Values values = store_.AllValues(n);
    for (int i = 0; i < kValueCount; ++i) {
      const std::string& text = fields[static_cast<std::size_t>(2 + i)];
      double back = std::numeric_limits<double>::quiet_NaN();
      const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
      EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
      EXPECT_EQ(back, values[static_cast<std::size_t>(i)]) << "record " << n << " value " << i;
    }
  }
}

struct RangeCase {
  const char* name;
  TableOptions options;
  std::vector<std::int64_t> records;
};

// Both ends are inclusive: Records(2, 3) selects records 2 and 3.
TableOptions Records(std::int64_t first, std::int64_t last) {
  TableOptions o;
  o.range = Range::kRecords;
  o.first = first;
  o.last = last;
  return o;
}
TableOptions Rows(std::vector<std::int64_t> rows) {
  TableOptions o;
  o.range = Range::kRows;
  o.rows = std::move(rows);
  return o;
}
// Times are milliseconds since 1970, and both ends are inclusive.
TableOptions Times(std::int64_t from, std::int64_t to) {
  TableOptions o;
  o.range = Range::kTime;
  o.from_ms = from;
  o.to_ms = to;
  return o;
}

// Out-of-store record bounds are clamped; rows are sorted and deduplicated, and numbers outside
// 1..4 are dropped. Untimed records 1 and 4 fall outside every time range, even
// INT64_MIN..INT64_MAX.
const RangeCase kRangeCases[] = {
    {"all", TableOptions{}, {1, 2, 3, 4}},
    {"record_range", Records(2, 3), {2, 3}},
    {"record_range_clamped_to_the_store", Records(-5, 99), {1, 2, 3, 4}},
    {"record_range_past_the_end", Records(7, 9), {}},
    {"rows_sorted_once_and_only_existing", Rows({4, 2, 4, 0, 99}), {2, 4}},
    {"time_range_includes_both_ends", Times(k0941, k0941 + 15'250), {2, 3}},
    {"time_range_of_one_instant", Times(k0941 + 15'250, k0941 + 15'250), {3}},
    {"time_range_leaves_untimed_out", Times(INT64_MIN, INT64_MAX), {2, 3}},
    {"time_range_before_all", Times(0, k0941 - 1), {}},
};

using testing_support::PrintTo;
class TableRange : public FourRecords, public testing::WithParamInterface<RangeCase> {};

TEST_P(TableRange, HoldsExactlyTheSelectedRecords) {
  const std::string text = TableText(store_, GetParam().options);
  EXPECT_EQ(RecordsOf(text), GetParam().records) << text;
  // Cutting the table never changes its header; it must match the header line of default options.
  EXPECT_EQ(CrLfLines(text)[0], CrLfLines(TableHeaderLine(TableOptions{}))[0]);
}

// Each case's name becomes the test name, so it must hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AnalysisTable, TableRange, testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsoUtcText, DatesAndMilliseconds) {
  const struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {k0941 + 15'250, "2013-12-01T09:41:15.250Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {1709164800000 + 86'399'999, "2024-02-29T23:59:59.999Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(IsoUtcText(c.ms), c.text) << c.ms;
}

// A field is quoted only when it holds a comma, a quote or a line break, and inner quotes are
// doubled. Semicolons and the empty string pass through unchanged.
TEST(CsvField, QuotesOnlyWhatMustBeQuoted) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"semi;colon", "semi;colon"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.in), c.out) << c.in;
}

TEST(ShortestNumber, ReadsBackAndStaysShort) {
  EXPECT_EQ(ShortestNumber(0.1), "0.1");
  EXPECT_EQ(ShortestNumber(-1500), "-1500");
  // 0.1 + 0.2 is not the double 0.3, so 17 significant digits are needed to read back the same
  // value.
  EXPECT_EQ(ShortestNumber(0.1 + 0.2), "0.30000000000000004");
}

class TableWriting : public FourRecords {
 protected:
  TempDir dir_;
};

TEST_F(TableWriting, FileHoldsTheText) {
  TableOptions options = Rows({3, 2});
  options.values = {41, 0};
  // The last argument lists the logs that must never be overwritten; it is empty here.
  const WriteResult result = WriteAnalysisTable(dir_ / "t_table.csv", store_, options, {});
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(ReadFile(dir_ / "t_table.csv"), TableText(store_, options));
  // Only the table is left in the folder; no side file remains after writing.
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"t_table.csv"});
}

TEST_F(TableWriting, RefusesALogAndAValueOutsideTheLayout) {
  testing_support::WriteFile(dir_ / "a.kss", std::string_view("log bytes"));
  const std::vector<std::filesystem::path> logs{dir_ / "a.kss"};
  // Writing onto a path in the logs list is refused, and the log keeps its bytes.
  const WriteResult on_log = WriteAnalysisTable(dir_ / "a.kss", store_, TableOptions{}, logs);
  EXPECT_EQ(on_log.error, (dir_ / "a.kss").string() + ": not written: it is one of the logs read");
  EXPECT_EQ(ReadFile(dir_ / "a.kss"), "log bytes");

  TableOptions bad;
  // kValueCount is one past the last valid index, so the whole write is refused and b.csv never
  // appears.
  bad.values = {0, kValueCount};
  const WriteResult no_value = WriteAnalysisTable(dir_ / "b.csv", store_, bad, logs);
  EXPECT_EQ(no_value.error, (dir_ / "b.csv").string() + ": not written: no such value");
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"a.kss"});
}

TEST_F(TableWriting, UnwritableTargetNamesTheFile) {
  // The missing parent folder is not created; the error must name the full target path.
  const WriteResult result =
      WriteAnalysisTable(dir_ / "missing" / "t.csv", store_, TableOptions{}, {});
  EXPECT_FALSE(result.ok());
  EXPECT_NE(result.error.find((dir_ / "missing" / "t.csv").string()), std::string::npos)
      << result.error;
}

}  // namespace
}  // namespace veskar1
