// An export never destroys data: it refuses to replace a log that was read, leaves nothing
// behind when the tool is stopped by a signal or runs out of memory, keeps a replaced file's
// permission bits, copes with the longest names, and a lost standard output is a failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

namespace {

namespace fs = std::filesystem;
using veskar1::testing_support::ChildRun;
using veskar1::testing_support::ChildSetup;
using veskar1::testing_support::kAddressSanitizer;
using veskar1::testing_support::LeftTemporaries;
using veskar1::testing_support::ReadFile;
using veskar1::testing_support::RunTool;
using veskar1::testing_support::StandardOutput;
using veskar1::testing_support::TempDir;
using veskar1::testing_support::WriteFile;
using veskar1::tools::CountingLog;

// ---------------------------------------------------------------------------------------------
// An export whose target is one of the logs read

struct LogTarget {
  const char* name;
  // Makes the logs and returns the tool's arguments.
  std::function<std::vector<std::string>(const TempDir&)> make;
  const char* refused;               // the export that must not be written
  std::vector<const char*> written;  // the exports of the same run that are still written
  // Default tail of the expected message "<path>: not written: <reason>". The cases about the
  // limits, settings and token files override it with their own reason.
  const char* reason = "it is one of the logs read";
};

// Content for a limits file, passed with --limits or named by LIMITS_FILE. These cases need only
// that the tool reads it as a limits file.
constexpr std::string_view kLimitsLine = "battery voltage; 6600; 7000; 8300; 8500\n";

// Each case builds its files in a fresh folder, so every name below is relative to that folder.
// Every case asks for two exports: one whose target is a file the run reads, and one that must
// still be written.
const LogTarget kLogTargets[] = {
    {"csv_named_like_its_log",
     [](const TempDir& d) {
       // The --csv export of log.csv would be log.csv itself, since an export's name is the log's
       // stem plus the export's suffix.
       WriteFile(d / "log.csv", CountingLog(3));
       return std::vector<std::string>{"--csv", "--tlm", (d / "log.csv").string()};
     },
     "log.csv",
     {"log.tlm"}},
    {"report_named_like_its_log",
     [](const TempDir& d) {
       WriteFile(d / "r.tlm", CountingLog(3));
       return std::vector<std::string>{"--tlm", "--mag", (d / "r.tlm").string()};
     },
     "r.tlm",
     {"r_mag.csv"}},
    {"mag_file_is_an_earlier_input",
     [](const TempDir& d) {
       // The --mag export of m.kss is m_mag.csv, which is the other log on the same command line.
       // The refusal must hold even though the clash is with a different input.
       WriteFile(d / "m_mag.csv", CountingLog(3));
       WriteFile(d / "m.kss", CountingLog(2));
       return std::vector<std::string>{"--mag", "--csv", (d / "m_mag.csv").string(),
                                       (d / "m.kss").string()};
     },
     "m_mag.csv",
     {"m.csv"}},
    {"hard_link_to_the_log",
     [](const TempDir& d) {
       WriteFile(d / "a.kss", CountingLog(3));
       // The name differs but the file is the same: a check on names alone would take a.csv for a
       // new file.
       fs::create_hard_link(d / "a.kss", d / "a.csv");
       return std::vector<std::string>{"--csv", "--tlm", (d / "a.kss").string()};
     },
     "a.csv",
     {"a.tlm"}},
    {"symbolic_link_to_the_log",
     [](const TempDir& d) {
       WriteFile(d / "a.kss", CountingLog(3));
       // a.tlm resolves to a.kss, so the refusal must go by the file the name reaches, not by the
       // name.
       fs::create_symlink(d / "a.kss", d / "a.tlm");
       return std::vector<std::string>{"--tlm", "--csv", (d / "a.kss").string()};
     },
     "a.tlm",
     {"a.csv"}},
    {"output_folder_holds_a_link_to_the_log",
     [](const TempDir& d) {
       fs::create_directory(d / "out");
       WriteFile(d / "p.kss", CountingLog(3));
       // --output-dir moves the exports into out/, where the link under the --mag export's name
       // leads back to the log.
       fs::create_symlink(d / "p.kss", d / "out" / "p_mag.csv");
       return std::vector<std::string>{"--mag", "--csv", "--output-dir", (d / "out").string(),
                                       (d / "p.kss").string()};
     },
     "out/p_mag.csv",
     {"out/p.csv"}},
    {"table_is_an_earlier_input",
     [](const TempDir& d) {
       // Same as the --mag case above, for the --table export of t.kss.
       WriteFile(d / "t_table.csv", CountingLog(3));
       WriteFile(d / "t.kss", CountingLog(2));
       return std::vector<std::string>{"--table", "--csv", (d / "t_table.csv").string(),
                                       (d / "t.kss").string()};
     },
     "t_table.csv",
     {"t.csv"}},
    {"table_named_like_its_log",
     [](const TempDir& d) {
       WriteFile(d / "u_table.kss", CountingLog(3));
       // The log's stem already ends in _table, so its --table export is u_table_table.csv, a link
       // back to the log.
       fs::create_symlink(d / "u_table.kss", d / "u_table_table.csv");
       return std::vector<std::string>{"--table", "--mag", (d / "u_table.kss").string()};
     },
     "u_table_table.csv",
     {"u_table_mag.csv"}},
    // The other files a run reads are kept as the logs are. Once replaced, with exit 0.
    {"limits_file_named_like_the_alarms",
     [](const TempDir& d) {
       // u_alarms.csv is both the limits file read and the --alarms export of u.kss.
       WriteFile(d / "u_alarms.csv", kLimitsLine);
       WriteFile(d / "u.kss", CountingLog(3));
       return std::vector<std::string>{"--limits", (d / "u_alarms.csv").string(), "--alarms",
                                       "--csv", (d / "u.kss").string()};
     },
     "u_alarms.csv",
     {"u.csv"},
     "it is the limits file read"},
    {"limits_file_of_the_settings_linked_as_the_passes",
     [](const TempDir& d) {
       WriteFile(d / "limits.txt", kLimitsLine);
       WriteFile(d / "station.ini", std::string_view("LIMITS_FILE=limits.txt\n"));
       // The limits file is reached only through the settings' LIMITS_FILE. The --passes export
       // name of v.kss is a link to it.
       fs::create_symlink(d / "limits.txt", d / "v_passes.csv");
       WriteFile(d / "v.kss", CountingLog(3));
       return std::vector<std::string>{"--config", (d / "station.ini").string(), "--passes",
                                       "--mag", (d / "v.kss").string()};
     },
     "v_passes.csv",
     {"v_mag.csv"},
     "it is the limits file read"},
    {"settings_file_named_like_the_table",
     [](const TempDir& d) {
       // The settings file is named like the --csv export of w.kss; its content is one setting
       // line.
       WriteFile(d / "w.csv", std::string_view("SCREENSHOT=YES\n"));
       WriteFile(d / "w.kss", CountingLog(3));
       return std::vector<std::string>{"--config", (d / "w.csv").string(), "--csv", "--tlm",
                                       (d / "w.kss").string()};
     },
     "w.csv",
     {"w.tlm"},
     "it is the settings file read"},
    {"token_file_named_like_the_report",
     [](const TempDir& d) {
       WriteFile(d / "x.tlm", std::string_view("a-secret-token\n"));
       // The token file is named by absolute path in the settings. Its name is the --tlm export of
       // x.kss.
       WriteFile(d / "station.ini", "SATNOGS_TOKEN_FILE=" + (d / "x.tlm").string() + "\n");
       WriteFile(d / "x.kss", CountingLog(3));
       return std::vector<std::string>{"--config", (d / "station.ini").string(), "--tlm", "--csv",
                                       (d / "x.kss").string()};
     },
     "x.tlm",
     {"x.csv"},
     "it is the token file the settings name"},
};

// Lets gtest show the case by its name when a check fails, instead of the struct's bytes.
void PrintTo(const LogTarget& c, std::ostream* os) { *os << c.name; }

class LogTargets : public testing::TestWithParam<LogTarget> {};

TEST_P(LogTargets, AreRefusedAndTheOtherExportsWritten) {
  const LogTarget& c = GetParam();
  TempDir dir;
  const std::vector<std::string> args = c.make(dir);
  // A snapshot of every file before the run. directory_entry::is_regular_file follows symbolic
  // links, so a link is recorded under its own path with its target's bytes, and a hard link
  // appears as two entries.
  std::vector<std::pair<fs::path, std::string>> logs;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file()) logs.emplace_back(entry.path(), ReadFile(entry.path()));
  }
  const ChildRun run = RunTool(args, dir.path());
  // Exit 1: one refused export fails the run even though the other export is written.
  EXPECT_EQ(run.exit_code, 1) << run.err;
  // The message begins with the refused export's full path, e.g. "<dir>/log.csv: not written: it
  // is one of the logs read".
  EXPECT_NE(run.err.find((dir / c.refused).string() + ": not written: " + c.reason),
            std::string::npos)
      << run.err;
  // Every file from the snapshot must be byte for byte as it was: logs, links, and the limits,
  // settings and token files alike.
  for (const auto& [path, bytes] : logs) EXPECT_EQ(ReadFile(path), bytes) << path;
  for (const char* name : c.written) {
    EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
    EXPECT_NE(run.out.find((dir / name).string() + " written"), std::string::npos) << run.out;
  }
  EXPECT_EQ(run.out.find((dir / c.refused).string() + " written"), std::string::npos) << run.out;
}

