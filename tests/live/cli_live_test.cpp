// The batch tool's live modes end to end: one line per record, the state on standard error,
// SIGTERM ending cleanly with exit 0 and the exports of the receiver logs written, --until-closed
// for scripts (a reset connection included), the retry countdown, usage errors, followed paths
// that are no regular files, followed frame dumps, frame dumps on the command line, and a table of
// session faults (the log, standard output, serial names).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "export/writers.h"
#include "live_support.h"
#include "test_support.h"

#ifndef VESKAR1_CLI
#error "VESKAR1_CLI must name the batch tool's binary"
#endif

extern char** environ;

namespace veskar1 {
namespace {

using testing_support::ByteVector;
using testing_support::FakeTnc;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::ValuesWith;

ByteVector TelemetryFrame(int counter) {
  return tools::KissFrame(
      tools::EncodeTelemetryPayload(ValuesWith({{0, 4}, {2, counter}, {16, 7400}})));
}

// Where the tool's standard output goes.
enum class StandardOutput {
  kFile,        // io_/out
  kNeverRead,   // a pipe the test never reads (`| sleep 60`)
  kReaderGone,  // a pipe whose reader has gone (`| head -2` after its lines)
  kPipe,        // a pipe the test reads into io_/out as it comes (`| cat > out`)
};

class CliLive : public testing::Test {
 protected:
  ~CliLive() override {
    if (pipe_reader_ >= 0) close(pipe_reader_);
    if (drain_.joinable()) drain_.join();
  }

