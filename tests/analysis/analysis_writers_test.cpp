// The alarms and passes files byte for byte on a small fixture, with the locale's decimal
// separator, and under the rules every export follows (never a log that was read, all or
// nothing).
#include "export/analysis_writers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "decoder/display_text.h"
#include "decoder/timestamp_frame.h"
#include "test_support.h"

namespace veskar1 {
namespace {

using testing_support::AppendValues;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::ValuesWith;
using testing_support::WriteFile;

// The two value indexes the fixture's limits watch; the expected lines name them "battery voltage"
// and "OBC temp".
constexpr int kBattery = 16, kObcTemp = 31;

// Two passes: records 1 to 3 (a packet counter gap of 2 missed frames, the battery red at
// record 2), records 4 and 5 after a reboot 13 minutes later (OBC temp yellow, then the battery
// red under a timestamp text holding the separator).
void FillFixture(RecordStore& store) {
  // Records 1 and 2 share this timestamp. Value 1 is the boot counter and value 2 the packet
  // counter, so 100, 101, 104 skips 102 and 103: one gap, two missed frames.
  store.SetTimestamp("2013-12-01 09:41:00.000 UTC");
  AppendValues(store, ValuesWith({{1, 42}, {2, 100}, {kBattery, 7400}, {kObcTemp, 20}}));
  AppendValues(store, ValuesWith({{1, 42}, {2, 101}, {kBattery, 6500}, {kObcTemp, 20}}));
  store.SetTimestamp("2013-12-01 09:41:15.500 UTC");
  AppendValues(store, ValuesWith({{1, 42}, {2, 104}, {kBattery, 7400}, {kObcTemp, 20}}));
  // The boot counter goes from 42 to 43 and the packet counter falls to 0. The expected pass 2
  // line counts this as one boot counter change and no gap.
  store.SetTimestamp("2013-12-01 09:55:00.000 UTC");
  AppendValues(store, ValuesWith({{1, 43}, {2, 0}, {kBattery, 7400}, {kObcTemp, 55}}));
  // The ";x" tail holds the output separator, yet the expected time field for record 5 is the
  // plain ISO time. The field is built from the parsed time, not copied from the text.
  store.SetTimestamp("2013-12-01 09:56:00.000 UTC;x");
  AppendValues(store, ValuesWith({{1, 43}, {2, 1}, {kBattery, 9000}, {kObcTemp, 20}}));
}

// Fields run index, red low, yellow low, yellow high, red high, persistence. For the battery, 6500
// is at or below 6600 (RED_LOW) and 9000 at or above 8500 (RED_HIGH). OBC temp has only high
// limits, so its 54.98 reading is YELLOW_HIGH against 50.5.
LimitSet FixtureLimits() {
  return LimitSet{{Limit{kBattery, 6600, 7000, 8300, 8500, 1},
                   Limit{kObcTemp, std::nullopt, std::nullopt, 50.5, 60, 1}}};
}

// The value fields of a pass line: "0.00;0.00;0.00" for every value but the given ones and the
// scaled temperatures, whose raw 0 is no reading: their reading nearest to 0 decodes to 0.14 and
// 0.06.
std::string ValueFields(std::map<int, std::string> given) {
  // emplace leaves a key the caller already gave untouched, so these defaults apply only to values
  // the caller did not set.
  for (int i : {28, 29, 30}) given.emplace(i, "0.14;0.14;0.14");
  given.emplace(51, "0.06;0.06;0.06");
  std::string out;
  // Each value adds a leading ';' and then min;max;mean, so the result appends directly after the
  // fixed pass columns.
  for (int i = 0; i < kValueCount; ++i) {
    const auto it = given.find(i);
    out += ';';
    out += it != given.end() ? it->second : std::string("0.00;0.00;0.00");
  }
  return out;
}

// Each test gets a fresh store filled with the five fixture records.
class AnalysisFiles : public testing::Test {
 protected:
  AnalysisFiles() { FillFixture(store_); }

