// veskar1-decoder-cli: decodes KISS logs without the window and writes the export files.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/analysis_output.h"
#include "cli/batch_exports.h"
#include "cli/config_folders.h"
#include "cli/error_lines.h"
#include "cli/files_read.h"
#include "cli/live.h"
#include "cli/network_commands.h"
#include "cli/options.h"
#include "cli/orbit_commands.h"
#include "cli/stop_signals.h"
#include "export/atomic_file.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using veskar1::cli::ExitCode;
using veskar1::cli::Options;

// Standard output closed by the caller: a file opened later would take its descriptor and receive
// the summary lines. /dev/null takes it instead, and the caller learns of it at the end.
bool KeepStandardOutputDescriptor() {
#if defined(_WIN32)
  return true;
#else
  if (fcntl(STDOUT_FILENO, F_GETFD) != -1) return true;
  const int fd = open("/dev/null", O_WRONLY);
  if (fd >= 0 && fd != STDOUT_FILENO) close(fd);
  return false;
#endif
}

// The summary lines reached standard output; otherwise says why not.
bool StandardOutputWritten(bool descriptor_open) {
  errno = 0;
  std::cout.flush();
  const bool ok = descriptor_open && std::cout.good() && std::fflush(stdout) == 0;
  if (ok) return true;
  const int err = descriptor_open ? errno : EBADF;
  veskar1::cli::ToolErrorLineOf(
      "cannot write standard output",
      err != 0 ? ": " + std::generic_category().message(err) : std::string());
  return false;
}

}  // namespace

namespace {

// Where the orbit may show: the table's columns, the passes' comparison, the record's lines, and
// the orbit's own commands. They read the station from conf.ini.
bool UsesOrbit(const Options& options) {
  return !options.elements.empty() || options.OrbitCommand() || options.eclipses ||
         options.table || options.passes || options.record_given;
}

// conf.ini matters only where a setting is used: a plain export never reads it, so never fails
// on it. A file named by --config is read whatever the command.
bool UsesSettings(const Options& options) {
  return !options.config.empty() || options.Live() || options.upload || options.Fetch() ||
         options.influx || options.line_protocol ||
         ((options.alarms || options.passes) && options.limits.empty()) || UsesOrbit(options);
}

// Everything after the options: the settings and the limits, read once before any log, source
// or server is touched, then the command.
int RunCommand(const Options& options) {
  if (UsesSettings(options)) {
    if (const std::string error = veskar1::cli::LoadToolSettings(options.config); !error.empty()) {
      veskar1::cli::ErrorLine(error);
      if (options.config.empty()) return static_cast<int>(ExitCode::kFailure);
      // A file named on the command line that cannot be read is a mistake in the command.
      std::cerr << veskar1::cli::kUsage;
      return static_cast<int>(ExitCode::kUsage);
    }
  }
  const veskar1::cli::AnalysisStart analysis = veskar1::cli::PrepareAnalysis(options);
  if (!analysis.go_on) return static_cast<int>(analysis.status);
  int status = 0;
  // New element sets first, so that the rest of the run uses them.
  if (options.fetch_elements) {
    status = veskar1::cli::RunFetchElements(options);
    if (status != 0) return status;
  }
  veskar1::cli::AnalysisStart orbit{};
  if (UsesOrbit(options)) {
    orbit = veskar1::cli::PrepareOrbit(options);
    if (!orbit.go_on) return static_cast<int>(orbit.status);
  }
  if (options.predict_days) {
    status = static_cast<int>(veskar1::cli::RunPredict(options, std::cout));
  }
  const bool reads_logs = options.Live() || options.Fetch() || options.upload ||
                          !options.files.empty();
  int logs_status = 0;
  if (!reads_logs) {
    // The orbit's own commands alone.
  } else if (options.Live()) {
    logs_status = veskar1::cli::RunLive(options);
  } else if (options.Fetch()) {
    // The dump is then read as the only log, with the exports asked for.
    logs_status = veskar1::cli::RunFetch(options, [](const Options& read) {
      const std::vector<std::filesystem::path> files(read.files.begin(), read.files.end());
      return static_cast<int>(veskar1::cli::LoadAndExport(read, files, std::cout, false));
    });
  } else if (options.upload) {
    logs_status = veskar1::cli::RunUpload(options);
  } else {
    const std::vector<std::filesystem::path> files(options.files.begin(), options.files.end());
    logs_status = static_cast<int>(veskar1::cli::LoadAndExport(options, files, std::cout, false));
  }
  if (status == 0) status = logs_status;
  for (const ExitCode start : {analysis.status, orbit.status}) {
    if (status == 0 && start != ExitCode::kOk) status = static_cast<int>(start);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const bool stdout_open = KeepStandardOutputDescriptor();
  // Ctrl-C, kill and a closed terminal: the export being written leaves no temporary file, then
  // the process ends by the signal as it would have without the handler.
  veskar1::cli::EndOnStopSignals();
#if defined(SIGPIPE)
  // A reader that goes away (`| head -2`) is a failed write, reported as such, never the end of
  // the process: the live modes still close the receiver log and write the exports.
  std::signal(SIGPIPE, SIG_IGN);
#endif
#if defined(SIGXFSZ)
  // So is a file-size limit (`ulimit -f`): the write fails with "File too large", named after
  // its file, and the export's temporary file is removed.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  std::setlocale(LC_ALL, "");
  int status;
  try {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::string usage_error;
    const std::optional<Options> parsed = veskar1::cli::ParseOptions(args, usage_error);
    if (!parsed) {
      veskar1::cli::ToolErrorLine(usage_error);
      std::cerr << veskar1::cli::kUsage;
      return static_cast<int>(ExitCode::kUsage);
    }
    const Options& options = *parsed;
    if (options.help) {
      std::cout << veskar1::cli::kUsage;
      return 0;
    }
    if (options.version) {
      std::cout << veskar1::kBatchToolName << ' ' << veskar1::cli::kVersion << '\n';
      return StandardOutputWritten(stdout_open) ? 0 : static_cast<int>(ExitCode::kFailure);
    }
    status = RunCommand(options);
  } catch (const std::bad_alloc&) {
    // Anywhere: the settings, the limits, a load, a live session, the network.
    veskar1::cli::ToolErrorLine("out of memory");
    status = static_cast<int>(ExitCode::kFailure);
  }
  // Bad usage stays bad usage, whatever became of standard output.
  if (status != static_cast<int>(ExitCode::kUsage) && !StandardOutputWritten(stdout_open)) {
    status = static_cast<int>(ExitCode::kFailure);
  }
  return status;
}