  // Starts the tool in the test's folder, its standard error going to a file.
  pid_t Start(const std::vector<std::string>& args, StandardOutput out = StandardOutput::kFile) {
    std::vector<std::string> all = {VESKAR1_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (out == StandardOutput::kFile) {
      posix_spawn_file_actions_addopen(&actions, 1, (io_ / "out").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
      EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
      posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, (io_ / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
    pid_t pid = -1;
    posix_spawn(&pid, VESKAR1_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (fds[1] >= 0) {
      close(fds[1]);
      if (out == StandardOutput::kReaderGone) {
        close(fds[0]);
      } else if (out == StandardOutput::kPipe) {
        // Ends when the tool's end closes the pipe.
        drain_ = std::thread([fd = fds[0], path = io_ / "out"] {
          const int to = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          char chunk[65536];
          ssize_t n;
          while ((n = read(fd, chunk, sizeof chunk)) > 0) {
            if (write(to, chunk, static_cast<std::size_t>(n)) != n) break;
          }
          close(to);
          close(fd);
        });
      } else {
        pipe_reader_ = fds[0];
      }
    }
    return pid;
  }
  // The exit status; -1 when the tool was ended by a signal, or hung and had to be killed after
  // 20 s (a fault fails the test instead of hanging it).
  int Wait(pid_t pid) {
    int raw = 0;
    int status = -1;
    bool ended = false;
    for (int i = 0; i < 2000 && !ended; ++i) {
      ended = waitpid(pid, &raw, WNOHANG) == pid;
      if (ended) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
    }
    if (drain_.joinable()) drain_.join();  // all the tool printed is in io_/out
    return status;
  }
  int Run(const std::vector<std::string>& args) { return Wait(Start(args)); }
  // Waits for the tool's end, killing it after 20 s (a hang): the exit status, -1 when killed.
  int WaitWithin(pid_t pid) { return Wait(pid); }
  // Waits until standard error holds text (at most 20 s).
  bool WaitForErr(const std::string& text) {
    for (int i = 0; i < 2000; ++i) {
      if (Err().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string Out() { return ReadFile(io_ / "out"); }
  std::string Err() { return ReadFile(io_ / "err"); }

  // Waits until standard output holds n lines (at most 20 s). When they do not come, the tool
  // started as pid is ended, so that a failing test leaves no process behind.
  bool WaitForLines(int n, pid_t pid = -1) {
    for (int i = 0; i < 2000; ++i) {
      const std::string out = Out();
      if (std::count(out.begin(), out.end(), '\n') >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid > 0) {
      kill(pid, SIGKILL);
      Wait(pid);
    }
    return false;
  }
  // Waits until the log holds n telemetry records (at most 20 s).
  bool WaitForLogged(const std::filesystem::path& log, std::int64_t n) {
    for (int i = 0; i < 400; ++i) {
      RecordStore store;
      LoadLogFile(log, store);
      if (store.RecordCount() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  TempDir dir_;
  TempDir io_;
  int pipe_reader_ = -1;
  std::thread drain_;
};

// Runs with conf.ini's LOG_PATH naming dir_/logs, so that the receiver log is the daily file
// there.
class CliLiveDaily : public CliLive {
 protected:
  CliLiveDaily() {
    std::filesystem::create_directories(dir_ / "config" / "veskar1-decoder");
    std::filesystem::create_directories(dir_ / "logs");
    testing_support::WriteFile(dir_ / "config" / "veskar1-decoder" / "conf.ini",
                               "LOG_PATH=" + (dir_ / "logs").string() + "\n");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old != nullptr) saved_ = old;
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  ~CliLiveDaily() override {
    if (saved_) {
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  // The daily logs written, sorted.
  std::vector<std::filesystem::path> DailyLogs() {
    std::vector<std::filesystem::path> logs;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "logs")) {
      if (e.path().extension() == ".kss") logs.push_back(e.path());
    }
    std::sort(logs.begin(), logs.end());
    return logs;
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(CliLive, SigtermEndsCleanlyAndExportsNamedAfterTheReceiverLog) {
  std::atomic<bool> done{false};
  FakeTnc tnc({[&](int fd) {
    for (int i = 1; i <= 3; ++i) FakeTnc::Send(fd, TelemetryFrame(i));
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }});
  const pid_t pid = Start({"--tcp", "127.0.0.1:" + std::to_string(tnc.port()), "--log", "rx.kss",
                           "--csv", "--tlm", "--record", "3"});
  ASSERT_TRUE(WaitForLines(3)) << Out() << Err();
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid), 0) << Err();
  done = true;
  const std::string out = Out();
  EXPECT_NE(out.find("1  "), std::string::npos);
  EXPECT_NE(out.find("mode nominal  battery 7400 mV  uptime 0d 00:00:00\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("rx.kss: 3 telemetry records"), std::string::npos) << out;
  EXPECT_NE(out.find("rx.csv written"), std::string::npos) << out;
  const std::string err = Err();
  EXPECT_NE(err.find("Connected to 127.0.0.1:"), std::string::npos) << err;
  EXPECT_NE(err.find("logging to rx.kss"), std::string::npos) << err;
  // The exports hold what the receiver log holds.
  RecordStore store;
  ASSERT_TRUE(LoadLogFile(dir_ / "rx.kss", store).ok());
  EXPECT_EQ(store.RecordCount(), 3);
  EXPECT_EQ(ReadFile(dir_ / "rx.csv"), CsvTableText(store, "."));
  EXPECT_EQ(ReadFile(dir_ / "rx.tlm"), ReportText(store, 3, "."));
  // Our receiver's timestamps read back as the date and time alone, no command byte before them.
  EXPECT_EQ(store.Timestamp(1).View().find('\t'), std::string::npos) << store.Timestamp(1);
  EXPECT_TRUE(store.Timestamp(1).View().ends_with("0 UTC")) << store.Timestamp(1);
}

// Faults around a live session: it never hangs, never dies by a signal it did not ask for, says
// what went wrong and exits 1 when something was lost. "TNC" in args is the fake TNC's address.
struct LiveFault {
  const char* name;
  std::vector<std::string> args = {};
  std::function<void(const std::filesystem::path& dir)> setup = nullptr;
  int frames = 3;          // sent by the TNC, which then closes the connection
  bool tnc_closes = true;  // or keeps it open until the test ends
  StandardOutput out = StandardOutput::kFile;
  bool sigterm_once_logged = false;  // SIGTERM once rx.kss holds every frame
  // The TNC is quiet this long after its frames before it closes; with sigterm_after_lines, the
  // time between the last record line and SIGTERM.
  int quiet_ms = 0;
  int sigterm_after_lines = 0;  // > 0: SIGTERM once this many lines are out and quiet_ms passed
  int exit_code = 1;
  std::vector<std::string> err_has = {};
  std::vector<std::string> out_has = {};  // closing lines that must reach standard output
  std::string out_lacks = {};             // a summary that must not appear
  int csv_rows = -1;                      // rows of rx.csv; -1 for none written
};

void WriteThreeFrames(const std::filesystem::path& log) {
  testing_support::WriteFile(
      log, testing_support::Cat({TelemetryFrame(1), TelemetryFrame(2), TelemetryFrame(3)}));
}

const LiveFault kLiveFaults[] = {
    // Opening a FIFO for writing waits for a reader: reception stopped at the first frame.
    {.name = "LogIsAFifo",
     .args = {"--tcp", "TNC", "--until-closed", "--log", "rx.kss", "--csv"},
     .setup = [](const std::filesystem::path& dir) { mkfifo((dir / "rx.kss").c_str(), 0644); },
     .err_has = {"not logging: rx.kss: not a regular file\n", ": 3 frames not logged\n",
                 "nothing was logged this session; no export written\n"},
     .out_lacks = "rx.kss: "},
    // Frames that could not be logged are a failure, and no summary names the log as their home.
    {.name = "LogFolderMissing",
     .args = {"--tcp", "TNC", "--until-closed", "--log", "gone/rx.kss"},
     .err_has = {"not logging: gone/rx.kss: cannot open: No such file or directory\n",
                 ": 3 frames not logged\n"},
     .out_lacks = "gone/rx.kss: "},
    // Standard output never read: reception and the log go on, SIGTERM ends the run, the lines
    // that could not be printed are counted.
    {.name = "StandardOutputNeverRead",
     .args = {"--tcp", "TNC", "--log", "rx.kss", "--csv"},
     .frames = 20000,
     .tnc_closes = false,
     .out = StandardOutput::kNeverRead,
     .sigterm_once_logged = true,
     .err_has = {" record lines not printed: standard output blocked\n",
                 "the closing lines (summary, files written) not printed: standard output "
                 "blocked\n"},
     .csv_rows = 20000},
    // The closing lines come however long ago the last record line was printed: once lost, with
    // exit 0, when that was more than half a second before the end.
    {.name = "FollowQuietThenSigterm",
     .args = {"--follow", "rx.kss", "--csv"},
     .setup = [](const std::filesystem::path& dir) { WriteThreeFrames(dir / "rx.kss"); },
     .frames = 0,
     .quiet_ms = 700,
     .sigterm_after_lines = 3,
     .exit_code = 0,
     .out_has = {"rx.kss: 3 telemetry records", "rx.csv written\n"},
     .csv_rows = 3},
    {.name = "FollowQuietThenSigtermThroughAPipe",
     .args = {"--follow", "rx.kss", "--csv"},
     .setup = [](const std::filesystem::path& dir) { WriteThreeFrames(dir / "rx.kss"); },
     .frames = 0,
     .out = StandardOutput::kPipe,
     .quiet_ms = 700,
     .sigterm_after_lines = 3,
     .exit_code = 0,
     .out_has = {"rx.kss: 3 telemetry records", "rx.csv written\n"},
     .csv_rows = 3},
    {.name = "TncQuietThenCloses",
     .args = {"--tcp", "TNC", "--until-closed", "--log", "rx.kss", "--csv"},
     .quiet_ms = 700,
     .exit_code = 0,
     .out_has = {"127.0.0.1:", "rx.kss: 3 telemetry records", "rx.csv written\n"},
     .csv_rows = 3},
    {.name = "TncQuietThenClosesThroughAPipe",
     .args = {"--tcp", "TNC", "--until-closed", "--log", "rx.kss", "--csv"},
     .out = StandardOutput::kPipe,
     .quiet_ms = 700,
     .exit_code = 0,
     .out_has = {"127.0.0.1:", "rx.kss: 3 telemetry records", "rx.csv written\n"},
     .csv_rows = 3},
    // Standard output's reader gone: the session ends as on SIGTERM, with the log and exports.
    {.name = "StandardOutputReaderGone",
     .args = {"--tcp", "TNC", "--log", "rx.kss", "--csv"},
     .tnc_closes = false,
     .out = StandardOutput::kReaderGone,
     .err_has = {"cannot write standard output: Broken pipe\n"},
     .csv_rows = 3},
    // The same when following a log: the records read are exported.
    {.name = "FollowingStandardOutputReaderGone",
     .args = {"--follow", "rx.kss", "--csv"},
     .setup = [](const std::filesystem::path& dir) { WriteThreeFrames(dir / "rx.kss"); },
     .frames = 0,
     .out = StandardOutput::kReaderGone,
     .err_has = {"cannot write standard output: Broken pipe\n"},
     .csv_rows = 3},
    // udev's stable names hold colons: the device is tried, not refused as a bad speed.
    {.name = "SerialNameWithColons",
     .args = {"--serial", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
              "--until-closed"},
     .frames = 0,
     .err_has = {"Cannot open /dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0: No such "
                 "file or directory\n"}},
};

using testing_support::PrintTo;

class LiveFaults : public CliLive, public testing::WithParamInterface<LiveFault> {};

TEST_P(LiveFaults, EndAndSayWhat) {
  const LiveFault& c = GetParam();
  if (c.setup) c.setup(dir_.path());
  std::atomic<bool> done{false};
  FakeTnc tnc({[&](int fd) {
    ByteVector all;
    for (int i = 1; i <= c.frames; ++i) {
      const ByteVector frame = TelemetryFrame(i);
      all.insert(all.end(), frame.begin(), frame.end());
    }
    FakeTnc::Send(fd, all);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.quiet_ms));
    while (!c.tnc_closes && !done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }});
  std::vector<std::string> args = c.args;
  for (auto& a : args) {
    if (a == "TNC") a = "127.0.0.1:" + std::to_string(tnc.port());
  }
  const pid_t pid = Start(args, c.out);
  if (c.sigterm_once_logged) {
    EXPECT_TRUE(WaitForLogged(dir_ / "rx.kss", c.frames)) << "reception stalled: " << Err();
    kill(pid, SIGTERM);
  }
  if (c.sigterm_after_lines > 0) {
    EXPECT_TRUE(WaitForLines(c.sigterm_after_lines)) << Out() << Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(c.quiet_ms));
    kill(pid, SIGTERM);
  }
  const int status = Wait(pid);
  done = true;
  EXPECT_EQ(status, c.exit_code) << Err();
  const std::string err = Err();
  for (const std::string& text : c.err_has) EXPECT_NE(err.find(text), std::string::npos) << err;
  if (!c.out_lacks.empty() && c.out == StandardOutput::kFile) {
    EXPECT_EQ(Out().find(c.out_lacks), std::string::npos) << Out();
  }
  for (const std::string& text : c.out_has) {
    EXPECT_NE(Out().find(text), std::string::npos) << Out() << err;
  }
  if (c.csv_rows < 0) {
    EXPECT_FALSE(std::filesystem::exists(dir_ / "rx.csv"));
  } else {
    EXPECT_EQ(testing_support::CrLfLines(ReadFile(dir_ / "rx.csv")).size(),
              1u + static_cast<std::size_t>(c.csv_rows));
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, LiveFaults, testing::ValuesIn(kLiveFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliLive, UntilClosedEndsWithTheConnection) {
  FakeTnc tnc({[](int fd) {
    for (int i = 1; i <= 2; ++i) FakeTnc::Send(fd, TelemetryFrame(i));
  }});
  EXPECT_EQ(Run({"--tcp", "127.0.0.1:" + std::to_string(tnc.port()), "--until-closed", "--log",
                 "rx.kss", "--mag"}),
            0)
      << Err();
  EXPECT_NE(Err().find("closed the connection"), std::string::npos) << Err();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "rx_mag.csv"));
}

TEST_F(CliLive, UntilClosedTakesAResetForAClose) {
  FakeTnc tnc({[](int fd) {
    for (int i = 1; i <= 3; ++i) FakeTnc::Send(fd, TelemetryFrame(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const linger reset{1, 0};  // closing sends RST
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }});
  EXPECT_EQ(WaitWithin(Start({"--tcp", "127.0.0.1:" + std::to_string(tnc.port()), "--until-closed",
                              "--log", "rx.kss", "--csv"})),
            0)
      << Err();
  EXPECT_NE(Err().find("reset the connection"), std::string::npos) << Err();
  EXPECT_NE(Out().find("rx.kss: 3 telemetry records"), std::string::npos) << Out();
  EXPECT_TRUE(std::filesystem::exists(dir_ / "rx.csv"));
}

TEST_F(CliLive, RetryIsCountedDownOnStandardError) {
  int port;
  {
    FakeTnc probe({});
    port = probe.port();
  }
  const pid_t pid = Start({"--tcp", "127.0.0.1:" + std::to_string(port), "--log", "rx.kss"});
  const std::string refused =
      "Cannot connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused";
  const bool counted = WaitForErr(refused + "; retrying in 2 s\n" +
                                  "veskar1-decoder-cli: " + refused + "; retrying in 1 s\n");
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitWithin(pid), 0) << Err();
  EXPECT_TRUE(counted) << Err();
}

// Followed paths that are no regular files: refused at once, never a hang or a spinning core.
TEST_F(CliLive, FollowRefusesWhatIsNoRegularFile) {
  mkfifo((dir_ / "fifo.kss").c_str(), 0600);
  std::filesystem::create_symlink("/dev/zero", dir_ / "zero.kss");
  std::filesystem::create_directory(dir_ / "logs.kss");
  for (const char* name : {"fifo.kss", "zero.kss", "logs.kss"}) {
    // An earlier export of the name stays as it was: nothing was read to replace it.
    const std::filesystem::path csv = dir_ / OutputName(name, kCsvSuffix).string();
    testing_support::WriteFile(csv, std::string_view("earlier\r\n"));
    EXPECT_EQ(WaitWithin(Start({"--follow", name, "--csv"})), 1) << name << Err();
    EXPECT_NE(Err().find(std::string(name) + ": cannot follow: not a regular file"),
              std::string::npos)
        << name << Err();
    EXPECT_NE(Err().find("no export written"), std::string::npos) << name << Err();
    EXPECT_EQ(ReadFile(csv), "earlier\r\n") << name;
  }
}

// A followed log's timestamp text is outside input: an escape sequence in it never reaches the
// terminal through the record lines.
TEST_F(CliLive, ControlCharactersOfATimestampNeverReachStandardOutput) {
  ByteVector log = tools::KissFrame(tools::TimestampTextContent("2024-03-05 14:03:12\x1b[2J UTC"));
  const ByteVector frame = TelemetryFrame(1);
  log.insert(log.end(), frame.begin(), frame.end());
  testing_support::WriteFile(dir_ / "rx.kss", log);
  const pid_t pid = Start({"--follow", "rx.kss"});
  ASSERT_TRUE(WaitForLines(1, pid)) << Out() << Err();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitWithin(pid), 0) << Err();
  EXPECT_EQ(Out().find('\x1b'), std::string::npos) << Out();
  EXPECT_NE(Out().find("2024-03-05 14:03:12?[2J UTC"), std::string::npos) << Out();
}

// A followed log's timestamp text as the record line and the alarm line show it: trimmed by the
// rule the window's tables and alarm list show it by, so both show the same text for a record.
struct ShownTimestampCase {
  const char* name;
  std::string_view text;  // after the frame's command byte (a tab)
};

const ShownTimestampCase kShownTimestampCases[] = {
    {"Plain", "2024-03-05 14:03:12 UTC"},
    {"BlankAfterTheCommandByte", " 2024-03-05 14:03:12 UTC"},
    {"EndsInCarriageReturn", "2024-03-05 14:03:12 UTC\r"},
    {"EndsInLineFeedAndVerticalTab", "2024-03-05 14:03:12 UTC\n\v"},
    {"EndsInLatin1NoBreakSpace", "2024-03-05 14:03:12 UTC\xA0"},
    {"BeginsWithFormFeed", "\f2024-03-05 14:03:12 UTC"},
};

class ShownTimestamps : public CliLive, public testing::WithParamInterface<ShownTimestampCase> {};

TEST_P(ShownTimestamps, RecordAndAlarmLinesShowWhatTheWindowShows) {
  testing_support::WriteFile(dir_ / "limits.txt",
                             std::string_view("battery voltage; 6600; 7000; 8300; 8500\n"));
  ByteVector log = tools::KissFrame(tools::TimestampTextContent(GetParam().text));
  const ByteVector red =
      tools::KissFrame(tools::EncodeTelemetryPayload(ValuesWith({{0, 4}, {2, 1}, {16, 6500}})));
  log.insert(log.end(), red.begin(), red.end());
  testing_support::WriteFile(dir_ / "rx.kss", log);
  const pid_t pid = Start({"--follow", "rx.kss", "--limits", "limits.txt"});
  EXPECT_TRUE(WaitForLines(1, pid)) << Out() << Err();
  EXPECT_TRUE(WaitForErr(": record 1 (")) << Err();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitWithin(pid), 0) << Err();
  EXPECT_NE(Out().find("1  2024-03-05 14:03:12 UTC  mode "), std::string::npos) << Out();
  EXPECT_NE(Err().find(": record 1 (2024-03-05 14:03:12 UTC): battery voltage 6500 is RED_LOW\n"),
            std::string::npos)
      << Err();
}

INSTANTIATE_TEST_SUITE_P(Cli, ShownTimestamps, testing::ValuesIn(kShownTimestampCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliLive, FollowedFileSwappedForAFifoEndsWithItsExports) {
  const ByteVector two = testing_support::Cat({TelemetryFrame(1), TelemetryFrame(2)});
  testing_support::WriteFile(dir_ / "rx.kss", two);
  testing_support::WriteFile(io_ / "copy.kss", two);
  const pid_t pid = Start({"--follow", "rx.kss", "--csv"});
  ASSERT_TRUE(WaitForLines(2, pid)) << Out() << Err();
  mkfifo((dir_ / "fifo").c_str(), 0600);
  std::filesystem::rename(dir_ / "fifo", dir_ / "rx.kss");
  EXPECT_EQ(WaitWithin(pid), 1) << Err();
  EXPECT_NE(Err().find("rx.kss: cannot follow: not a regular file"), std::string::npos) << Err();
  RecordStore store;
  ASSERT_TRUE(LoadLogFile(io_ / "copy.kss", store).ok());
  EXPECT_EQ(ReadFile(dir_ / "rx.csv"), CsvTableText(store, "."));
}

TEST_F(CliLive, FollowedFrameDumpPrintsEachLineAsItComes) {
  const auto line = [](int counter, int second) {
    const ByteVector frame = tools::EncodeTelemetryPayload(ValuesWith({{0, 4}, {2, counter}}));
    std::string text = "2024-03-05 14:03:1" + std::to_string(second) + "|";
    for (std::size_t i = 1; i < frame.size(); ++i) {
      static constexpr char kDigits[] = "0123456789abcdef";
      text += kDigits[frame[i] >> 4];
      text += kDigits[frame[i] & 15];
    }
    return text + "\n";
  };
  testing_support::WriteFile(dir_ / "dump.txt", line(1, 1));
  const pid_t pid = Start({"--follow", "dump.txt", "--mag"});
  ASSERT_TRUE(WaitForLines(1, pid)) << Out() << Err();
  {
    std::ofstream out(dir_ / "dump.txt", std::ios::app);
    out << line(2, 2);
  }
  ASSERT_TRUE(WaitForLines(2, pid)) << Out() << Err();
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitWithin(pid), 0) << Err();
  EXPECT_NE(Out().find("2  2024-03-05 14:03:12.000 UTC  mode nominal"), std::string::npos) << Out();
  EXPECT_NE(ReadFile(dir_ / "dump_mag.csv").find("\r\n2024-03-05 14:03:12.000 UTC;"),
            std::string::npos);
}

TEST_F(CliLiveDaily, DailyLogGoesToLogPathOfConfIni) {
  FakeTnc tnc({[](int fd) { FakeTnc::Send(fd, TelemetryFrame(1)); }});
  EXPECT_EQ(Run({"--tcp", "127.0.0.1:" + std::to_string(tnc.port()), "--until-closed"}), 0)
      << Err();
  const auto logs = DailyLogs();
  ASSERT_EQ(logs.size(), 1u) << Err();
  EXPECT_TRUE(logs[0].filename().string().starts_with("veskar1_")) << logs[0];
}

// The exports at the end of a session hold the whole of the day's log, every session's records,
// as the batch tool reads them; a session that logged nothing leaves the earlier exports alone.
TEST_F(CliLiveDaily, ExportsHoldEverySessionOfTheDay) {
  auto session = [&](int first, int count) {
    FakeTnc tnc({[&](int fd) {
      for (int i = first; i < first + count; ++i) FakeTnc::Send(fd, TelemetryFrame(i));
    }});
    return Run({"--tcp", "127.0.0.1:" + std::to_string(tnc.port()), "--until-closed", "--csv"});
  };
  ASSERT_EQ(session(1, 2), 0) << Err();
  ASSERT_EQ(session(3, 3), 0) << Err();
  const auto logs = DailyLogs();
  if (logs.size() > 1) GTEST_SKIP() << "the sessions ran across UTC midnight";
  ASSERT_EQ(logs.size(), 1u) << Err();
  const std::filesystem::path csv = std::filesystem::path(logs[0]).replace_extension(".csv");
  const std::string after_two = ReadFile(csv);
  EXPECT_EQ(testing_support::CrLfLines(after_two).size(), 1u + 5) << after_two;
  std::filesystem::create_directory(dir_ / "batch");
  ASSERT_EQ(Run({"--csv", "--output-dir", (dir_ / "batch").string(), logs[0].string()}), 0);
  EXPECT_EQ(after_two, ReadFile(dir_ / "batch" / csv.filename()));

  int port;
  {
    FakeTnc probe({});
    port = probe.port();
  }
  EXPECT_EQ(Run({"--tcp", "127.0.0.1:" + std::to_string(port), "--until-closed", "--csv"}), 1);
  EXPECT_NE(Err().find("nothing was logged this session; no export written"), std::string::npos)
      << Err();
  EXPECT_EQ(ReadFile(csv), after_two);
}

TEST_F(CliLive, TncNotThereWithUntilClosedFails) {
  int port;
  {
    FakeTnc probe({});
    port = probe.port();
  }
  EXPECT_EQ(
      Run({"--tcp", "127.0.0.1:" + std::to_string(port), "--until-closed", "--log", "rx.kss"}), 1);
  EXPECT_NE(Err().find("Connection refused"), std::string::npos) << Err();
}

TEST_F(CliLive, BadUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {"--tcp", "localhost:8001", "a.kss"},
      {"--tcp", "localhost:8001", "--serial", "/dev/ttyS0"},
      {"--follow", "a.kss", "--log", "b.kss"},
      {"--until-closed", "a.kss"},
      {"--tcp", "localhost"},
      {"--serial", "/dev/ttyS0:12345"},
      {"--tcp"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(Run(args), 2) << shown;
    EXPECT_NE(Err().find("usage:"), std::string::npos) << shown << Err();
  }
}

TEST_F(CliLive, FrameDumpSummaryCountsLinesNotFrames) {
  const ByteVector frame = tools::EncodeTelemetryPayload(ValuesWith({{0, 4}, {2, 7}}));
  std::string hex;
  for (std::size_t i = 1; i < frame.size(); ++i) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[frame[i] >> 4];
    hex += kDigits[frame[i] & 15];
  }
  testing_support::WriteFile(
      dir_ / "dump.txt",
      "2024-03-05 14:03:12|" + hex + "\nnot a frame\n2024-03-05T14:03:13Z|" + hex + "\n");
  EXPECT_EQ(Run({"--mag", "dump.txt"}), 0) << Err();
  EXPECT_NE(Out().find("dump.txt: 2 telemetry records, 2 frames, 0 skipped, 1 lines not frames\n"),
            std::string::npos)
      << Out();
  EXPECT_NE(ReadFile(dir_ / "dump_mag.csv").find("\r\n2024-03-05 14:03:13.000 UTC;"),
            std::string::npos);
}

}  // namespace
}  // namespace veskar1