// The name generator names each test by its case's name, which is why these names hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cli, LogTargets, testing::ValuesIn(kLogTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Stopped in the middle of an export

// A log whose CSV export takes long enough to be caught in the middle.
class LargeExport : public testing::Test {
 protected:
  // Enough frames that the export lasts long enough for the poll below to see its temporary file.
  static constexpr std::int64_t kFrames = 300'000;
  void SetUp() override {
    WriteFile(dir_ / "big.kss", CountingLog(kFrames));
    // An earlier export under the target name. Every stopped or failed run must leave it as it is.
    WriteFile(dir_ / "big.csv", std::string_view(kEarlier));
  }
  static constexpr std::string_view kEarlier = "an earlier export\r\n";
  TempDir dir_;
};

class StopSignals : public LargeExport, public testing::WithParamInterface<int> {};

TEST_P(StopSignals, RemoveTheTemporaryFileAndEndByTheSignal) {
  const int stop_signal = GetParam();
  bool caught_in_the_middle = false;
  ChildSetup setup;
  // Given the child's pid while it runs. Polls every 0.5 ms for a temporary file in the folder,
  // the sign that the export has begun, then sends the signal. After 60 s it sends the signal
  // anyway.
  setup.while_running = [&](pid_t pid) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
      if (!LeftTemporaries(dir_.path()).empty()) {
        caught_in_the_middle = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Sent even when no temporary was seen, so the child does not run on; the ASSERT below then
    // names the miss.
    kill(pid, stop_signal);
  };
  const ChildRun run = RunTool({"--csv", (dir_ / "big.kss").string()}, dir_.path(), setup);
  ASSERT_TRUE(caught_in_the_middle) << "the export ended before it could be stopped";
  // The tool must end by the same signal rather than exit, after removing its temporary file.
  EXPECT_EQ(run.signal, stop_signal) << run.err;
  EXPECT_EQ(LeftTemporaries(dir_.path()), std::vector<std::string>{});
  // The temporary never replaced the earlier export, so it is untouched.
  EXPECT_EQ(ReadFile(dir_ / "big.csv"), kEarlier);
}

