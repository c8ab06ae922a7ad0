// Runs the batch tool as a child process, so that a test can set resource limits, close or
// redirect its standard output, signal it in the middle of a write and measure its memory.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace veskar1::testing_support {

// The tests and the tool they run are built with AddressSanitizer, whose shadow memory and
// quarantine make address-space limits and resident-memory figures meaningless.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

struct ChildRun {
  int exit_code = -1;      // -1 when the child did not exit normally
  int signal = 0;          // the signal that ended it, if one did
  bool timed_out = false;  // killed after ChildSetup::time_limit
  std::string out, err;
  long max_rss_kib = 0;
};

// kReaderGone: a pipe whose reader has gone (`| head -2` after its lines), SIGPIPE as the shell
// leaves it.
enum class StandardOutput { kFile, kDevFull, kClosed, kReaderGone };

struct ChildSetup {
  rlim_t file_size_limit = 0;  // > 0: a full disk (RLIMIT_FSIZE, SIGXFSZ ignored)
  // With file_size_limit: SIGXFSZ left to its default action (ending the process), as the shell's
  // `ulimit -f` leaves it.
  bool file_size_signal = false;
  rlim_t address_space_limit = 0;  // > 0: RLIMIT_AS, as `ulimit -v` sets it
  StandardOutput standard_output = StandardOutput::kFile;
  // Runs in the parent while the child runs, with its process id (to signal it, say).
  std::function<void(pid_t)> while_running;
  // > 0: the child is killed once it has run this long, so that a hang fails the test instead of
  // hanging it.
  std::chrono::seconds time_limit{0};
};

// Runs the tool with args in dir (its working folder); its standard output and error are
// collected through files there.
ChildRun RunTool(const std::vector<std::string>& args, const std::filesystem::path& dir,
                 const ChildSetup& setup = {});

// Names of the temporary export files (".*.tmp") left in dir.
std::vector<std::string> LeftTemporaries(const std::filesystem::path& dir);

}  // namespace veskar1::testing_support
