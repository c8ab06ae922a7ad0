// InfluxDB: the settings that name the server, the sender against scripted servers (answers,
// failures, the 2.x request), and the batch tool's --influx against a real influxd started here.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <thread>

#include "child_run.h"
#include "export/analysis_table.h"
#include "decoder/program.h"
#include "export/line_protocol.h"
#include "network/influx_sender.h"
#include "settings/station.h"
#include "test_support.h"
#include "tools/http_stand_in.h"
#include "tools/influxd_process.h"
#include "tools/kiss_log_writer.h"

namespace veskar1 {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing_support::ChildRun;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::WriteFile;
using tools::HttpRequest;
using tools::HttpStandIn;
using tools::ScriptedAnswer;

// ---- The points ----

TEST(FieldKeys, AreSnakeCaseUniqueAndFollowTheCaptions) {
  // Each row pairs a caption with its expected key: the key is lower-cased, and every run of
  // blanks or punctuation collapses to one underscore, with none left at either end. For example,
  // " -a--b- " becomes "a_b" and "TRXUV-0 TX current" becomes "trxuv_0_tx_current". A misspelling
  // in a caption is kept as it stands.
  const struct {
    std::string_view caption, key;
  } rows[] = {
      {"battery voltage   ", "battery_voltage"},
      {"TRXUV-0 TX current", "trxuv_0_tx_current"},
      {"2nd battary temp 2", "2nd_battary_temp_2"},
      {"OBC HK log size   ", "obc_hk_log_size"},
      {" -a--b- ", "a_b"},
  };
  for (const auto& row : rows) EXPECT_EQ(FieldKey(row.caption), row.key) << row.caption;
  // std::set::insert returns false in .second for a key already seen, so a key shared by two
  // captions is reported by name. Every key may hold only lower-case letters, digits and
  // underscores.
  std::set<std::string> seen;
  for (const std::string& key : FieldKeys()) {
    EXPECT_TRUE(seen.insert(key).second) << key << " twice";
    EXPECT_EQ(key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), std::string::npos);
  }
}

TEST(FieldKeys, TheReadmeHoldsTheTableOfTheCode) {
  // README.md must hold FieldKeyTable()'s text verbatim. After changing a caption or key, paste
  // the table printed by the failure message into README.
  const std::string readme = testing_support::ReadFile(fs::path(VESKAR1_SOURCE_DIR) / "README.md");
  EXPECT_NE(readme.find(FieldKeyTable()), std::string::npos)
      << "README's key table differs from the catalogue's; it should read:\n"
      << FieldKeyTable();
}