  RecordStore store_;
};

TEST_F(AnalysisFiles, AlarmsFileByteForByte) {
  RecordAnalysis analysis(store_, FixtureLimits());
  analysis.Update();
  // One row per state change, in record order and then value index order within a record. A return
  // to GREEN (records 3 and 5) has an empty limit field.
  EXPECT_EQ(AlarmsText(analysis, "."),
            "record;time_utc;value;reading;state;limit\r\n"
            "2;2013-12-01T09:41:00.000Z;battery voltage;6500;RED_LOW;6600\r\n"
            "3;2013-12-01T09:41:15.500Z;battery voltage;7400;GREEN;\r\n"
            "4;2013-12-01T09:55:00.000Z;OBC temp;54.98;YELLOW_HIGH;50.5\r\n"
            "5;2013-12-01T09:56:00.000Z;battery voltage;9000;RED_HIGH;8500\r\n"
            "5;2013-12-01T09:56:00.000Z;OBC temp;19.89;GREEN;\r\n");
  // Readings and limits take the separator given (the locale's in the files).
  const std::string comma = AlarmsText(analysis, ",");
  // Both the reading and the limit take the comma.
  EXPECT_NE(comma.find(";OBC temp;54,98;YELLOW_HIGH;50,5\r\n"), std::string::npos) << comma;
}

// The time field is the record's time in ISO 8601 UTC whatever its timestamp text holds (the
// text frame's command byte, a TAB, in front; blanks; nothing usable: an empty field).
TEST(AlarmsFile, TimeFieldIsIsoUtcOrEmpty) {
  struct Case {
    const char* name;
    const char* timestamp;
    const char* field;
  };
  const Case cases[] = {
      {"command byte in front", "\t2013-12-01 09:43:25.479 UTC", "2013-12-01T09:43:25.479Z"},
      {"blanks around", "  2013-12-01 09:43:25.479 UTC \r", "2013-12-01T09:43:25.479Z"},
      {"no timestamp", "", ""},
      {"no usable time", "\tnot a time", ""},
  };
  // Each case uses its own one-record store at 6500, so exactly one RED_LOW row follows the
  // header.
  for (const Case& c : cases) {
    RecordStore store;
    store.SetTimestamp(c.timestamp);
    AppendValues(store, ValuesWith({{kBattery, 6500}}));
    RecordAnalysis analysis(store, FixtureLimits());
    analysis.Update();
    const auto lines = testing_support::CrLfLines(AlarmsText(analysis, "."));
    ASSERT_EQ(lines.size(), 2u) << c.name;
    EXPECT_EQ(lines[1], "1;" + std::string(c.field) + ";battery voltage;6500;RED_LOW;6600")
        << c.name;
  }
}

TEST_F(AnalysisFiles, PassesFileByteForByte) {
  RecordAnalysis analysis(store_, FixtureLimits());
  analysis.Update();
  const std::string text = PassesText(analysis, ".");
  const auto lines = testing_support::CrLfLines(text);
  // A header and one line per pass.
  ASSERT_EQ(lines.size(), 3u);
  // Only the header's ends are checked; the middle holds a min, max and mean column for every
  // value.
  EXPECT_TRUE(lines[0].starts_with(
      "pass;first;last;duration_s;records;packet_counter_gaps;missed_frames;"
      "boot_counter_changes;red;yellow;operational mode min;operational mode max;"
      "operational mode mean;boot counter min;boot counter max;boot counter mean;"))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(";OBC flash state min;OBC flash state max;OBC flash state mean"))
      << lines[0];
  // Pass 1 has 3 records, 1 gap, 2 missed frames, 0 boot changes, 1 red and 0 yellow. The packet
  // counter mean is (100+101+104)/3 = 101.67 and the battery mean is (7400+6500+7400)/3 = 7100.
  EXPECT_EQ(lines[1],
            "1;2013-12-01T09:41:00.000Z;2013-12-01T09:41:15.500Z;15.500;3;1;2;0;1;0" +
                ValueFields({{1, "42.00;42.00;42.00"},
                             {2, "100.00;104.00;101.67"},
                             {kBattery, "6500.00;7400.00;7100.00"},
                             {kObcTemp, "19.89;19.89;19.89"}}));
  // Pass 2 spans 60 s from 09:55 to 09:56. It has 1 red (battery 9000) and 1 yellow (OBC temp
  // 54.98); the battery mean is (7400+9000)/2 = 8200 and the packet counter mean is 0.5.
  EXPECT_EQ(lines[2],
            "2;2013-12-01T09:55:00.000Z;2013-12-01T09:56:00.000Z;60.000;2;0;0;1;1;1" +
                ValueFields({{1, "43.00;43.00;43.00"},
                             {2, "0.00;1.00;0.50"},
                             {kBattery, "7400.00;9000.00;8200.00"},
                             {kObcTemp, "19.89;54.98;37.44"}}));
}

TEST_F(AnalysisFiles, WithoutLimitsRedAndYellowAreEmptyAndNoAlarms) {
  RecordAnalysis analysis(store_, {});
  analysis.Update();
  const auto lines = testing_support::CrLfLines(PassesText(analysis, ","));
  ASSERT_EQ(lines.size(), 3u);
  // The first 72 characters reach into the first value's min. With no limits, the red and yellow
  // fields are empty rather than 0, and the comma shows in both the duration and the value.
  EXPECT_EQ(lines[1].substr(0, 72),
            "1;2013-12-01T09:41:00.000Z;2013-12-01T09:41:15.500Z;15,500;3;1;2;0;;;0,0");
  EXPECT_EQ(AlarmsText(analysis, "."), "record;time_utc;value;reading;state;limit\r\n");
}

// The output path equals one of the logs read, so both writers refuse and the log's bytes stay as
// they were.
TEST_F(AnalysisFiles, WrittenAllOrNothingAndNeverOverALog) {
  RecordAnalysis analysis(store_, FixtureLimits());
  analysis.Update();
  TempDir dir;
  WriteFile(dir / "pass.kss", std::string_view("the log"));
  const std::filesystem::path logs[] = {dir / "pass.kss"};
  const WriteResult refused = WriteAlarmsFile(dir / "pass.kss", analysis, logs);
  EXPECT_EQ(refused.error, (dir / "pass.kss").string() + ": not written: it is one of the logs read");
  EXPECT_FALSE(WritePassesFile(dir / "pass.kss", analysis, logs).ok());
  EXPECT_EQ(ReadFile(dir / "pass.kss"), "the log");

  // OutputName swaps the log's extension for the suffix: "pass.kss" becomes "pass_alarms.csv".
  const auto alarms = OutputName(dir / "pass.kss", kAlarmsSuffix);
  const auto passes = OutputName(dir / "pass.kss", kPassesSuffix);
  EXPECT_EQ(alarms, dir / "pass_alarms.csv");
  ASSERT_TRUE(WriteAlarmsFile(alarms, analysis, logs).ok());
  ASSERT_TRUE(WritePassesFile(passes, analysis, logs).ok());
  // Files on disk use the locale's decimal point, not a fixed one.
  EXPECT_EQ(ReadFile(alarms), AlarmsText(analysis, LocaleDecimalPoint()));
  EXPECT_EQ(ReadFile(passes), PassesText(analysis, LocaleDecimalPoint()));

  // A missing folder fails with a message that starts with the path and ": ".
  const WriteResult no_folder = WriteAlarmsFile(dir / "missing" / "a.csv", analysis, logs);
  EXPECT_EQ(no_folder.error.rfind((dir / "missing" / "a.csv").string() + ": ", 0), 0u)
      << no_folder.error;
  // Only the log and the two written files are left: no file for the failed write and no leftover
  // temporary file.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"pass.kss", "pass_alarms.csv",
                                                     "pass_passes.csv"}));
}

