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
#include "cli/network_commands.h"
#include "cli/orbit_commands.h"
#include "export/export_plan.h"
#include "views/frame_bytes.h"
#include "settings/station.h"
#include "views/record_time.h"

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

namespace {

// --raw N: record N's frame, a line per value; a record that does not exist is reported as
// --record's is.
bool PrintRawRecord(const Options& options, const RecordStore& store, std::ostream& out) {
  if (!options.raw) return true;
  const std::int64_t n = *options.raw;
  if (n < 1 || n > store.RecordCount()) {
    ToolErrorLineOf("record ", n, " does not exist (", store.RecordCount(), " records loaded)");
    return false;
  }
  out << RawRecordText(store, n, RunDecimalPoint());
  return true;
}

// NAME.lp, its points named by conf.ini's NORAD_ID and CALLSIGN; a line of what was left out.
ExitCode WriteLineProtocolExport(ExportRequest request, const RecordStore& store,
                                 const std::vector<std::filesystem::path>& logs_read,
                                 ExitCode status, std::ostream& out) {
  const StationCheck station = CheckStation(ToolSettings(), StationUse::kInflux);
  if (!station.ok()) {
    ToolErrorLine(ToolSettingsSource() + ": " + station.error + "; NAME.lp not written");
    return ExitCode::kFailure;
  }
  const PointSeries series{station.station.norad_id, station.station.callsign};
  request.points = &series;
  const ExportPlan plan = PlanExport(request, store, logs_read);
  auto writer = [&] { return WritePlanned(request, plan, store, nullptr, logs_read); };
  if (!WriteExport(plan.target, writer, out)) return ExitCode::kFailure;
  RecordTimes times(store);
  times.Update();
  if (times.UntimedCount() > 0) {
    out << plan.target.string() << ": " << times.UntimedCount()
        << " records without a usable time left out\n";
  }
  return status;
}

}  // namespace

ExitCode WriteExports(const Options& options, const RecordStore& store,
                      const std::filesystem::path& last_file,
                      const std::vector<std::filesystem::path>& logs_read, ExitCode status,
                      std::ostream& out) {
  auto request_for = [&](ExportFile file) {
    ExportRequest request;
    request.file = file;
    request.last_file = last_file;
    request.output_dir = options.output_dir;
    request.record = options.record;
    request.has_limits = !RunLimits().empty();
    request.decimal_point = RunDecimalPoint();
    request.orbit = RunOrbit();
    request.limits = &RunLimits();
    return request;
  };
  // The guards are the export plan's, as in the window; a target that is one of the logs read is
  // refused by the writer in its own words, and one that is another file read by the run's check.
  auto write = [&](ExportFile file) {
    const ExportRequest request = request_for(file);
    const ExportPlan plan = PlanExport(request, store, logs_read);
    if (plan.refusal == ExportRefusal::kNoRecord) {
      ToolErrorLineOf("record ", options.record, " does not exist (", store.RecordCount(),
                      " records loaded)");
      status = ExitCode::kFailure;
      return;
    }
    auto writer = [&] { return WritePlanned(request, plan, store, nullptr, logs_read); };
    if (!WriteExport(plan.target, writer, out)) status = ExitCode::kFailure;
  };
  if (options.csv) write(ExportFile::kCsv);
  if (options.mag) write(ExportFile::kMag);
  if (options.table) write(ExportFile::kTable);
  if (options.tlm) write(ExportFile::kReport);
  if (options.eclipses) write(ExportFile::kEclipses);
  if (options.line_protocol) status = WriteLineProtocolExport(request_for(ExportFile::kLineProtocol),
                                                              store, logs_read, status, out);
  if (options.alarms || options.passes) {
    auto target = [&](ExportFile file) {
      return PlanExport(request_for(file), store, logs_read).target;
    };
    status = WriteAnalysisExports(options, store, target(ExportFile::kAlarms),
                                  target(ExportFile::kPasses), logs_read, status, out);
  }
  if (!PrintRecordOrbit(options, store, out)) status = ExitCode::kFailure;
  if (!PrintRawRecord(options, store, out)) status = ExitCode::kFailure;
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
  status = WriteExports(options, store, last_file, files, status, out);
  if (options.influx && SendStoreToInflux(store, out) != ExitCode::kOk) status = ExitCode::kFailure;
  return status;
}

}  // namespace veskar1::cli
