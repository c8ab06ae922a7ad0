// One plan for the export files named after the last log read: which guard refuses one (no log
// read, no record to report, no limits in force, a target that is one of the logs read), in
// which order, where it goes and which writer writes it. The window follows it, and the batch
// tool can; each words a refusal where it shows it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "analysis/record_analysis.h"
#include "decoder/record_store.h"
#include "export/line_protocol.h"
#include "export/writers.h"
#include "orbit/eclipses.h"
#include "orbit/record_orbit.h"

namespace veskar1 {

// kEclipses needs elements (ExportRequest::orbit).
// kLineProtocol needs the points' names (ExportRequest::points).
enum class ExportFile { kCsv, kReport, kMag, kAlarms, kPasses, kTable, kEclipses, kLineProtocol };

enum class ExportRefusal {
  kNone,
  kNoInputFile,  // no log was read: nothing to name the file after
  kNoRecord,     // the record to report is not among the records
  kNoLimits,     // the alarms file needs limits in force
  kNoElements,   // the eclipses file needs elements
  kTargetIsLog,  // the target is one of the logs read
};

struct ExportRequest {
  ExportFile file = ExportFile::kCsv;
  std::filesystem::path last_file;   // the last log read; empty when none was
  std::filesystem::path output_dir;  // where the file goes; empty: beside the last log
  std::int64_t record = 0;           // kReport: the record reported
  bool has_limits = false;           // kAlarms: limits are in force
  std::string decimal_point = std::string(kCDecimalPoint);  // the front end's
  // Elements and station: the table's orbit columns, the passes' comparison with the
  // prediction, the eclipses. Must outlive the writing.
  const OrbitInputs* orbit = nullptr;
  // kLineProtocol: the measurement and station of the points, and the limits whose changes of
  // state are points too (none when null). Must outlive the writing.
  const PointSeries* points = nullptr;
  const LimitSet* limits = nullptr;
};

struct ExportPlan {
  ExportRefusal refusal = ExportRefusal::kNone;
  std::filesystem::path target;  // where the file goes (known once a log was read)
  std::string log_error;         // kTargetIsLog: LogTargetError's message
  bool ok() const { return refusal == ExportRefusal::kNone; }
};

// The suffix that replaces the last log's extension.
std::string_view ExportSuffix(ExportFile file);

// Plans request over records 1..store.RecordCount(); logs_read are never replaced.
ExportPlan PlanExport(const ExportRequest& request, const RecordStore& store, LogsRead logs_read);

// Writes what plan (which refused nothing) names: the CSV table, report, magnetometer file and
// analysis table from store, the alarms and passes files from analysis (which has taken in the
// records to write; it may be null for the other files).
WriteResult WritePlanned(const ExportRequest& request, const ExportPlan& plan,
                         const RecordStore& store, const RecordAnalysis* analysis,
                         LogsRead logs_read);

// The shadow's edges crossed between the first and the last time of the records (the earliest
// and latest, whatever their order); none without a timed record.
std::vector<EclipseEvent> EclipsesOverRecords(const OrbitInputs& orbit, const RecordStore& store);

}  // namespace veskar1
