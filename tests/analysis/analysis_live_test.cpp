// During live reception the batch tool announces each limited value entering red on standard
// error, once per entry, as the records arrive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "live_support.h"
#include "test_support.h"

#ifndef VESKAR1_CLI
#error "VESKAR1_CLI must name the batch tool's binary"
#endif

// Handed to posix_spawn so that the tool runs with this test's environment.
extern char** environ;

namespace veskar1 {
namespace {

using testing_support::ByteVector;
using testing_support::FakeTnc;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::ValuesWith;

// Persistence 2 means a value must read red on two records in a row before it counts as red.
// Battery readings 6500 on records 4 and 5 give one announcement at record 5. Reading 6400 on
// record 6 stays red and brings no new one. 9000 on records 9 and 10 gives the second.
TEST(LiveAlarms, ValueEnteringRedIsAnnouncedOnStandardError) {
  TempDir dir;
  testing_support::WriteFile(dir / "limits.txt",
                             std::string_view("battery voltage; 6600; 7000; 8300; 8500; 2\n"));
  // Battery: green, red once (persistence 2: no change), red twice (announced), still red, green,
  // red high twice (announced again).
  FakeTnc tnc({[](int fd) {
    // The text frame gets no record number: record 5 below is the fifth telemetry frame.
    FakeTnc::Send(fd, tools::KissFrame(tools::TimestampTextContent("2013-12-01 09:41:00.000 UTC")));
    int counter = 0;
    for (int volts : {7400, 6500, 7400, 6500, 6500, 6400, 7400, 7400, 9000, 9000}) {
      FakeTnc::Send(fd, tools::KissFrame(tools::EncodeTelemetryPayload(
                            ValuesWith({{0, 4}, {2, ++counter}, {16, volts}}))));
    }
  }});
  // With --until-closed, the fake TNC closing its connection after the last frame ends the tool,
  // so the waitpid below returns.
  std::vector<std::string> args = {VESKAR1_CLI, "--tcp", "127.0.0.1:" + std::to_string(tnc.port()),
                                   "--until-closed", "--log", (dir / "rx.kss").string(),
                                   "--limits", (dir / "limits.txt").string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and error go to files, so that the whole of standard error can be read once
  // the child exits.
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());  // not where ctest runs
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, VESKAR1_CLI, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int raw = 0;
  waitpid(pid, &raw, 0);
  const std::string err = ReadFile(dir / "err");
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << err;
  // The receiver log stamps records with the time of reception: the line names it.
  std::vector<std::string> announced;
  // Each announcement has its reception time in parentheses; the time is cut out. For example,
  // "…record 5 (T): battery…" becomes "…record 5: battery…", so the line compares equal from run
  // to run.
  for (std::size_t at = 0; (at = err.find("veskar1-decoder-cli: record ", at)) != std::string::npos;) {
    const std::size_t end = err.find('\n', at);
    const std::string line = err.substr(at, end - at);
    const std::size_t open = line.find(" ("), close = line.find("): ");
    ASSERT_NE(close, std::string::npos) << line;
    EXPECT_TRUE(line.substr(open + 2).find("UTC") != std::string::npos) << line;
    EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    announced.push_back(line.substr(0, open) + line.substr(close + 1));
    at = end;
  }
  EXPECT_EQ(announced,
            (std::vector<std::string>{
                "veskar1-decoder-cli: record 5: battery voltage 6500 is RED_LOW",
                "veskar1-decoder-cli: record 10: battery voltage 9000 is RED_HIGH"}))
      << err;
}

}  // namespace
}  // namespace veskar1
