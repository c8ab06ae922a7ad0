// The batch tool end to end: exit statuses, usage, summaries, exports beside the last file or in
// an output folder, errors that name what failed, and the locale's decimal separator.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoder/ax25_address.h"
#include "decoder/timestamp_frame.h"
#include "export/writers.h"
#include "loading/log_files.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

#ifndef VESKAR1_CLI
#error "VESKAR1_CLI must name the batch tool's binary"
#endif
#ifndef VESKAR1_GOLDEN
#error "VESKAR1_GOLDEN must name the folder of the tool's expected outputs"
#endif
#ifndef VESKAR1_SAMPLES
#error "VESKAR1_SAMPLES must name the samples folder"
#endif

namespace veskar1 {
namespace {

using testing_support::ByteVector;
using testing_support::CrLfLines;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::ValuesWith;

// status stays -1 when the shell did not exit normally, for example when it was killed by a
// signal.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Wraps text in single quotes for the shell; each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class Cli : public testing::Test {
 protected:
  // Runs the tool in the test's folder with the given environment settings.
  ToolRun Tool(const std::vector<std::string>& args, const std::string& env = "LC_ALL=C") {
    // The tool runs with dir_ as its working folder, so relative file arguments and default
    // exports land there. The env prefix sets the locale, by default LC_ALL=C, which gives "." as
    // the decimal point.
    std::string command = std::string("cd ") + Quote(dir_.path().string()) + " && env " + env +
                          " " + Quote(VESKAR1_CLI);
    for (const std::string& a : args) command += std::string(" ") + Quote(a);
    const auto out = io_.path() / "out";
    const auto err = io_.path() / "err";
    // stdout and stderr go to files in io_, apart from dir_, so dir_.Entries() sees only what the
    // tool itself wrote.
    command += std::string(" >") + Quote(out.string()) + " 2>" + Quote(err.string());
    ToolRun run;
    const int raw = std::system(command.c_str());
    // WIFEXITED and WEXITSTATUS decode the wait status that std::system returns into the tool's
    // exit code.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
  }

  // A log of n telemetry frames with value 2 counting from first.
  std::filesystem::path Log(const std::string& name, int n, int first = 1) {
    ByteVector log;
    // The timestamp frame comes first, so every record that follows is timed at 09:41:00.000 UTC.
    tools::AppendKissFrame(log, tools::TimestampTextContent("2013-12-01 09:41:00.000 UTC"));
    tools::AppendKissFrame(log, tools::EncodeTelemetryPayload(ValuesWith({{0, 4}}), "DK3WN"));
    // Only these n frames are counted as telemetry records: a log made with n = 3 reports "3
    // telemetry records". Value 41 (39.5) and value 37 (-1500) are what the locale tests look for.
    for (int i = 0; i < n; ++i) {
      tools::AppendKissFrame(log, tools::EncodeTelemetryPayload(ValuesWith(
                                      {{0, 4}, {2, first + i}, {41, 39.5}, {37, -1500}})));
    }
    testing_support::WriteFile(dir_ / name, log);
    return dir_ / name;
  }

