// The batch tool as the benchmarks that run it start it: its binary (VESKAR1_CLI, which
// bench/CMakeLists.txt sets), started with this process's environment and its standard output
// where the benchmark wants it.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef VESKAR1_CLI
#error "VESKAR1_CLI must name the batch tool's binary"
#endif

extern char** environ;

namespace veskar1::bench {

// Where the tool's standard output goes.
struct ToolOutput {
  int fd = -1;        // a descriptor of the caller's (a pipe's write end), or -1 for /dev/null
  int close_fd = -1;  // closed in the tool (the pipe's read end), unless -1
};

// Starts binary with args (the binary's own name is put first here): the tool's process id, or
// -1 when it cannot start (said on standard error).
inline pid_t StartTool(const std::string& binary, const std::vector<std::string>& args,
                       ToolOutput out = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out.fd < 0) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out.fd, STDOUT_FILENO);
  }
  if (out.close_fd >= 0) posix_spawn_file_actions_addclose(&actions, out.close_fd);
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", binary.c_str(), std::strerror(failed));
    return -1;
  }
  return pid;
}

}  // namespace veskar1::bench
