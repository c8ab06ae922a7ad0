// The batch tool's live modes end to end: one line per record, the state on standard error,
// SIGTERM ending cleanly with exit 0 and the exports named after the receiver log, --until-closed
// for scripts (a reset connection included), the retry countdown, usage errors, followed paths
// that are no regular files, followed frame dumps, and frame dumps on the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <fstream>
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

class CliLive : public testing::Test {
 protected:
  // Starts the tool in the test's folder, its output going to files.
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {VESKAR1_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (io_ / "out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (io_ / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
    pid_t pid = -1;
    posix_spawn(&pid, VESKAR1_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  int Wait(pid_t pid) {
    int raw = 0;
    waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  int Run(const std::vector<std::string>& args) { return Wait(Start(args)); }
  // Waits at most 10 s, then kills the tool (a hang) and returns -2.
  int WaitWithin(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
      int raw = 0;
      if (waitpid(pid, &raw, WNOHANG) == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    Wait(pid);
    return -2;
  }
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

  TempDir dir_;
  TempDir io_;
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
}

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
    EXPECT_EQ(WaitWithin(Start({"--follow", name})), 1) << name << Err();
    EXPECT_NE(Err().find(std::string(name) + ": cannot follow: not a regular file"),
              std::string::npos)
        << name << Err();
  }
}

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

TEST_F(CliLive, DailyLogGoesToLogPathOfConfIni) {
  FakeTnc tnc({[](int fd) { FakeTnc::Send(fd, TelemetryFrame(1)); }});
  std::filesystem::create_directories(dir_ / "config" / "veskar1-decoder");
  std::filesystem::create_directories(dir_ / "logs");
  testing_support::WriteFile(dir_ / "config" / "veskar1-decoder" / "conf.ini",
                             "LOG_PATH=" + (dir_ / "logs").string() + "\n");
  const std::string old = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  const int status = Run({"--tcp", "127.0.0.1:" + std::to_string(tnc.port()), "--until-closed"});
  if (old.empty()) {
    unsetenv("XDG_CONFIG_HOME");
  } else {
    setenv("XDG_CONFIG_HOME", old.c_str(), 1);
  }
  EXPECT_EQ(status, 0) << Err();
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "logs")) {
    found = found || (e.path().filename().string().starts_with("veskar1_") &&
                      e.path().extension() == ".kss");
  }
  EXPECT_TRUE(found) << Err();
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
