// veskar1-decoder-cli: decodes KISS logs without the window and writes the export files.
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/live.h"
#include "cli/options.h"
#include "decoder/record_store.h"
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

void PrintSummary(const std::filesystem::path& path, const veskar1::LoadResult& result) {
  const veskar1::LoadStats& stats = result.stats;
  std::cout << path.string() << ": " << stats.records << " telemetry records, " << stats.frames
            << " frames, " << stats.SkippedTotal() << " skipped";
  bool first = true;
  for (int r = 0; r < veskar1::kSkipReasonCount; ++r) {
    if (stats.skipped[r] == 0) continue;
    std::cout << (first ? " (" : ", ") << stats.skipped[r] << ' '
              << veskar1::SkipReasonText(static_cast<veskar1::SkipReason>(r));
    first = false;
  }
  if (!first) std::cout << ')';
  if (stats.leading_bytes > 0)
    std::cout << ", " << stats.leading_bytes << " bytes before the first frame";
  if (result.lines_not_frames > 0)
    std::cout << ", " << result.lines_not_frames << " lines not frames";
  std::cout << '\n';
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

int Run(const Options& options);

}  // namespace

namespace veskar1::cli {

void PrintLoadSummary(const std::filesystem::path& path, const LoadResult& result) {
  PrintSummary(path, result);
}

ExitCode WriteExports(const Options& options, const RecordStore& store,
                      const std::filesystem::path& last_file,
                      const std::vector<std::filesystem::path>& logs_read, ExitCode status) {
  auto report = [&](const veskar1::WriteResult& written, const std::filesystem::path& path) {
    if (written.ok()) {
      std::cout << path.string() << " written\n";
    } else {
      std::cerr << written.error << '\n';
      status = ExitCode::kFailure;
    }
  };
  if (options.csv) {
    const auto path = ExportPath(options, last_file, veskar1::kCsvSuffix);
    report(veskar1::WriteCsvTable(path, store, logs_read), path);
  }
  if (options.mag) {
    const auto path = ExportPath(options, last_file, veskar1::kMagSuffix);
    report(veskar1::WriteMagFile(path, store, logs_read), path);
  }
  if (options.table) {
    const auto path = ExportPath(options, last_file, veskar1::kTableSuffix);
    report(veskar1::WriteAnalysisTable(path, store, veskar1::TableOptions{}, logs_read), path);
  }
  if (options.tlm) {
    if (options.record < 1 || options.record > store.RecordCount()) {
      std::cerr << "veskar1-decoder-cli: record " << options.record << " does not exist ("
                << store.RecordCount() << " records loaded)\n";
      status = ExitCode::kFailure;
    } else {
      const auto path = ExportPath(options, last_file, veskar1::kReportSuffix);
      report(veskar1::WriteTextReport(path, store, options.record, logs_read), path);
    }
  }
  return status;
}

}  // namespace veskar1::cli

int main(int argc, char** argv) {
  const bool stdout_open = KeepStandardOutputDescriptor();
  HandleStopSignals();
  std::setlocale(LC_ALL, "");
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
  int status;
  try {
    status =
        options.Live() ? veskar1::cli::RunLive(options, RemoveTemporariesAndEnd) : Run(options);
  } catch (const std::bad_alloc&) {
    std::cerr << "veskar1-decoder-cli: out of memory\n";
    status = static_cast<int>(ExitCode::kFailure);
  }
  if (!StandardOutputWritten(stdout_open)) status = static_cast<int>(ExitCode::kFailure);
  return status;
}

namespace {

int Run(const Options& options) {
  ExitCode status = ExitCode::kOk;
  veskar1::RecordStore store;
  // Every file named, read or not: no export may replace one of them.
  const std::vector<std::filesystem::path> logs_read(options.files.begin(), options.files.end());
  veskar1::LoadFilesOptions load_options;
  load_options.file_done = [&](const veskar1::FileLoad& file) {
    if (file.result.opened) PrintSummary(file.path, file.result);
    if (!file.result.ok()) {
      std::cerr << file.result.error << '\n';
      status = ExitCode::kFailure;
    }
  };
  const std::filesystem::path last_file =
      veskar1::LoadLogFiles(logs_read, store, load_options).last_read;

  const bool wants_export = options.csv || options.mag || options.tlm || options.table;
  if (wants_export && last_file.empty()) {
    std::cerr << "veskar1-decoder-cli: no input file could be read; nothing exported\n";
    return static_cast<int>(ExitCode::kFailure);
  }
  return static_cast<int>(WriteExports(options, store, last_file, logs_read, status));
  return static_cast<int>(status);
}

}  // namespace