INSTANTIATE_TEST_SUITE_P(Cli, StopSignals, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(strsignal(info.param)); });

// Under address-space limits from far too small to enough, the tool never aborts: it either
// succeeds or says which file ran out of memory, leaving no temporary file and the earlier export
// whole.
TEST_F(LargeExport, OutOfMemoryIsAMessageNeverAnAbort) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit";
  bool ran_out = false;
  // The limits rise from far too small to enough. mib << 20 gives bytes, e.g. 24 << 20 =
  // 25,165,824.
  for (rlim_t mib : {24, 28, 32, 48, 96, 192, 384}) {
    ChildSetup setup;
    setup.address_space_limit = mib << 20;
    const ChildRun run = RunTool({"--csv", (dir_ / "big.kss").string()}, dir_.path(), setup);
    // Adds the limit and the tool's standard error to every failure reported in this iteration.
    SCOPED_TRACE(std::to_string(mib) + " MiB: " + run.err);
    // Below what the dynamic loader needs to map the program's libraries it never starts: that
    // limit says nothing of the tool.
    if (run.err.find("error while loading shared libraries") != std::string::npos) continue;
    // An uncaught allocation failure ends in std::terminate and abort, which would show here as a
    // signal.
    EXPECT_EQ(run.signal, 0);
    // An ASSERT failure ends the whole test, so the remaining limits are not tried.
    ASSERT_TRUE(run.exit_code == 0 || run.exit_code == 1);
    if (run.exit_code == 1) {
      ran_out = true;
      // Either message counts as a handled failure: memory running out, or a thread that could not
      // be created under the limit.
      EXPECT_TRUE(run.err.find(": out of memory") != std::string::npos ||
                  run.err.find(": cannot start worker thread: ") != std::string::npos);
      // The text libstdc++ prints before aborting on an uncaught exception.
      EXPECT_EQ(run.err.find("terminate called"), std::string::npos);
    }
    EXPECT_EQ(LeftTemporaries(dir_.path()), std::vector<std::string>{});
    const std::string csv = ReadFile(dir_ / "big.csv");
    // A failed run may have left big.csv as it was. If the file changed, or the run succeeded, it
    // must be complete: a header plus one line per frame, 300,001 lines.
    if (run.exit_code == 0 || csv != kEarlier) {
      EXPECT_EQ(veskar1::testing_support::CrLfLines(csv).size(), 1u + kFrames);
    }
  }
  // Guards against every limit having been large enough, which would let the loop prove nothing.
  EXPECT_TRUE(ran_out) << "no limit was small enough to test running out of memory";
}

// ---------------------------------------------------------------------------------------------
// Names, modes and standard output