// Each row expects the time as ms * kNsPerMs + position, or nullopt when that time is refused. For
// example, 1000 ms at position 999'999 gives 1000999999, while position 1'000'000 would reach the
// next millisecond and is refused. -5 ms at position 1 gives -4999999. The lowest millisecond is
// refused even at position 0, so the low end of the accepted range is narrower than int64's.
TEST(PointTime, PositionsAndTheEdgesOfInfluxDbsRange) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const struct {
    const char* name;
    std::int64_t ms, position;
    std::optional<std::int64_t> ns;
  } rows[] = {
      {"first under its time", 1385890860000, 0, 1385890860000000000},
      {"third under its time", 1385890860000, 2, 1385890860000000002},
      {"last that fits the millisecond", 1000, 999'999, 1000999999},
      {"one past it", 1000, 1'000'000, std::nullopt},
      {"before 1970", -5, 1, -4999999},
      {"latest millisecond", kMax / kNsPerMs - 1, 0, (kMax / kNsPerMs - 1) * kNsPerMs},
      {"past InfluxDB's last time", kMax / kNsPerMs, 999'999, std::nullopt},
      {"before its first", std::numeric_limits<std::int64_t>::min() / kNsPerMs, 0, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(PointTimeNs(row.ms, row.position), row.ns) << row.name;
}

// Three records under one timestamp, one under the next, one whose timestamp has no date.
class StorePoints : public testing::Test {
 protected:
  void SetUp() override {
    store_.SetTimestamp("2013-12-01 09:41:00.000 UTC");
    testing_support::AppendValues(store_, testing_support::ValuesWith({{16, 7400}, {10, 1}}));
    testing_support::AppendValues(store_, testing_support::ValuesWith({{16, 7401}, {28, -101.55}}));
    testing_support::AppendValues(store_, testing_support::ValuesWith({{16, 7402}}));
    store_.SetTimestamp("2013-12-01 09:41:15.250 UTC");
    testing_support::AppendValues(store_, testing_support::ValuesWith({{16, 7403}}));
    // This text parses to no date, so the fifth record gets no point. Five records therefore give
    // four points and one untimed record.
    store_.SetTimestamp("no clock today");
    testing_support::AppendValues(store_, testing_support::ValuesWith({{16, 7404}}));
  }
  // Splits on '\n' and drops any text after the last newline. A final line without its newline
  // would be missing from the count that the tests assert.
  std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
  RecordStore store_;
  // The number becomes the measurement name at the start of each line, and the callsign becomes
  // the station tag, as the expected head in the next test shows.
  const PointSeries series_{43803, "EA4XYZ"};
};

TEST_F(StorePoints, ARecordSharingItsTimestampIsApartByItsPosition) {
  PointLines points(store_, series_, {});
  std::string text;
  // RecordCount() covers all five records. The one without a date is skipped and counted in
  // Counts().untimed rather than written.
  points.Append(text, store_.RecordCount());
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 4u) << text;
  const std::string head = "43803,satellite=VESKAR-1,source=veskar1-decoder,station=EA4XYZ,version=" +
                           std::string(kVersion) + " operational_mode=0,";
  // The three records under 09:41:00 take positions 0, 1 and 2 as their last nanosecond digits.
  // The record 15.250 s later starts again at position 0: 1385890860000 ms + 15250 ms =
  // 1385890875250 ms.
  const char* times[] = {" 1385890860000000000", " 1385890860000000001", " 1385890860000000002",
                         " 1385890875250000000"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(head, 0), 0u) << lines[i];
    EXPECT_TRUE(lines[i].ends_with(times[i])) << lines[i];
  }
  EXPECT_EQ(points.Counts().points, 4);
  EXPECT_EQ(points.Counts().untimed, 1);
  // Flags as integers; numbers as the analysis table writes them.
  EXPECT_NE(lines[0].find(",fpe_plan_load=1i,fpe_plan_modified=0i,"), std::string::npos);
  // The third record sets only the voltage, so its flags are written as 0i rather than left out.
  EXPECT_NE(lines[2].find(",fpe_plan_load=0i,fpe_plan_modified=0i,"), std::string::npos);
  // The expected number comes from ShortestNumber, so this line matches the analysis table's text
  // for the stored value instead of a literal that could round differently.
  EXPECT_NE(lines[1].find(",antenna_0_temp=" + ShortestNumber(store_.Value(2, 28)) + ","),
            std::string::npos);
  EXPECT_NE(lines[2].find(",battery_voltage=7402,"), std::string::npos);
}

// The first field is set to 5 but written as 1i. The NaN voltage gets no field at all. 1e22 is
// kept and written in exponent form. The expected fields at the start and end show that the
// catalogue's order is kept, with the timestamp 7 after a blank and a newline at the end.
TEST(PointLine, AnyNonZeroFlagIsOneAndAValueInfluxDbCannotHoldHasNoField) {
  Values values{};
  values[kFpePlanLoad] = 5;
  values[kBatteryVoltage] = std::numeric_limits<double>::quiet_NaN();
  values[kOperationalMode] = std::numeric_limits<double>::infinity();
  values[kUptime] = 1e22;
  std::string line;
  AppendPointLine(line, "m", values, 7);
  EXPECT_EQ(line.rfind("m boot_counter=0,packet_counter=0,uptime=1e+22,", 0), 0u) << line;
  EXPECT_NE(line.find(",fpe_plan_load=1i,"), std::string::npos);
  EXPECT_EQ(line.find("battery_voltage"), std::string::npos);
  EXPECT_TRUE(line.ends_with(",obc_flash_state=0 7\n")) << line;
}

// Publishing one record per call must give the same text as one call over the whole store.
// PointLines therefore has to carry each record's position under a shared timestamp from one call
// to the next, or the second and third records would both get position 0.
TEST_F(StorePoints, PointsTakenOneRecordAtATimeAreThoseOfTheWholeStore) {
  PointLines whole(store_, series_, {});
  std::string all;
  whole.Append(all, store_.RecordCount());
  PointLines live(store_, series_, {});
  std::string pieces;
  for (std::int64_t published = 1; published <= store_.RecordCount(); ++published) {
    live.Append(pieces, published, 1);
  }
  EXPECT_EQ(pieces, all);
}

// WriteLineProtocol refuses an output path that is one of the input logs and leaves that log's
// bytes as they were. A separate path gets exactly PointLines' text and fills the counts.
TEST_F(StorePoints, TheFileIsTheLinesAndNeverALogRead) {
  TempDir dir;
  const fs::path log = dir / "day.kss";
  WriteFile(log, "x");
  const std::vector<fs::path> logs{log};
  EXPECT_FALSE(WriteLineProtocol(log, store_, series_, {}, logs).ok());
  EXPECT_EQ(testing_support::ReadFile(log), "x");
  PointCounts counts;
  ASSERT_TRUE(WriteLineProtocol(dir / "day.lp", store_, series_, {}, logs, &counts).ok());
  PointLines points(store_, series_, {});
  std::string text;
  points.Append(text, store_.RecordCount());
  EXPECT_EQ(testing_support::ReadFile(dir / "day.lp"), text);
  EXPECT_EQ(counts.untimed, 1);
}

// The batch tool's settings for the points, before any record is read or sent.
struct ToolCase {
  const char* name;
  const char* conf;
  std::vector<std::string> flags;
  // Part of the expected stderr text.
  const char* error;
};

// Each case must exit with code 1 and leave neither NAME.lp nor the InfluxDB outbox behind, so the
// settings are checked before the sample log is read or anything is queued.
TEST(InfluxTool, SettingsThatCannotNameThePointsAreRefused) {
  const ToolCase cases[] = {
      {"line protocol without NORAD_ID", "CALLSIGN=EA4XYZ\n", {"--line-protocol"},
       "NORAD_ID is not set"},
      {"line protocol without CALLSIGN", "NORAD_ID=99999\n", {"--line-protocol"},
       "CALLSIGN is not set (it names the station of the points); NAME.lp not written"},
      {"influx with a garbage address", "CALLSIGN=EA4XYZ\nNORAD_ID=99999\nINFLUX_URL=::\nINFLUX_DB=d\n",
       {"--influx"}, "INFLUX_URL is not an http or https address: \"::\"; nothing sent to InfluxDB"},
      {"influx with both versions",
       "CALLSIGN=EA4XYZ\nNORAD_ID=99999\nINFLUX_URL=http://h\nINFLUX_DB=d\nINFLUX_ORG=o\n",
       {"--influx"}, "are both set"},
  };
  for (const ToolCase& c : cases) {
    TempDir dir;
    WriteFile(dir / "conf.ini", c.conf);
    // Points the tool's data folder into the temporary directory, where the outbox would appear
    // under data/veskar1-decoder. The variable is removed after each run so later tests do not
    // inherit it.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    std::vector<std::string> args{"--config", (dir / "conf.ini").string(), "--output-dir",
                                  dir.path().string()};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    args.push_back(std::string(VESKAR1_SAMPLES) + "/pass_2013-12-01.kss");
    const ChildRun run = RunTool(args, dir.path());
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(run.exit_code, 1) << c.name;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << c.name << ": " << run.err;
    EXPECT_FALSE(fs::exists(dir / "pass_2013-12-01.lp")) << c.name;
    EXPECT_FALSE(fs::exists(dir / "data" / "veskar1-decoder" / kInfluxOutboxFileName)) << c.name;
  }
}

