// The batch tool's --limits, --alarms and --passes end to end: usage errors, the files and the
// summary lines, a limits file with bad lines or none at all, conf.ini's LIMITS_FILE, and the
// announcement of a value entering red during live reception.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

#ifndef VESKAR1_CLI
#error "VESKAR1_CLI must name the batch tool's binary"
#endif

namespace veskar1 {
namespace {

namespace fs = std::filesystem;
using testing_support::ByteVector;
using testing_support::ChildRun;
using testing_support::CrLfLines;
using testing_support::ReadFile;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ValuesWith;
using testing_support::WriteFile;

constexpr int kBattery = 16;
constexpr std::string_view kLimits = "# test limits\nbattery voltage; 6600; 7000; 8300; 8500\n";

class AnalysisCli : public testing::Test {
 protected:
  // The tool reads conf.ini from the per-user folder too: an empty one here, so the machine's
  // own settings never leak in.
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    saved_config_ = old ? old : "";
    had_config_ = old != nullptr;
    fs::create_directories(ConfigFolder());
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  void TearDown() override {
    if (had_config_) {
      setenv("XDG_CONFIG_HOME", saved_config_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  fs::path ConfigFolder() const { return dir_ / "config" / "veskar1-decoder"; }

  // A log of two passes: 09:41 (battery 7400, 6500, 7400; packet counter 10, 11, 14) and 10:00
  // after a reboot (battery 9000; counter 0).
  fs::path Log(const std::string& name) {
    ByteVector log;
    auto frame = [&](int boot, int packet, int volts) {
      tools::AppendKissFrame(log, tools::EncodeTelemetryPayload(ValuesWith(
                                      {{0, 4}, {1, boot}, {2, packet}, {kBattery, volts}})));
    };
    tools::AppendKissFrame(log, tools::TimestampTextContent("2013-12-01 09:41:00.000 UTC"));
    frame(42, 10, 7400);
    frame(42, 11, 6500);
    tools::AppendKissFrame(log, tools::TimestampTextContent("2013-12-01 09:41:30.250 UTC"));
    frame(42, 14, 7400);
    tools::AppendKissFrame(log, tools::TimestampTextContent("2013-12-01 10:00:00.000 UTC"));
    frame(43, 0, 9000);
    WriteFile(dir_ / name, log);
    return dir_ / name;
  }

  ChildRun Tool(const std::vector<std::string>& args) { return RunTool(args, io_.path()); }

  std::vector<std::string> Entries() const { return dir_.Entries(); }

  TempDir dir_;
  TempDir io_;
  std::string saved_config_;
  bool had_config_ = false;
};

TEST_F(AnalysisCli, AlarmsAndPassesWithTheirSummaryLines) {
  const fs::path log = Log("pass.kss");
  WriteFile(dir_ / "limits.txt", kLimits);
  const ChildRun run = Tool({"--limits", (dir_ / "limits.txt").string(), "--alarms", "--passes",
                             log.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string alarms = (dir_ / "pass_alarms.csv").string();
  const std::string passes = (dir_ / "pass_passes.csv").string();
  EXPECT_EQ(run.out,
            log.string() + ": 4 telemetry records, 7 frames, 0 skipped\n" + alarms +
                " written\n"
                "pass 1: 2013-12-01T09:41:00.000Z to 2013-12-01T09:41:30.250Z, 30.250 s, "
                "3 records, 1 packet counter gaps (2 missed frames), 0 boot counter changes, "
                "1 red, 0 yellow\n"
                "pass 2: 2013-12-01T10:00:00.000Z to 2013-12-01T10:00:00.000Z, 0.000 s, "
                "1 records, 0 packet counter gaps (0 missed frames), 1 boot counter changes, "
                "1 red, 0 yellow\n" +
                passes + " written\n");
  // The record's time as the passes file writes it: no trace of the text frame's command byte.
  EXPECT_EQ(ReadFile(alarms),
            "record;time_utc;value;reading;state;limit\r\n"
            "2;2013-12-01T09:41:00.000Z;battery voltage;6500;RED_LOW;6600\r\n"
            "3;2013-12-01T09:41:30.250Z;battery voltage;7400;GREEN;\r\n"
            "4;2013-12-01T10:00:00.000Z;battery voltage;9000;RED_HIGH;8500\r\n");
  EXPECT_EQ(CrLfLines(ReadFile(passes)).size(), 3u);
}

TEST_F(AnalysisCli, PassesWithoutLimitsAndIntoAnOutputFolder) {
  Log("a.kss");
  const fs::path last = Log("b.kss");
  fs::create_directory(dir_ / "out");
  const ChildRun run = Tool({"--passes", "--output-dir", (dir_ / "out").string(),
                             (dir_ / "a.kss").string(), last.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The second log starts over at 09:41, earlier than the first one's end: a pass of its own.
  EXPECT_NE(run.out.find("pass 4: 2013-12-01T10:00:00.000Z"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(" red"), std::string::npos) << run.out;
  const auto lines = CrLfLines(ReadFile(dir_ / "out" / "b_passes.csv"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[1].starts_with("1;2013-12-01T09:41:00.000Z;2013-12-01T09:41:30.250Z;30.250;3;"
                                   "1;2;0;;;"))
      << lines[1];
}

TEST_F(AnalysisCli, BadUsage) {
  const fs::path log = Log("pass.kss");
  const std::vector<std::vector<std::string>> cases = {
      {"--alarms", log.string()},  // no limits anywhere
      {"--limits", log.string()},  // the log taken as the limits file's name: no log left
      {log.string(), "--limits"},
      {"--limits", "", "--alarms", log.string()},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    const ChildRun run = Tool(args);
    EXPECT_EQ(run.exit_code, 2) << shown << run.err;
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << shown << run.err;
    EXPECT_EQ(run.out, "") << shown;
  }
  EXPECT_NE(Tool({"--alarms", log.string()}).err.find("--alarms needs limits"), std::string::npos);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"config", "pass.kss"}));
}

TEST_F(AnalysisCli, UnreadableLimitsFileEndsTheRunBeforeAnyLoad) {
  const fs::path log = Log("pass.kss");
  const fs::path missing = dir_ / "no-limits.txt";
  const ChildRun run = Tool({"--limits", missing.string(), "--alarms", "--csv", log.string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, missing.string() + ": cannot open: No such file or directory\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"config", "pass.kss"}));
}

TEST_F(AnalysisCli, BadLinesAreReportedTheOthersApplyAndTheStatusIsOne) {
  const fs::path log = Log("pass.kss");
  WriteFile(dir_ / "limits.txt",
            "battery voltage; 6600; 7000; 8300; 8500\npacket counter; low;;;\nnone;1;2;3;4\n");
  const std::string limits = (dir_ / "limits.txt").string();
  const ChildRun run = Tool({"--limits", limits, "--alarms", log.string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, limits + ":2: red low is not a number\n" + limits +
                         ":3: no value is named \"none\"\n");
  EXPECT_EQ(CrLfLines(ReadFile(dir_ / "pass_alarms.csv")).size(), 4u);
}

TEST_F(AnalysisCli, LimitsFileOfConfIniRelativeToItsFolderAndOverriddenByTheFlag) {
  const fs::path log = Log("pass.kss");
  fs::create_directories(ConfigFolder() / "limits");
  WriteFile(ConfigFolder() / "conf.ini", std::string_view("LIMITS_FILE=limits/mine.txt\n"));
  WriteFile(ConfigFolder() / "limits" / "mine.txt", kLimits);
  ChildRun run = Tool({"--alarms", log.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(CrLfLines(ReadFile(dir_ / "pass_alarms.csv")).size(), 4u);

  // The flag wins: these limits see nothing out of range.
  WriteFile(dir_ / "wide.txt", std::string_view("16; 0; 1; 60000; 65000\n"));
  run = Tool({"--limits", (dir_ / "wide.txt").string(), "--alarms", log.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(CrLfLines(ReadFile(dir_ / "pass_alarms.csv")).size(), 1u);

  // A LIMITS_FILE that is not there: reported, and the passes come without red and yellow; a
  // plain export does not read it at all.
  WriteFile(ConfigFolder() / "conf.ini", std::string_view("LIMITS_FILE=gone.txt\n"));
  run = Tool({"--passes", log.string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, (ConfigFolder() / "gone.txt").string() +
                         ": cannot open: No such file or directory\n");
  EXPECT_TRUE(CrLfLines(ReadFile(dir_ / "pass_passes.csv"))[1].starts_with(
      "1;2013-12-01T09:41:00.000Z;2013-12-01T09:41:30.250Z;30.250;3;1;2;0;;;"));
  run = Tool({"--csv", log.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// --config names the settings file for every setting the tool reads: its LIMITS_FILE (relative to
// its own folder) replaces the one of the conf.ini the tool would find.
TEST_F(AnalysisCli, ConfigFlagNamesTheSettingsFileOfTheLimits) {
  const fs::path log = Log("pass.kss");
  WriteFile(ConfigFolder() / "conf.ini", std::string_view("LIMITS_FILE=gone.txt\n"));
  fs::create_directories(dir_ / "station" / "limits");
  WriteFile(dir_ / "station" / "station.ini", std::string_view("LIMITS_FILE=limits/mine.txt\n"));
  WriteFile(dir_ / "station" / "limits" / "mine.txt", kLimits);
  const ChildRun run =
      Tool({"--config", (dir_ / "station" / "station.ini").string(), "--alarms", log.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(CrLfLines(ReadFile(dir_ / "pass_alarms.csv")).size(), 4u);
}

// A limits file of 128 MB is read line by line: the tool's memory stays that of a small run.
TEST_F(AnalysisCli, HugeLimitsFileKeepsMemoryFlat) {
  if (testing_support::kAddressSanitizer) GTEST_SKIP() << "resident memory means nothing here";
  const fs::path log = Log("pass.kss");
  {
    std::FILE* out = std::fopen((dir_ / "huge.txt").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string block = [] {
      std::string text;
      for (int i = 0; i < 1 << 14; ++i) text += "# a comment line of some length, repeated\n";
      return text;
    }();
    for (std::size_t written = 0; written < (std::size_t{128} << 20); written += block.size()) {
      std::fwrite(block.data(), 1, block.size(), out);
    }
    std::fputs("battery voltage; 6600; 7000; 8300; 8500\n", out);
    std::fclose(out);
  }
  const ChildRun run = Tool({"--limits", (dir_ / "huge.txt").string(), "--alarms", log.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(CrLfLines(ReadFile(dir_ / "pass_alarms.csv")).size(), 4u);
  EXPECT_LT(run.max_rss_kib, 64 * 1024) << "KiB";
  fs::remove(dir_ / "huge.txt");
}

TEST_F(AnalysisCli, AlarmsOfTheSampleWithTheExampleLimits) {
  const fs::path sample = fs::path(VESKAR1_SAMPLES) / "pass_2013-12-01.kss";
  const ChildRun run =
      Tool({"--limits", (fs::path(VESKAR1_SAMPLES) / "limits_example.txt").string(), "--alarms",
            "--passes", "--output-dir", dir_.path().string(), sample.string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("pass 1: 2013-12-01T09:41:00.000Z to 2013-12-01T09:48:23.383Z, "
                         "443.383 s, 40 records, 0 packet counter gaps (0 missed frames), "
                         "0 boot counter changes, 1 red, 11 yellow\n"),
            std::string::npos)
      << run.out;
  // The example's illustrative limits show each colour: three values turn yellow, one of them
  // red once (records 5 to 7 cross 30 and 34), so a newcomer sees every state.
  EXPECT_EQ(ReadFile(dir_ / "pass_2013-12-01_alarms.csv"),
            "record;time_utc;value;reading;state;limit\r\n"
            "5;2013-12-01T09:41:00.000Z;antenna 0 temp;33.45;YELLOW_HIGH;30\r\n"
            "6;2013-12-01T09:41:00.000Z;antenna 0 temp;34.32;RED_HIGH;34\r\n"
            "7;2013-12-01T09:41:00.000Z;antenna 0 temp;11.24;GREEN;\r\n"
            "10;2013-12-01T09:41:00.000Z;antenna 0 temp;32.57;YELLOW_HIGH;30\r\n"
            "11;2013-12-01T09:43:25.479Z;system current;402;YELLOW_HIGH;400\r\n"
            "12;2013-12-01T09:43:25.479Z;system current;330;GREEN;\r\n"
            "13;2013-12-01T09:43:25.479Z;antenna 0 temp;14.45;GREEN;\r\n"
            "14;2013-12-01T09:43:25.479Z;battery voltage;7456;YELLOW_HIGH;7450\r\n"
            "16;2013-12-01T09:43:25.479Z;battery voltage;7447;GREEN;\r\n"
            "19;2013-12-01T09:43:25.479Z;antenna 0 temp;30.52;YELLOW_HIGH;30\r\n"
            "21;2013-12-01T09:45:53.881Z;antenna 0 temp;20.01;GREEN;\r\n"
            "30;2013-12-01T09:45:53.881Z;system current;418;YELLOW_HIGH;400\r\n"
            "31;2013-12-01T09:48:23.383Z;system current;331;GREEN;\r\n"
            "36;2013-12-01T09:48:23.383Z;system current;411;YELLOW_HIGH;400\r\n"
            "37;2013-12-01T09:48:23.383Z;system current;386;GREEN;\r\n"
            "40;2013-12-01T09:48:23.383Z;system current;410;YELLOW_HIGH;400\r\n");
}

}  // namespace
}  // namespace veskar1
