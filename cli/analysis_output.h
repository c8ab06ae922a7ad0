// The batch tool's limits, alarms and passes: the limits read once at the start, the alarms and
// passes files with a summary line per pass, and the live announcement of values entering red.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <vector>

#include "analysis/record_analysis.h"
#include "cli/options.h"
#include "decoder/record_store.h"

namespace veskar1::cli {

struct AnalysisStart {
  bool go_on = true;  // false: end now with status
  ExitCode status = ExitCode::kOk;
};

// Reads the limits the run uses (--limits FILE, else conf.ini's LIMITS_FILE where --alarms,
// --passes or a live source uses it, else none) and keeps them for the functions below, and the
// file from the exports (cli/files_read.h); prints
// each bad line on stderr. --alarms without limits is bad usage; a limits file that cannot be
// read ends a run with --alarms and leaves any other without limits; either, and bad lines, make
// the final status 1 while the other lines apply.
AnalysisStart PrepareAnalysis(const Options& options);

// The limits PrepareAnalysis kept (none before it ran).
const LimitSet& RunLimits();

// "pass 1: 2013-12-01T09:41:00.000Z to 2013-12-01T09:51:00.000Z, 600.000 s, 25 records,
// 1 packet counter gaps (3 missed frames), 0 boot counter changes, 2 red, 1 yellow"
// (red and yellow only with limits).
std::string PassSummaryLine(const Pass& pass, std::int64_t number, bool limits_given);

// Writes the alarms and passes files the options ask for, over every record of store, prints
// the pass summaries and the files written to out, and returns status or kFailure when a file
// was not written. Neither replaces one of logs_read or of the other files read.
ExitCode WriteAnalysisExports(const Options& options, const RecordStore& store,
                              const std::filesystem::path& alarms_path,
                              const std::filesystem::path& passes_path,
                              const std::vector<std::filesystem::path>& logs_read, ExitCode status,
                              std::ostream& out);

// During live reception: follows the published records and prints a line for each limited value
// entering a red state.
class LiveAlarms {
 public:
  explicit LiveAlarms(const RecordStore& store) : analysis_(store, RunLimits()) {}
  void Announce(std::ostream& err);

 private:
  RecordAnalysis analysis_;
  std::size_t announced_ = 0;  // changes already looked at
};

}  // namespace veskar1::cli
