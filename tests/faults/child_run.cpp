// The batch tool as a child process.
#include "child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace veskar1::testing_support {

namespace fs = std::filesystem;

ChildRun RunTool(const std::vector<std::string>& args, const fs::path& dir,
                 const ChildSetup& setup) {
  // The child's standard output and error go to these files in dir; they are read, then removed,
  // once the child has ended.
  const fs::path out = dir / ".stdout", err = dir / ".stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    // Both files are opened before the switch, so .stdout exists even when standard output goes
    // elsewhere.
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    switch (setup.standard_output) {
      case StandardOutput::kFile:
        dup2(out_fd, 1);
        break;
      case StandardOutput::kDevFull:
        // On /dev/full every write fails with ENOSPC.
        dup2(open("/dev/full", O_WRONLY), 1);
        break;
      case StandardOutput::kClosed:
        close(1);
        break;
      // Descriptor 1 becomes a pipe whose read end is already closed, so a write raises SIGPIPE;
      // its default action is restored so it ends the process.
      case StandardOutput::kReaderGone: {
        int fds[2];
        if (pipe(fds) == 0) {
          dup2(fds[1], 1);
          close(fds[0]);
          close(fds[1]);
        }
        signal(SIGPIPE, SIG_DFL);
        break;
      }
    }
    dup2(err_fd, 2);
    // What the tool writes to its working folder (a fetched dump without --output-dir) lands in
    // the test's folder, never in the one the tests were started from.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // LC_ALL=C gives the tool the C locale whatever the tests run under.
    setenv("LC_ALL", "C", 1);
    umask(022);
    if (setup.file_size_limit > 0) {
      if (!setup.file_size_signal) signal(SIGXFSZ, SIG_IGN);
      // Soft and hard limits are equal, so the tool cannot raise them.
      const rlimit limit{setup.file_size_limit, setup.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (setup.address_space_limit > 0) {
      const rlimit limit{setup.address_space_limit, setup.address_space_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(VESKAR1_CLI)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VESKAR1_CLI, argv.data());
    // Reached only when execv fails; _exit skips the handlers and buffers copied from the parent.
    _exit(127);
  }
  // Runs before the wait, while the child may still be running.
  if (setup.while_running) setup.while_running(pid);
  ChildRun run;
  int status = 0;
  rusage usage{};
  if (setup.time_limit.count() > 0) {
    const auto end = std::chrono::steady_clock::now() + setup.time_limit;
    // Polls every 10 ms; at the deadline SIGKILL and a blocking wait4 reap the child, so no zombie
    // remains.
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() >= end) {
        run.timed_out = true;
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
        break;
      }
      usleep(10'000);
    }
  } else {
    wait4(pid, &status, 0, &usage);
  }
  // When a signal ended the child, exit_code keeps -1 and signal is set instead.
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  // On Linux ru_maxrss is given in KiB.
  run.max_rss_kib = usage.ru_maxrss;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  // Removed so they don't count among the folder's entries in later checks.
  fs::remove(out);
  fs::remove(err);
  return run;
}

std::vector<std::string> LeftTemporaries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // Names starting with '.' and ending in ".tmp"; .stdout and .stderr don't match.
    if (name.front() == '.' && entry.path().extension() == ".tmp") names.push_back(name);
  }
  return names;
}

}  // namespace veskar1::testing_support