// ---- The settings ----

struct SettingsCase {
  const char* name;
  const char* text;
  // The token handed to CheckInflux as if it came from the environment; nullptr when there is
  // none.
  const char* env_token;
  const char* error;  // a part of the message; empty: accepted
  const char* url;    // when accepted: the write address
};

// The accepted rows show how the write address is built. A trailing slash on the base is not
// doubled for 1.x. The 2.x org and bucket are percent-encoded: the blank becomes %20, & becomes
// %26 and = becomes %3D, so a bucket name cannot inject query parameters.
const SettingsCase kSettingsCases[] = {
    {"1.x", "INFLUX_URL=http://127.0.0.1:8086/\nINFLUX_DB=sat\n", nullptr, "",
     "http://127.0.0.1:8086/write?db=sat&precision=ns"},
    {"2.x with names to encode",
     "INFLUX_URL=https://h:8086\nINFLUX_ORG=my org\nINFLUX_BUCKET=a&b=c\n", "tok", "",
     "https://h:8086/api/v2/write?org=my%20org&bucket=a%26b%3Dc&precision=ns"},
    {"no address", "INFLUX_DB=sat\n", nullptr, "INFLUX_URL is not set", ""},
    {"garbage address", "INFLUX_URL=influx:8086\nINFLUX_DB=sat\n", nullptr,
     "INFLUX_URL is not an http or https address", ""},
    {"address without a host", "INFLUX_URL=http:///x\nINFLUX_DB=sat\n", nullptr,
     "INFLUX_URL names no host", ""},
    {"no database nor bucket", "INFLUX_URL=http://h\n", nullptr,
     "INFLUX_DB (InfluxDB 1.x) or INFLUX_ORG and INFLUX_BUCKET (2.x) must be set", ""},
    {"both versions", "INFLUX_URL=http://h\nINFLUX_DB=sat\nINFLUX_BUCKET=b\n", nullptr,
     "are both set", ""},
    {"organisation without bucket", "INFLUX_URL=http://h\nINFLUX_ORG=o\n", "tok",
     "INFLUX_BUCKET is not set", ""},
    {"2.x without a token", "INFLUX_URL=http://h\nINFLUX_ORG=o\nINFLUX_BUCKET=b\n", nullptr,
     "no API token: set INFLUX_TOKEN or INFLUX_TOKEN_FILE", ""},
    {"token with a blank", "INFLUX_URL=http://h\nINFLUX_DB=sat\n", "a b",
     "INFLUX_TOKEN holds a token with a blank", ""},
    {"token file missing", "INFLUX_URL=http://h\nINFLUX_DB=sat\nINFLUX_TOKEN_FILE=/nonexistent/t\n",
     nullptr, "INFLUX_TOKEN_FILE /nonexistent/t: cannot open", ""},
};

class InfluxSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(InfluxSettings, CheckedBeforeAnythingIsSent) {
  const SettingsCase& c = GetParam();
  // CheckInflux reports only the first problem it finds, so each row expects just part of that one
  // message.
  const InfluxCheck check = CheckInflux(ParseSettings(c.text), c.env_token);
  if (std::string_view(c.error).empty()) {
    ASSERT_TRUE(check.ok()) << check.error;
    EXPECT_EQ(InfluxWriteUrl(check.target), c.url);
  } else {
    EXPECT_NE(check.error.find(c.error), std::string::npos) << check.error;
  }
}

// gtest accepts parameter names made only of letters, digits and underscores, so every other
// character is replaced: "1.x" becomes "1_x".
INSTANTIATE_TEST_SUITE_P(Rows, InfluxSettings, testing::ValuesIn(kSettingsCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// A token file with mode 0644 is refused. The same file at 0600 is accepted, and the trailing
// newline is dropped from the token it reads.
TEST(InfluxSettingsFile, ATokenFileOthersMayReadIsRefused) {
  TempDir dir;
  const fs::path file = dir / "token";
  WriteFile(file, "secret\n");
  chmod(file.c_str(), 0644);
  Settings settings = ParseSettings("INFLUX_URL=http://h\nINFLUX_DB=sat\n");
  settings.influx_token_file = file.string();
  const InfluxCheck open = CheckInflux(settings, nullptr);
  EXPECT_NE(open.error.find("others may read or change it"), std::string::npos) << open.error;
  chmod(file.c_str(), 0600);
  const InfluxCheck own = CheckInflux(settings, nullptr);
  ASSERT_TRUE(own.ok()) << own.error;
  EXPECT_EQ(own.target.token, "secret");
}

// ---- The sender against scripted servers ----

constexpr std::string_view kTwoPoints = "1 a=1 1\n1 a=2 2\n";

ShareTiming FastTiming() {
  ShareTiming timing;
  timing.http.connect = 1000ms;
  timing.http.request = 1500ms;
  timing.first_backoff = 5ms;
  timing.max_backoff = 20ms;
  return timing;
}

struct Sent {
  InfluxRun run;
  std::vector<InfluxEvent> events;
  // -1 is also what a failed count query leaves, through value_or(-1).
  std::int64_t waiting = -1, rejected = -1;
  std::vector<HttpRequest> requests;
};

Sent SendThrough(HttpStandIn::Script script, std::string_view points = kTwoPoints,
                 InfluxTarget target = {}) {
  TempDir dir;
  HttpStandIn server(std::move(script));
  std::string error;
  auto outbox = InfluxOutbox::Open(dir / "influx.sqlite", error);
  EXPECT_TRUE(outbox) << error;
  EXPECT_TRUE(outbox->Queue(points, error)) << error;
  target.url = server.Url("");
  if (target.org.empty()) target.db = "sat";
  InfluxSender sender(*outbox, target, FastTiming(), nullptr);
  Sent sent;
  sent.run = sender.SendWaiting([&](const InfluxEvent& e) { sent.events.push_back(e); });
  sent.waiting = outbox->WaitingCount(error).value_or(-1);
  sent.rejected = outbox->RejectedCount(error).value_or(-1);
  sent.requests = server.Requests();
  return sent;
}

ScriptedAnswer Answer(int status, std::string body = {}) {
  ScriptedAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

struct SenderCase {
  const char* name;
  std::vector<ScriptedAnswer> answers;  // the n-th request's; the last one repeats
  std::uint64_t written, rejected;
  std::int64_t waiting;
  // The HTTP status that made the sender stop, with the points left waiting; 0 when it did not
  // stop.
  long halted;
  const char* message;  // the last event's message contains it
};

ScriptedAnswer Reset() {
  ScriptedAnswer a;
  a.action = ScriptedAnswer::Action::kReset;
  return a;
}
// A 204 whose 100-byte body is cut short in transit. The sender must treat it as failed and send
// the batch again.
ScriptedAnswer Cut() {
  ScriptedAnswer a = Answer(204, std::string(100, 'x'));
  a.action = ScriptedAnswer::Action::kCutBody;
  return a;
}

// 5xx answers, a dropped connection and a cut answer are retried until the 204 comes. A 400 moves
// both points to rejected and reports the server's message from 1.x's "error" or 2.x's "message".
// A control character in a garbage body is expected to show as a blank. A 1 MiB body still yields
// a message. A 404 or 401 halts with that status and keeps both points waiting.
const std::vector<SenderCase>& SenderCases() {
  static const std::vector<SenderCase> cases = {
      {"written", {Answer(204)}, 2, 0, 0, 0, ""},
      {"server error then written", {Answer(500), Answer(503), Answer(204)}, 2, 0, 0, 0, ""},
      {"vanishes mid request then written", {Reset(), Answer(204)}, 2, 0, 0, 0, ""},
      {"truncated answer then written", {Cut(), Answer(204)}, 2, 0, 0, 0, ""},
      {"400 with InfluxDB 1.x's message",
       {Answer(400, R"({"error":"unable to parse '1 a=': missing field value"})")},
       0, 2, 0, 0, "unable to parse '1 a=': missing field value"},
      {"400 with 2.x's message",
       {Answer(400, R"({"code":"invalid","message":"bad timestamp"})")},
       0, 2, 0, 0, "bad timestamp"},
      {"400 that answers garbage", {Answer(400, "\x01<html>oops\r\n")}, 0, 2, 0, 0,
       " <html>oops"},
      {"400 with a huge body", {Answer(400, std::string(1 << 20, 'x'))}, 0, 2, 0, 0,
       "xxxxxxxxxx"},
      {"404 keeps every point", {Answer(404, R"({"error":"database not found: \"sat\""})")}, 0,
       0, 2, 404, "database not found"},
      {"401 keeps every point", {Answer(401, "{}")}, 0, 0, 2, 401, ""},
  };
  return cases;
}

class InfluxSenderAnswers : public testing::TestWithParam<SenderCase> {};

TEST_P(InfluxSenderAnswers, EachAnswerDecidesThePointsFate) {
  const SenderCase& c = GetParam();
  // The n passed to the script starts at 1. Capping it at the number of answers makes the last
  // answer repeat: with three answers, the fifth request gets answers[2].
  const Sent sent = SendThrough([&c](const HttpRequest&, int n) {
    return c.answers[std::min<std::size_t>(static_cast<std::size_t>(n), c.answers.size()) - 1];
  });
  EXPECT_TRUE(sent.run.error.empty()) << sent.run.error;
  EXPECT_EQ(sent.run.written, c.written);
  EXPECT_EQ(sent.run.rejected, c.rejected);
  EXPECT_EQ(sent.rejected, static_cast<std::int64_t>(c.rejected));
  EXPECT_EQ(sent.waiting, c.waiting);
  EXPECT_EQ(sent.run.halted_status, c.halted);
  ASSERT_FALSE(sent.events.empty());
  EXPECT_NE(sent.events.back().message.find(c.message), std::string::npos)
      << sent.events.back().message;
  // Every attempt, retries included, must carry the same two-point text, byte for byte.
  for (const HttpRequest& r : sent.requests) EXPECT_EQ(r.body, kTwoPoints);
}

INSTANTIATE_TEST_SUITE_P(Rows, InfluxSenderAnswers, testing::ValuesIn(SenderCases()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// 12'001 points at most kInfluxBatchPoints per request give three requests: 5000, 5000 and 1.
// Joining the bodies in request order must give back the queued text, which shows the oldest
// points go first.
TEST(InfluxSender, SendsBatchesOfAtMostFiveThousandPointsOldestFirst) {
  std::string points;
  constexpr int kPoints = 12'001;
  for (int i = 0; i < kPoints; ++i) points += "1 a=" + std::to_string(i) + " " + std::to_string(i) + "\n";
  const Sent sent = SendThrough([](const HttpRequest&, int) { return Answer(204); }, points);
  ASSERT_EQ(sent.requests.size(), 3u);
  std::string joined;
  for (const HttpRequest& r : sent.requests) {
    const auto lines = std::count(r.body.begin(), r.body.end(), '\n');
    EXPECT_LE(lines, static_cast<long>(kInfluxBatchPoints));
    joined += r.body;
  }
  EXPECT_EQ(joined, points);
  EXPECT_EQ(sent.waiting, 0);
}

// The 2.x write names org, bucket and ns precision in the query, with the org percent-encoded. It
// authenticates with a "Token" header.
TEST(InfluxSender, TheTwoXRequestNamesOrgBucketPrecisionAndToken) {
  InfluxTarget target;
  target.org = "ground station";
  target.bucket = "veskar";
  target.token = "tok-123";
  const Sent sent =
      SendThrough([](const HttpRequest&, int) { return Answer(204); }, kTwoPoints, target);
  ASSERT_EQ(sent.requests.size(), 1u);
  const HttpRequest& r = sent.requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/api/v2/write?org=ground%20station&bucket=veskar&precision=ns");
  EXPECT_EQ(r.headers.at("authorization"), "Token tok-123");
  EXPECT_EQ(r.headers.at("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.body, kTwoPoints);
}

TEST(InfluxSender, OneXWithoutATokenSendsNoAuthorization) {
  const Sent sent = SendThrough([](const HttpRequest&, int) { return Answer(204); });
  ASSERT_EQ(sent.requests.size(), 1u);
  EXPECT_EQ(sent.requests[0].target, "/write?db=sat&precision=ns");
  EXPECT_EQ(sent.requests[0].headers.count("authorization"), 0u);
}

// The inner scope closes the first outbox before reopening, so the two points must come from the
// file rather than from memory. A directory at the outbox path is refused with a message.
TEST(InfluxOutboxFile, PointsQueuedSurviveTheProcessAndAFolderIsRefused) {
  TempDir dir;
  std::string error;
  {
    auto outbox = InfluxOutbox::Open(dir / "o.sqlite", error);
    ASSERT_TRUE(outbox) << error;
    ASSERT_TRUE(outbox->Queue(kTwoPoints, error)) << error;
  }
  auto again = InfluxOutbox::Open(dir / "o.sqlite", error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->WaitingCount(error), 2);
  fs::create_directory(dir / "folder.sqlite");
  EXPECT_FALSE(InfluxOutbox::Open(dir / "folder.sqlite", error));
  EXPECT_NE(error.find("the outbox is a folder"), std::string::npos) << error;
}

// ---- A real InfluxDB 1.x ----

// A log of `records` telemetry records, a timestamp every `per_stamp` of them.
tools::ByteVector MissionLog(int records, int per_stamp) {
  tools::ByteVector log;
  for (int i = 0; i < records; ++i) {
    if (i % per_stamp == 0) {
      tools::AppendKissFrame(log, tools::BinaryTimestampContent(1797137700000 + i * 1000LL));
    }
    tools::AppendKissFrame(log, tools::EncodeTelemetryPayload(testing_support::ValuesWith(
                                    {{2, double(i % 65536)}, {16, 7000.0 + i % 100}, {10, 1}})));
  }
  return log;
}

class RealInflux : public testing::Test {
 protected:
  // Skips when influxd is absent. Otherwise it starts a private influxd under the temporary
  // directory and prints its log if ping fails. The two environment variables are inherited by the
  // tool's child process and removed in TearDown. NORAD_ID 99999 becomes the measurement that
  // Count() queries.
  void SetUp() override {
    if (!tools::Influxd::Installed()) GTEST_SKIP() << "influxd is not installed (make test installs it)";
    server_ = std::make_unique<tools::Influxd>(dir_ / "influxd");
    ASSERT_TRUE(server_->Ping()) << testing_support::ReadFile(dir_ / "influxd" / "influxd.log");
    server_->CreateDatabase();
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    setenv("VESKAR1_NET_TEST_TIMING", "1000,30000,50", 1);
    WriteFile(dir_ / "conf.ini", "CALLSIGN=EA4XYZ\nNORAD_ID=99999\nINFLUX_URL=" + server_->Url() +
                                     "\nINFLUX_DB=sat\n");
  }
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    unsetenv("VESKAR1_NET_TEST_TIMING");
  }
  ChildRun Influx(const fs::path& log, const testing_support::ChildSetup& setup = {}) {
    return RunTool({"--config", (dir_ / "conf.ini").string(), "--influx", log.string()},
                   dir_.path(), setup);
  }
  // The server answers in JSON, where the count ends a value array. The tests therefore look for
  // ",N]".
  std::string Count() { return server_->Query("SELECT count(packet_counter) FROM \"99999\""); }
  TempDir dir_;
  std::unique_ptr<tools::Influxd> server_;
};

TEST_F(RealInflux, TheSampleLogsArriveWithTheAnalysisTablesNumbers) {
  const fs::path sample = fs::path(VESKAR1_SAMPLES) / "pass_2013-12-01.kss";
  const ChildRun run = Influx(sample);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("InfluxDB: 40 points queued, 0 records without a usable time skipped, "
                         "40 written, 0 rejected, 0 waiting"),
            std::string::npos)
      << run.out;
  EXPECT_NE(Count().find(",40]"), std::string::npos) << Count();
  // The first record as the analysis table has it, and as InfluxDB gives it back.
  RecordStore store;
  const std::string bytes = testing_support::ReadFile(sample);
  testing_support::ReadBytes(testing_support::ByteVector(bytes.begin(), bytes.end()), store);
  TableOptions options;
  options.range = TableOptions::Range::kRecords;
  options.first = options.last = 1;
  options.values = {kBatteryVoltage, 28, kFpePlanLoad};
  const std::string table = TableText(store, options);
  const std::string row = table.substr(table.find("\r\n") + 2);  // "1,TIME,V,T,F\r\n"
  std::vector<std::string> cells;
  // Splits the record's row at commas and stops at the CR that ends it, giving number, time,
  // voltage, temperature and flag.
  for (std::size_t start = 0, comma; start < row.size(); start = comma + 1) {
    comma = row.find_first_of(",\r", start);
    cells.push_back(row.substr(start, comma - start));
    if (row[comma] == '\r') break;
  }
  ASSERT_EQ(cells.size(), 5u) << table;
  const std::string time = cells[1].substr(0, cells[1].find('.')) + "Z";  // no milliseconds here
  // Builds the row in the SELECT's column order, with the cells exactly as the table writes them,
  // so any difference in number formatting between the table and the points fails here.
  const std::string expected =
      "[\"" + time + "\"," + cells[2] + "," + cells[3] + "," + cells[4] + "]";
  const std::string first = server_->Query(
      "SELECT battery_voltage, antenna_0_temp, fpe_plan_load FROM \"99999\" LIMIT 1");
  EXPECT_NE(first.find(expected), std::string::npos) << first << "\n" << expected;
  // The other sample holds the same frames with binary timestamps: it arrives whole too.
  const ChildRun binary = Influx(fs::path(VESKAR1_SAMPLES) / "pass_2013-12-01_binary_timestamps.kss");
  EXPECT_EQ(binary.exit_code, 0) << binary.err;
  EXPECT_NE(binary.out.find(" rejected, 0 waiting"), std::string::npos) << binary.out;
}

// With four records per timestamp, only positions keep their points apart. InfluxDB overwrites
// points with the same series and time, so a collision would bring the count below 100000.
TEST_F(RealInflux, AHundredThousandRecordsUnderSharedTimestampsAllArrive) {
  WriteFile(dir_ / "mission.kss", MissionLog(100'000, 4));
  const ChildRun run = Influx(dir_ / "mission.kss");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(Count().find(",100000]"), std::string::npos) << Count();
}

TEST_F(RealInflux, AServerKilledMidRunAndRestartedLosesNoPoint) {
  WriteFile(dir_ / "mission.kss", MissionLog(60'000, 3));
  testing_support::ChildSetup setup;
  setup.while_running = [this](pid_t) {
    // Once a batch is in, the server dies; the tool retries until it is back.
    for (int i = 0; i < 2000 && Count().find("values") == std::string::npos; ++i) {
      std::this_thread::sleep_for(10ms);
    }
    server_->Stop(SIGKILL);
    std::this_thread::sleep_for(500ms);
    server_->Start();
  };
  const ChildRun run = Influx(dir_ / "mission.kss", setup);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("0 waiting"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("; trying again in "), std::string::npos) << "never saw the server gone";
  EXPECT_NE(Count().find(",60000]"), std::string::npos) << Count();
}

TEST_F(RealInflux, AFollowedLogsRecordsArriveWhileItRuns) {
  WriteFile(dir_ / "live.kss", MissionLog(30, 3));
  testing_support::ChildSetup setup;
  bool arrived = false;
  // With --follow the tool keeps running, so this callback polls until all 30 points are counted
  // and then sends SIGTERM. arrived is set before the kill, which proves the points arrived while
  // the tool was still following.
  setup.while_running = [this, &arrived](pid_t pid) {
    for (int i = 0; i < 2000 && !arrived; ++i) {
      arrived = Count().find(",30]") != std::string::npos;
      std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGTERM);
  };
  const ChildRun run = RunTool({"--config", (dir_ / "conf.ini").string(), "--follow",
                                (dir_ / "live.kss").string(), "--influx"},
                               dir_.path(), setup);
  EXPECT_TRUE(arrived) << "the points did not arrive while the source ran: " << Count();
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("InfluxDB: 30 points queued, 0 records without a usable time skipped, "
                         "30 written, 0 rejected, 0 waiting"),
            std::string::npos)
      << run.out;
}

// 100 record points plus 5 alarm points, one for each change of level, give 105. The alarms go to
// a second measurement, "99999_alarms", tagged with the field's key.
TEST_F(RealInflux, WithLimitsTheChangesOfStateAreASecondMeasurement) {
  WriteFile(dir_ / "limits.txt", "battery voltage; 7010; 7020; 7080; 7090\n");
  WriteFile(dir_ / "mission.kss", MissionLog(100, 5));
  const ChildRun run = RunTool({"--config", (dir_ / "conf.ini").string(), "--limits",
                                (dir_ / "limits.txt").string(), "--influx",
                                (dir_ / "mission.kss").string()},
                               dir_.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Red low, yellow low, green, yellow high, red high as the voltage climbs 7000 to 7099.
  EXPECT_NE(run.out.find("InfluxDB: 105 points queued"), std::string::npos) << run.out;
  const std::string alarms = server_->Query(
      "SELECT count(level) FROM \"99999_alarms\" GROUP BY \"value\"");
  EXPECT_NE(alarms.find("\"tags\":{\"value\":\"battery_voltage\"}"), std::string::npos) << alarms;
  EXPECT_NE(alarms.find(",5]"), std::string::npos) << alarms;
}

}  // namespace
}  // namespace veskar1
