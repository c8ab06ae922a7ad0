// The batch tool's reading of files and its exports: the summary lines, the export files named
// after the last file read, and the refusal to export records of a file read only in part.
#include "cli/batch_exports.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <string_view>

#include "cli/analysis_output.h"
#include "cli/config_folders.h"
#include "cli/error_lines.h"
#include "cli/files_read.h"
#include "export/analysis_table.h"
#include "export/analysis_writers.h"
#include "export/writers.h"

namespace {

using veskar1::cli::Options;

std::filesystem::path ExportPath(const Options& options, const std::filesystem::path& last_file,
                                 std::string_view suffix) {
  const std::filesystem::path name = veskar1::OutputName(last_file, suffix);
  if (options.output_dir.empty()) return name;
  return std::filesystem::path(options.output_dir) / name.filename();
}

}  // namespace

namespace veskar1::cli {

void PrintLoadSummary(std::ostream& out, const std::filesystem::path& path,
                      const LoadResult& result) {
  const LoadStats& stats = result.stats;
  out << path.string() << ": " << stats.records << " telemetry records, " << stats.frames
      << " frames, " << stats.SkippedTotal() << " skipped";
  bool first = true;
  for (int r = 0; r < kSkipReasonCount; ++r) {
    if (stats.skipped[r] == 0) continue;
    out << (first ? " (" : ", ") << stats.skipped[r] << ' '
        << SkipReasonText(static_cast<SkipReason>(r));
    first = false;
  }
  if (!first) out << ')';
  if (stats.leading_bytes > 0)
    out << ", " << stats.leading_bytes << " bytes before the first frame";
  if (result.lines_not_frames > 0) out << ", " << result.lines_not_frames << " lines not frames";
  out << '\n';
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
    write(path, [&] { return veskar1::WriteCsvTable(path, store, logs_read, RunDecimalPoint()); });
  }
  if (options.mag) {
    const auto path = ExportPath(options, last_file, veskar1::kMagSuffix);
    write(path, [&] { return veskar1::WriteMagFile(path, store, logs_read, RunDecimalPoint()); });
  }
  if (options.table) {
    const auto path = ExportPath(options, last_file, veskar1::kTableSuffix);
    write(path, [&] {
      return veskar1::WriteAnalysisTable(path, store, veskar1::TableOptions{}, logs_read);
    });
  }
  if (options.tlm) {
    if (options.record < 1 || options.record > store.RecordCount()) {
      ToolErrorLineOf("record ", options.record, " does not exist (", store.RecordCount(), " records loaded)");
      status = ExitCode::kFailure;
    } else {
      const auto path = ExportPath(options, last_file, veskar1::kReportSuffix);
      write(path, [&] { return veskar1::WriteTextReport(path, store, options.record, logs_read, RunDecimalPoint()); });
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
    if (file.result.opened) PrintLoadSummary(out, file.path, file.result);
    if (!file.result.ok()) {
      ErrorLine(file.result.error);
      status = ExitCode::kFailure;
    }
  };
  const FilesLoad load = LoadLogFiles(files, store, load_options);
  const std::filesystem::path& last_file = load.last_read;
  if (options.WantsExport() && last_file.empty()) {
    ToolErrorLine("no input file could be read; nothing exported");
    return ExitCode::kFailure;
  }
  // A file read only in part (out of memory, a read error) would give exports that lack its rest
  // and replace whole ones written earlier: none is written. A file that could not be opened at
  // all is left out, as the summary says, unless only_whole asks for every one.
  const bool cut_short = std::any_of(load.files.begin(), load.files.end(), [](const FileLoad& f) {
    return f.result.opened && !f.result.ok() && !f.result.stopped;
  });
  if (options.WantsExport() && (cut_short || (only_whole && !load.ok()))) {
    ToolErrorLine("not every file could be read whole; nothing exported");
    return ExitCode::kFailure;
  }
  // Every file named, read or not: no export may replace one of them.
  return WriteExports(options, store, last_file, files, status, out);
}

}  // namespace veskar1::cli