constexpr std::size_t kNameMaxForTest = 255;

// A 250-character log name: every export name fits the file system's limit, while the
// temporary name could not carry the whole name and its 14 extra characters.
TEST(ExportNames, LongLogNamesStillGetTheirExports) {
  TempDir dir;
  // With 246 characters, the longest export name, stem plus "_mag.csv", is 254 characters: one
  // under the limit of 255.
  const std::string stem(246, 'a');
  const fs::path log = dir / (stem + ".kss");
  WriteFile(log, CountingLog(3));
  const ChildRun run = RunTool({"--csv", "--tlm", "--mag", log.string()}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  for (const char* suffix : {".csv", ".tlm", "_mag.csv"}) {
    EXPECT_TRUE(fs::is_regular_file(dir / (stem + suffix))) << suffix;
  }
  EXPECT_EQ(LeftTemporaries(dir.path()), std::vector<std::string>{});
}

// A name too long for any file: the message names the export, not its temporary file.
TEST(ExportNames, ATooLongExportNameIsReportedByItsOwnName) {
  TempDir dir;
  // With 251 characters the log name, 255, just fits, but its --mag export, 259, does not.
  const std::string stem(kNameMaxForTest - 4, 'a');
  WriteFile(dir / (stem + ".kss"), CountingLog(3));
  const ChildRun run = RunTool({"--mag", (dir / (stem + ".kss")).string()}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  // rfind at position 0 checks that standard error begins with the export's own path followed by
  // ": ".
  EXPECT_EQ(run.err.rfind((dir / (stem + "_mag.csv")).string() + ": ", 0), 0u) << run.err;
  // The strerror text of ENAMETOOLONG.
  EXPECT_NE(run.err.find("File name too long"), std::string::npos) << run.err;
}

struct ModeCase {
  const char* name;
  int existing_mode;  // -1: no earlier export
  // Compared as whole permission sets, so any extra bit, setuid or sticky included, fails the
  // case.
  fs::perms expected;
};

// The first two cases expect a replaced file's bits unchanged; the last expects 0644 for a file
// that did not exist.
const ModeCase kModeCases[] = {
    {"private_stays_private", 0600, fs::perms(0600)},
    {"group_readable_stays", 0640, fs::perms(0640)},
    {"new_file_gets_the_usual_mode", -1, fs::perms(0644)},
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ExportModes : public testing::TestWithParam<ModeCase> {};

TEST_P(ExportModes, ReplacingKeepsThePermissionBits) {
  const ModeCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "p.kss", CountingLog(3));
  if (c.existing_mode >= 0) {
    WriteFile(dir / "p.csv", std::string_view("old\r\n"));
    // The bits are set after writing, so the umask cannot change them.
    fs::permissions(dir / "p.csv", fs::perms(c.existing_mode));
  }
  const ChildRun run = RunTool({"--csv", (dir / "p.kss").string()}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // fs::status follows links and returns the final file's permission bits.
  EXPECT_EQ(fs::status(dir / "p.csv").permissions(), c.expected);
  // A changed content proves the file was in fact replaced, not left in place.
  EXPECT_NE(ReadFile(dir / "p.csv"), "old\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cli, ExportModes, testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LostOutputCase {
  const char* name;
  StandardOutput output;
  const char* reason;
};

// Each reason is the strerror text the tool must report: /dev/full gives ENOSPC, a closed
// descriptor EBADF, and a pipe with no reader EPIPE.
const LostOutputCase kLostOutputCases[] = {
    {"disk_full", StandardOutput::kDevFull, "No space left on device"},
    {"closed", StandardOutput::kClosed, "Bad file descriptor"},
    // Once killed by SIGPIPE, with no message and no export.
    {"reader_gone", StandardOutput::kReaderGone, "Broken pipe"},
};

void PrintTo(const LostOutputCase& c, std::ostream* os) { *os << c.name; }

class LostStandardOutput : public testing::TestWithParam<LostOutputCase> {};

TEST_P(LostStandardOutput, IsAFailureAndNoExportReceivesTheSummary) {
  const LostOutputCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / "p.kss", CountingLog(3));
  ChildSetup setup;
  setup.standard_output = c.output;
  const ChildRun run = RunTool({"--csv", (dir / "p.kss").string()}, dir.path(), setup);
  // Exit 1 even though the export itself was written: losing the summary is a failure on its own.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("cannot write standard output: " + std::string(c.reason)),
            std::string::npos)
      << run.err;
  // The export holds the table only, whatever became of the descriptor of standard output.
  EXPECT_EQ(veskar1::testing_support::CrLfLines(ReadFile(dir / "p.csv")).size(), 1u + 3u);
}

INSTANTIATE_TEST_SUITE_P(Cli, LostStandardOutput, testing::ValuesIn(kLostOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
