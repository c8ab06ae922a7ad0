// The guards of the named exports, each written once, and the writer of each file.
#include "export/export_plan.h"

#include "export/analysis_table.h"
#include "export/analysis_writers.h"
#include "export/orbit_columns.h"
#include "views/record_time.h"

namespace veskar1 {

// A value outside the enumerators falls out of the switch and gets an empty suffix.
std::string_view ExportSuffix(ExportFile file) {
  switch (file) {
    case ExportFile::kCsv:
      return kCsvSuffix;
    case ExportFile::kReport:
      return kReportSuffix;
    case ExportFile::kMag:
      return kMagSuffix;
    case ExportFile::kAlarms:
      return kAlarmsSuffix;
    case ExportFile::kPasses:
      return kPassesSuffix;
    case ExportFile::kTable:
      return kTableSuffix;
    case ExportFile::kEclipses:
      return kEclipsesSuffix;
    case ExportFile::kLineProtocol:
      return kLineProtocolSuffix;
  }
  return {};
}

// Guards run in a fixed order and the first that fails decides: with no log read the plan is
// kNoInputFile even when a later guard would also refuse. The target is worked out only after the
// request-specific guards pass.
ExportPlan PlanExport(const ExportRequest& request, const RecordStore& store, LogsRead logs_read) {
  ExportPlan plan;
  if (request.last_file.empty()) {
    plan.refusal = ExportRefusal::kNoInputFile;
    return plan;
  }
  // Records run 1..RecordCount(), so the default record 0 is refused, and so is every record of an
  // empty store.
  if (request.file == ExportFile::kReport &&
      (request.record < 1 || request.record > store.RecordCount())) {
    plan.refusal = ExportRefusal::kNoRecord;
    return plan;
  }
  if (request.file == ExportFile::kAlarms && !request.has_limits) {
    plan.refusal = ExportRefusal::kNoLimits;
    return plan;
  }
  if (request.file == ExportFile::kEclipses && request.orbit == nullptr) {
    plan.refusal = ExportRefusal::kNoElements;
    return plan;
  }
  plan.target = OutputName(request.last_file, ExportSuffix(request.file));
  // With an output folder only the file name is kept, and the file goes into that folder instead
  // of beside the log.
  if (!request.output_dir.empty()) plan.target = request.output_dir / plan.target.filename();
  // The log check runs on the final target, after the output folder has been applied.
  plan.log_error = LogTargetError(plan.target, logs_read);
  if (!plan.log_error.empty()) plan.refusal = ExportRefusal::kTargetIsLog;
  return plan;
}

WriteResult WritePlanned(const ExportRequest& request, const ExportPlan& plan,
                         const RecordStore& store, const RecordAnalysis* analysis,
                         LogsRead logs_read) {
  constexpr std::string_view kNoAnalysis = "no analysis of the records to write";
  // Only alarms and passes need the analysis; checking before the switch means the dereferences
  // below never meet null.
  const bool needs_analysis =
      request.file == ExportFile::kAlarms || request.file == ExportFile::kPasses;
  if (needs_analysis && analysis == nullptr) return {std::string(kNoAnalysis)};
  switch (request.file) {
    case ExportFile::kCsv:
      return WriteCsvTable(plan.target, store, logs_read, request.decimal_point);
    case ExportFile::kReport:
      return WriteTextReport(plan.target, store, request.record, logs_read, request.decimal_point);
    case ExportFile::kMag:
      return WriteMagFile(plan.target, store, logs_read, request.decimal_point);
    case ExportFile::kAlarms:
      return WriteAlarmsFile(plan.target, *analysis, logs_read, request.decimal_point);
    case ExportFile::kPasses:
      return WritePassesFile(plan.target, *analysis, logs_read, request.decimal_point,
                             request.orbit);
    case ExportFile::kTable: {
      // Default options: every record, every value, plain numbers, plus orbit columns when the
      // request has elements.
      TableOptions options;
      options.orbit = request.orbit;
      return WriteAnalysisTable(plan.target, store, options, logs_read);
    }
    case ExportFile::kEclipses:
      // WritePlanned can be reached without PlanExport's kNoElements guard, so the elements are
      // checked again.
      if (request.orbit == nullptr) return {"no element sets for the eclipses"};
      return WriteEclipsesFile(plan.target, EclipsesOverRecords(*request.orbit, store), logs_read);
    case ExportFile::kLineProtocol:
      if (request.points == nullptr) return {"no NORAD_ID and CALLSIGN to name the points"};
      return WriteLineProtocol(plan.target, store, *request.points,
                               request.limits != nullptr ? *request.limits : LimitSet{},
                               logs_read);
  }
  return {"unknown export"};
}

// Takes the earliest and latest times over all runs rather than the first and last run, since runs
// need not be in time order. Runs with kNoTime are skipped, and value_or seeds both bounds with
// the first timed run. Milliseconds become seconds for EclipseEvents; with no timed run the result
// is empty.
std::vector<EclipseEvent> EclipsesOverRecords(const OrbitInputs& orbit, const RecordStore& store) {
  RecordTimes times(store);
  times.Update();
  std::optional<std::int64_t> first, last;
  for (const RecordTimes::Run& run : times.Runs()) {
    if (run.time == RecordTimes::kNoTime) continue;
    first = std::min(first.value_or(run.time), run.time);
    last = std::max(last.value_or(run.time), run.time);
  }
  if (!first) return {};
  constexpr double kMsPerSecond = 1000;
  return EclipseEvents(orbit.history, static_cast<double>(*first) / kMsPerSecond,
                       static_cast<double>(*last) / kMsPerSecond);
}

}  // namespace veskar1
