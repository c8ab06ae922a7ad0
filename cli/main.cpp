// veskar1-decoder-cli: decodes KISS logs without the window and writes the export files.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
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
#include "cli/config_folders.h"
#include "cli/files_read.h"
#include "cli/live.h"
#include "cli/network_commands.h"
#include "cli/options.h"
#include "decoder/record_store.h"
#include "export/analysis_writers.h"
#include "export/analysis_table.h"
#include "export/writers.h"
#include "loading/log_files.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

using veskar1::cli::ExitCode;
using veskar1::cli::Options;

void PrintSummary(std::ostream& out, const std::filesystem::path& path,
                  const veskar1::LoadResult& result) {
  const veskar1::LoadStats& stats = result.stats;
  out << path.string() << ": " << stats.records << " telemetry records, " << stats.frames
      << " frames, " << stats.SkippedTotal() << " skipped";
  bool first = true;
  for (int r = 0; r < veskar1::kSkipReasonCount; ++r) {
    if (stats.skipped[r] == 0) continue;
    out << (first ? " (" : ", ") << stats.skipped[r] << ' '
        << veskar1::SkipReasonText(static_cast<veskar1::SkipReason>(r));
    first = false;
  }
  if (!first) out << ')';
  if (stats.leading_bytes > 0)
    out << ", " << stats.leading_bytes << " bytes before the first frame";
  if (result.lines_not_frames > 0) out << ", " << result.lines_not_frames << " lines not frames";
  out << '\n';
}

std::filesystem::path ExportPath(const Options& options, const std::filesystem::path& last_file,
                                 std::string_view suffix) {
  const std::filesystem::path name = veskar1::OutputName(last_file, suffix);
  if (options.output_dir.empty()) return name;
  return std::filesystem::path(options.output_dir) / name.filename();
}

// Ctrl-C, kill and a closed terminal: the export being written leaves no temporary file, then the
// process ends by the signal as it would have without the handler.
extern "C" void RemoveTemporariesAndEnd(int signal_number) {
  veskar1::RemovePendingTemporaryFiles();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void HandleStopSignals() {
  for (int signal_number : {
         SIGINT, SIGTERM
#if defined(SIGHUP)
             ,
             SIGHUP
#endif
       }) {
    std::signal(signal_number, RemoveTemporariesAndEnd);
  }
}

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
  std::cerr << "veskar1-decoder-cli: cannot write standard output"
            << (err != 0 ? ": " + std::generic_category().message(err) : std::string()) << '\n';
  return false;
}

}  // namespace

namespace veskar1::cli {

void PrintLoadSummary(std::ostream& out, const std::filesystem::path& path,
                      const LoadResult& result) {
  PrintSummary(out, path, result);
}

ExitCode WriteExports(const Options& options, const RecordStore& store,
                      const std::filesystem::path& last_file,
                      const std::vector<std::filesystem::path>& logs_read, ExitCode status,
                      std::ostream& out) {
  // Nothing replaces a log read (the writers' check) or another file read (the run's).
  auto write = [&](const std::filesystem::path& path,
                   const std::function<veskar1::WriteResult()>& writer) {
    if (!WriteExport(path, writer, out)) status = ExitCode::kFailure;
  };
  if (options.csv) {
    const auto path = ExportPath(options, last_file, veskar1::kCsvSuffix);
    write(path, [&] { return veskar1::WriteCsvTable(path, store, logs_read); });
  }
  if (options.mag) {
    const auto path = ExportPath(options, last_file, veskar1::kMagSuffix);
    write(path, [&] { return veskar1::WriteMagFile(path, store, logs_read); });
  }
  if (options.table) {
    const auto path = ExportPath(options, last_file, veskar1::kTableSuffix);
    write(path, [&] {
      return veskar1::WriteAnalysisTable(path, store, veskar1::TableOptions{}, logs_read);
    });
  }
  if (options.tlm) {
    if (options.record < 1 || options.record > store.RecordCount()) {
      std::cerr << "veskar1-decoder-cli: record " << options.record << " does not exist ("
                << store.RecordCount() << " records loaded)\n";
      status = ExitCode::kFailure;
    } else {
      const auto path = ExportPath(options, last_file, veskar1::kReportSuffix);
      write(path, [&] { return veskar1::WriteTextReport(path, store, options.record, logs_read); });
    }
  }
  if (options.alarms || options.passes) {
    status =
        WriteAnalysisExports(options, store, ExportPath(options, last_file, kAlarmsSuffix),
                             ExportPath(options, last_file, kPassesSuffix), logs_read, status, out);
  }
  return status;
}

ExitCode LoadAndExport(const Options& options, const std::vector<std::filesystem::path>& files,
                       std::ostream& out, bool only_whole) {
  ExitCode status = ExitCode::kOk;
  RecordStore store;
  LoadFilesOptions load_options;
  load_options.file_done = [&](const FileLoad& file) {
    if (file.result.opened) PrintSummary(out, file.path, file.result);
    if (!file.result.ok()) {
      std::cerr << file.result.error << '\n';
      status = ExitCode::kFailure;
    }
  };
  const FilesLoad load = LoadLogFiles(files, store, load_options);
  const std::filesystem::path& last_file = load.last_read;
  if (options.WantsExport() && last_file.empty()) {
    std::cerr << "veskar1-decoder-cli: no input file could be read; nothing exported\n";
    return ExitCode::kFailure;
  }
  // A file read only in part (out of memory, a read error) would give exports that lack its rest
  // and replace whole ones written earlier: none is written. A file that could not be opened at
  // all is left out, as the summary says, unless only_whole asks for every one.
  const bool cut_short = std::any_of(load.files.begin(), load.files.end(), [](const FileLoad& f) {
    return f.result.opened && !f.result.ok() && !f.result.stopped;
  });
  if (options.WantsExport() && (cut_short || (only_whole && !load.ok()))) {
    std::cerr << "veskar1-decoder-cli: not every file could be read whole; nothing exported\n";
    return ExitCode::kFailure;
  }
  // Every file named, read or not: no export may replace one of them.
  return WriteExports(options, store, last_file, files, status, out);
}

}  // namespace veskar1::cli