struct IsoCase {
  const char* name;
  std::int64_t ms;
  const char* text;
};

// -1 ms is one millisecond before the epoch, so the date floors to the day before instead of
// truncating toward zero.
const IsoCase kIsoCases[] = {
    {"epoch", 0, "1970-01-01T00:00:00.000Z"},
    {"sample_pass", 1385890860123, "2013-12-01T09:41:00.123Z"},
    {"leap_day", 951782400999, "2000-02-29T00:00:00.999Z"},
    {"last_millisecond_of_a_year", 1388534399999, "2013-12-31T23:59:59.999Z"},
    {"before_1970_floors_to_the_day_before", -1, "1969-12-31T23:59:59.999Z"},
};

using testing_support::PrintTo;

class IsoTimes : public testing::TestWithParam<IsoCase> {};

TEST_P(IsoTimes, AreUtcWithMillisecondsAndZ) {
  EXPECT_EQ(IsoUtcText(GetParam().ms), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(PassTimes, IsoTimes, testing::ValuesIn(kIsoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Milliseconds in, seconds out with exactly three decimals. 600007 ms gives "600,007" with a comma
// separator, and -1 ms keeps its sign as "-0.001".
TEST(SecondsText, ThreeDecimals) {
  EXPECT_EQ(SecondsText(0, "."), "0.000");
  EXPECT_EQ(SecondsText(1500, "."), "1.500");
  EXPECT_EQ(SecondsText(600'007, ","), "600,007");
  EXPECT_EQ(SecondsText(-1, "."), "-0.001");
}

}  // namespace
}  // namespace veskar1