  TempDir dir_;
  TempDir io_;  // the tool's captured output, apart from the files it writes
};

TEST_F(Cli, HelpAndVersion) {
  const ToolRun help = Tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: veskar1-decoder-cli"), std::string::npos) << help.out;
  const ToolRun version = Tool({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 checks that the output starts with the tool's name followed by a space.
  EXPECT_EQ(version.out.rfind("veskar1-decoder-cli ", 0), 0u) << version.out;
}

TEST_F(Cli, BadUsageExitsWithTwoAndShowsUsage) {
  Log("a.kss", 1);
  // Covers options missing their argument, record numbers that are not whole integers ("2abc",
  // "3.5"), and options combined in ways the tool refuses. Each must exit 2, print usage on stderr
  // and print nothing on stdout.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--bogus", "a.kss"},
      {"a.kss", "--record"},
      {"--record", "x", "a.kss"},
      {"--record", "2abc", "a.kss"},
      {"a.kss", "--raw"},
      {"--raw", "x", "a.kss"},
      {"--raw", "3.5", "a.kss"},
      {"--csv"},
      {"a.kss", "--output-dir"},
      {"--upload"},
      {"--upload", "--csv", "a.kss"},
      // Once a run that wrote nothing and exited 0.
      {"--upload", "--table", "a.kss"},
      {"--upload", "--passes", "a.kss"},
      {"--upload", "--alarms", "--limits", "limits.txt", "a.kss"},
      {"--config"},
      {"--fetch-satnogs", "2026-12-01"},
      {"--fetch-satnogs", "2026-12-01", "2026-12-02", "a.kss"},
      {"--fetch-satnogs", "2026-12-01", "2026-12-02", "--upload"},
      {"--fetch-satnogs", "2026-12-01", "2026-12-02", "--tcp", "localhost:8001"},
  };
  for (const auto& args : cases) {
    const ToolRun run = Tool(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(run.status, 2) << shown;
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << shown << run.err;
    EXPECT_EQ(run.out, "") << shown;
  }
  // No malformed command may leave any file behind.
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"a.kss"});
}

TEST_F(Cli, DecodesAndExportsTheSampleLog) {
  const auto sample = std::filesystem::path(VESKAR1_SAMPLES) / "pass_2013-12-01.kss";
  std::filesystem::copy_file(sample, dir_ / "pass_2013-12-01.kss");
  const ToolRun run = Tool({"--csv", "--mag", "--tlm", "--record", "40", "pass_2013-12-01.kss"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The summary line counts records, frames and skipped frames with their reasons.
  EXPECT_NE(run.out.find("pass_2013-12-01.kss: 40 telemetry records, 51 frames, 7 skipped "
                         "(5 other station, 2 not telemetry)\n"),
            std::string::npos)
      << run.out;

  // The tool writes what the core writes for the same records.
  RecordStore store;
  // Loading the same log into a fresh store gives the reference. The core writers with "." as
  // separator must match the tool's files under LC_ALL=C byte for byte.
  ASSERT_TRUE(LoadLogFile(dir_ / "pass_2013-12-01.kss", store).ok());
  EXPECT_EQ(ReadFile(dir_ / "pass_2013-12-01.csv"), CsvTableText(store, "."));
  EXPECT_EQ(ReadFile(dir_ / "pass_2013-12-01_mag.csv"), MagFileText(store, "."));
  EXPECT_EQ(ReadFile(dir_ / "pass_2013-12-01.tlm"), ReportText(store, 40, "."));
  for (const char* name :
       {"pass_2013-12-01.csv", "pass_2013-12-01_mag.csv", "pass_2013-12-01.tlm"}) {
    EXPECT_NE(run.out.find(std::string(name) + " written\n"), std::string::npos) << run.out;
  }
}

TEST_F(Cli, BothSamplesLoadAsOneRun) {
  for (const char* name : {"pass_2013-12-01.kss", "pass_2013-12-01_binary_timestamps.kss"}) {
    std::filesystem::copy_file(std::filesystem::path(VESKAR1_SAMPLES) / name, dir_ / name);
  }
  const ToolRun run =
      Tool({"--mag", "pass_2013-12-01.kss", "pass_2013-12-01_binary_timestamps.kss"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines =
      CrLfLines(ReadFile(dir_ / "pass_2013-12-01_binary_timestamps_mag.csv"));
  // One header line, then 40 records from the first file and 30 from the second, in the order the
  // files were given.
  ASSERT_EQ(lines.size(), 1u + 40 + 30);
  EXPECT_EQ(lines[1].rfind("\t2013-12-01 09:41:00.000 UTC;", 0), 0u) << lines[1];
  EXPECT_EQ(lines[41].rfind("2013-12-01 11:19:30.000 UTC;", 0), 0u) << lines[41];
}

TEST_F(Cli, MissingFileAmongSeveral) {
  Log("a.kss", 3);
  Log("b.kss", 2, 100);
  // A missing file makes the exit status 1, but the files around it are still loaded and exported.
  const ToolRun run = Tool({"--csv", "a.kss", "missing.kss", "b.kss"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("missing.kss"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("a.kss: 3 telemetry records"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("b.kss: 2 telemetry records"), std::string::npos) << run.out;
  // Exported beside the last file loaded, with the records of both.
  const std::vector<std::string> lines = CrLfLines(ReadFile(dir_ / "b.csv"));
  ASSERT_EQ(lines.size(), 1u + 3 + 2);
  EXPECT_EQ(lines[5].substr(0, 15), "4.00;0.00;101.0");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a.csv"));
}

TEST_F(Cli, NoReadableFileExportsNothing) {
  const ToolRun run = Tool({"--csv", "missing.kss"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("missing.kss"), std::string::npos) << run.err;
  EXPECT_TRUE(dir_.Entries().empty());
}

TEST_F(Cli, ReportOfARecordThatDoesNotExist) {
  Log("a.kss", 5);
  // 6 is one past the last record and 0 is below the first. The error names the record asked for
  // and the count of 5, no .tlm is written, but the CSV export still goes ahead.
  for (const char* record : {"6", "0", "99"}) {
    const ToolRun run = Tool({"--csv", "--tlm", "--record", record, "a.kss"});
    EXPECT_EQ(run.status, 1) << record;
    EXPECT_NE(run.err.find(std::string("record ") + record), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("5 records"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "a.tlm")) << record;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "a.csv")) << "the rest is still done";
  }
}

TEST_F(Cli, RawRecordOfTheSampleByteForByte) {
  std::filesystem::copy_file(std::filesystem::path(VESKAR1_SAMPLES) / "pass_2013-12-01.kss",
                             dir_ / "pass_2013-12-01.kss");
  const ToolRun run = Tool({"--raw", "3", "pass_2013-12-01.kss"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // --raw prints to stdout and must match the stored expected text exactly.
  EXPECT_EQ(run.out, ReadFile(std::filesystem::path(VESKAR1_GOLDEN) / "pass_2013-12-01_raw_3.txt"));
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"pass_2013-12-01.kss"}) << "no file written";
}

// A record out of range is refused as --record's is, and the rest of the run is still done.
TEST_F(Cli, RawOfARecordThatDoesNotExist) {
  Log("a.kss", 5);
  // For each out-of-range number, --raw must fail with the same error text as --record, print no
  // record, and still write the CSV.
  for (const char* record : {"6", "0", "-1"}) {
    const ToolRun raw = Tool({"--csv", "--raw", record, "a.kss"});
    const ToolRun report = Tool({"--tlm", "--record", record, "a.kss"});
    EXPECT_EQ(raw.status, 1) << record;
    EXPECT_EQ(raw.err, report.err) << record;
    EXPECT_EQ(raw.out.find("record " + std::string(record) + " of"), std::string::npos) << raw.out;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "a.csv")) << "the rest is still done";
  }
}

TEST_F(Cli, OutputFolder) {
  Log("a.kss", 2);
  std::filesystem::create_directory(dir_ / "out");
  // The output folder is resolved against the tool's working folder, dir_, and nothing is written
  // beside the log.
  const ToolRun run = Tool({"--csv", "--mag", "--tlm", "--output-dir", "out", "a.kss"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"a.csv", "a_mag.csv", "a.tlm"}) {
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
  }
}

TEST_F(Cli, UnwritableOutputIsAnError) {
  Log("a.kss", 2);
  // The tool does not create a missing output folder. Each failed export is named on stderr, the
  // load summary still appears, and the exit status is 1.
  const ToolRun run = Tool({"--csv", "--mag", "--output-dir", "nowhere", "a.kss"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("nowhere/a.csv"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nowhere/a_mag.csv"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("a.kss: 2 telemetry records"), std::string::npos) << run.out;
}

TEST_F(Cli, PointUnderTheCLocale) {
  Log("a.kss", 1);
  ASSERT_EQ(Tool({"--csv", "--mag", "a.kss"}, "LC_ALL=C").status, 0);
  EXPECT_NE(ReadFile(dir_ / "a.csv").find(";39.50;"), std::string::npos);
  EXPECT_NE(ReadFile(dir_ / "a_mag.csv").find(";-1.5;0;0;1.5;0\r\n"), std::string::npos);
}

// A locale whose decimal separator is a comma: the system's German locale, else one built with
// localedef into a private folder; the test is skipped where neither can be had.
std::string CommaLocaleEnv(const std::filesystem::path& scratch) {
  // Probes the locale in this process, then restores the saved one so later tests run unchanged.
  // The name is copied into a std::string first because setlocale's returned text may be
  // overwritten by the next call.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  const bool installed = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  std::setlocale(LC_ALL, saved.c_str());
  if (installed) return "LC_ALL=de_DE.UTF-8";
  const auto locales = scratch / "locales";
  std::filesystem::create_directories(locales);
  // Fallback: compile a German UTF-8 locale into the scratch folder; LOCPATH in the returned
  // settings points the C library at it.
  const std::string command = std::string("localedef -i de_DE -f UTF-8 ") +
                              Quote((locales / "de_DE.UTF-8").string()) + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 || !std::filesystem::exists(locales / "de_DE.UTF-8")) {
    // An empty string tells the caller to skip the test.
    return "";
  }
  return std::string("LOCPATH=") + Quote(locales.string()) + " LC_ALL=de_DE.UTF-8";
}

TEST_F(Cli, CommaUnderACommaLocale) {
  const std::string env = CommaLocaleEnv(io_.path());
  if (env.empty()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  Log("a.kss", 1);
  const ToolRun run = Tool({"--csv", "--mag", "--tlm", "a.kss"}, env);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string csv = ReadFile(dir_ / "a.csv");
  // Under the comma locale, values use a decimal comma and no decimal point remains.
  EXPECT_NE(csv.find(";39,50;"), std::string::npos);
  EXPECT_EQ(csv.find("39.50"), std::string::npos);
  // The record line still ends with a semicolon, so the field separator is unchanged by the
  // locale.
  EXPECT_EQ(CrLfLines(csv)[1].size() - CrLfLines(csv)[1].find_last_of(';'), 1u);
  EXPECT_NE(ReadFile(dir_ / "a_mag.csv").find(";-1,5;0;0;1,5;0\r\n"), std::string::npos);
}

}  // namespace
}  // namespace veskar1

namespace veskar1 {
namespace {

// The analysis table is the same bytes under any locale: "." as the decimal point, commas
// between fields.
TEST_F(Cli, TableIsTheSameUnderACommaLocale) {
  Log("a.kss", 2);
  // The output folder does not exist yet, so this first run must fail with status 1.
  ASSERT_EQ(Tool({"--table", "--output-dir", "c", "a.kss"}).status, 1) << "no folder c yet";
  std::filesystem::create_directory(dir_ / "c");
  const ToolRun run = Tool({"--table", "--output-dir", "c", "a.kss"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("c/a_table.csv written"), std::string::npos) << run.out;
  const std::string table = ReadFile(dir_ / "c" / "a_table.csv");
  const std::vector<std::string> lines = CrLfLines(table);
  ASSERT_EQ(lines.size(), 3u) << table;
  EXPECT_EQ(lines[0].substr(0, 42), "record,time_utc,operational mode,boot coun");
  EXPECT_EQ(lines[1].substr(0, 34), "1,2013-12-01T09:41:00.000Z,4,0,1,0");
  EXPECT_NE(lines[2].find(",39.5,"), std::string::npos) << lines[2];
  // Fields minus one: 2 + kValueCount fields need exactly that many commas, so no number may add a
  // comma of its own.
  EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), ','), 2 + kValueCount - 1);

  const std::string env = CommaLocaleEnv(io_.path());
  if (env.empty()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
  // Without --output-dir the table is written beside a.kss, and it must match the C-locale bytes
  // exactly.
  ASSERT_EQ(Tool({"--table", "a.kss"}, env).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "a_table.csv"), table);
}

}  // namespace
}  // namespace veskar1