namespace {

// conf.ini matters only where a setting is used: a plain export never reads it, so never fails
// on it. A file named by --config is read whatever the command.
bool UsesSettings(const Options& options) {
  return !options.config.empty() || options.Live() || options.upload || options.Fetch() ||
         ((options.alarms || options.passes) && options.limits.empty());
}

// Everything after the options: the settings and the limits, read once before any log, source
// or server is touched, then the command.
int RunCommand(const Options& options) {
  if (UsesSettings(options)) {
    if (const std::string error = veskar1::cli::LoadToolSettings(options.config); !error.empty()) {
      std::cerr << error << '\n';
      if (options.config.empty()) return static_cast<int>(ExitCode::kFailure);
      // A file named on the command line that cannot be read is a mistake in the command.
      std::cerr << veskar1::cli::kUsage;
      return static_cast<int>(ExitCode::kUsage);
    }
  }
  const veskar1::cli::AnalysisStart analysis = veskar1::cli::PrepareAnalysis(options);
  if (!analysis.go_on) return static_cast<int>(analysis.status);
  int status;
  if (options.Live()) {
    status = veskar1::cli::RunLive(options, RemoveTemporariesAndEnd);
  } else if (options.Fetch()) {
    // The dump is then read as the only log, with the exports asked for.
    status = veskar1::cli::RunFetch(options, [](const Options& read) {
      const std::vector<std::filesystem::path> files(read.files.begin(), read.files.end());
      return static_cast<int>(veskar1::cli::LoadAndExport(read, files, std::cout, false));
    });
  } else if (options.upload) {
    status = veskar1::cli::RunUpload(options);
  } else {
    const std::vector<std::filesystem::path> files(options.files.begin(), options.files.end());
    status = static_cast<int>(veskar1::cli::LoadAndExport(options, files, std::cout, false));
  }
  if (status == 0 && analysis.status != ExitCode::kOk) status = static_cast<int>(analysis.status);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const bool stdout_open = KeepStandardOutputDescriptor();
  HandleStopSignals();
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
      std::cerr << "veskar1-decoder-cli: " << usage_error << '\n' << veskar1::cli::kUsage;
      return static_cast<int>(ExitCode::kUsage);
    }
    const Options& options = *parsed;
    if (options.help) {
      std::cout << veskar1::cli::kUsage;
      return 0;
    }
    if (options.version) {
      std::cout << "veskar1-decoder-cli " << veskar1::cli::kVersion << '\n';
      return StandardOutputWritten(stdout_open) ? 0 : static_cast<int>(ExitCode::kFailure);
    }
    status = RunCommand(options);
  } catch (const std::bad_alloc&) {
    // Anywhere: the settings, the limits, a load, a live session, the network.
    std::cerr << "veskar1-decoder-cli: out of memory\n";
    status = static_cast<int>(ExitCode::kFailure);
  }
  // Bad usage stays bad usage, whatever became of standard output.
  if (status != static_cast<int>(ExitCode::kUsage) && !StandardOutputWritten(stdout_open)) {
    status = static_cast<int>(ExitCode::kFailure);
  }
  return status;
}
