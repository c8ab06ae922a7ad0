// Limits, alarms and passes in the batch tool.
#include "cli/analysis_output.h"

#include <iostream>
#include <string>

#include "cli/config_folders.h"
#include "cli/error_lines.h"
#include "cli/files_read.h"
#include "cli/orbit_commands.h"
#include "decoder/display_text.h"
#include "decoder/program.h"
#include "decoder/text_trim.h"
#include "decoder/timestamp_frame.h"
#include "decoder/timestamp_text.h"
#include "export/analysis_writers.h"

namespace veskar1::cli {

namespace {


// Set once by PrepareAnalysis, before any source or load starts, and only read after.
LimitSet& KeptLimits() {
  // A function-local static, built on the first call and shared by RunLimits, LiveAlarms and the
  // exports; it holds an empty set until PrepareAnalysis assigns the limits read.
  static LimitSet limits;
  return limits;
}

// Received text on a terminal: control characters (an escape sequence) become "?".
std::string Printable(std::string_view text) {
  std::string out;
  // Bytes 0x00 to 0x1F and 0x7F become '?', so a received escape sequence cannot drive the
  // terminal; bytes from 0x80 up pass through whether char is signed or not, so multibyte UTF-8
  // text stays readable.
  for (char c : text) out += (c >= 0 && c < 0x20) || c == 0x7F ? '?' : c;
  return out;
}

}  // namespace

// The result's go_on is false only when the run must stop here; status carries what the final exit
// code should be even when the run goes on.
AnalysisStart PrepareAnalysis(const Options& options) {
  // conf.ini's limits matter only where they are used: a plain export never fails on them.
  const bool uses_limits = options.alarms || options.passes || options.Live() ||
                           options.line_protocol || options.influx || !options.limits.empty();
  std::filesystem::path file = options.limits;
  // An explicit --limits always wins; conf.ini's file is the fallback only for runs that would use
  // limits.
  if (file.empty() && uses_limits) file = ToolSettings().limits_file;
  // No limits file at all: only --alarms makes this fatal, as usage exit code kUsage; every other
  // run goes on with an empty set.
  if (file.empty()) {
    if (options.alarms) {
      ToolErrorLine("--alarms needs limits: --limits FILE or LIMITS_FILE in conf.ini");
      std::cerr << kUsage;
      return {false, ExitCode::kUsage};
    }
    return {};
  }
  // Kept before it is read, so even a limits file that fails to read is still refused as an export
  // target.
  KeepFileRead(file, "the limits file read");
  LimitsRead read = ReadLimitsFile(file);
  if (!read.error.empty()) {
    // Without limits there are no alarms to write; anything else goes on without limits.
    ErrorLine(read.error);
    // A failed read stops only a run with --alarms; any other run goes on without limits, and the
    // status is kFailure either way.
    return {!options.alarms, ExitCode::kFailure};
  }
  for (const std::string& problem : read.problems) ErrorLine(problem);
  // The good lines are kept even when some lines were reported as problems; those problems only
  // turn the status into kFailure.
  KeptLimits() = std::move(read.set);
  return {true, read.problems.empty() ? ExitCode::kOk : ExitCode::kFailure};
}

const LimitSet& RunLimits() { return KeptLimits(); }

// The duration is last_ms minus first_ms: for example 600000 ms becomes "600.000" written with the
// run's decimal point; the red and yellow counts are added only when limits_given.
std::string PassSummaryLine(const Pass& pass, std::int64_t number, bool limits_given) {
  std::string line = "pass " + std::to_string(number) + ": " + IsoUtcText(pass.first_ms) +
                     " to " + IsoUtcText(pass.last_ms) + ", " +
                     SecondsText(pass.last_ms - pass.first_ms, RunDecimalPoint()) + " s, " +
                     std::to_string(pass.records) + " records, " +
                     std::to_string(pass.packet_counter_gaps) + " packet counter gaps (" +
                     std::to_string(pass.missed_frames) + " missed frames), " +
                     std::to_string(pass.boot_counter_changes) + " boot counter changes";
  if (limits_given) {
    line += ", " + std::to_string(pass.red) + " red, " + std::to_string(pass.yellow) + " yellow";
  }
  return line;
}

ExitCode WriteAnalysisExports(const Options& options, const RecordStore& store,
                              const std::filesystem::path& alarms_path,
                              const std::filesystem::path& passes_path,
                              const std::vector<std::filesystem::path>& logs_read, ExitCode status,
                              std::ostream& out) {
  // The analysis covers the whole store with the kept limits; Update must run before its passes or
  // changes are read.
  RecordAnalysis analysis(store, RunLimits());
  analysis.Update();
  if (options.alarms &&
      !WriteExport(
          alarms_path, [&] { return WriteAlarmsFile(alarms_path, analysis, logs_read, RunDecimalPoint()); }, out)) {
    status = ExitCode::kFailure;
  }
  if (options.passes) {
    const auto passes = analysis.passes().Passes();
    for (std::size_t p = 0; p < passes.size(); ++p) {
      // Passes are numbered from 1, so passes[0] prints as "pass 1"; red and yellow appear only
      // when limits were loaded.
      out << PassSummaryLine(passes[p], static_cast<std::int64_t>(p) + 1, !RunLimits().empty())
          << '\n';
    }
    // Records with no usable time are counted apart and mentioned only when there is at least one.
    if (const std::int64_t untimed = analysis.passes().UntimedCount(); untimed > 0) {
      out << untimed << " records without a usable time belong to no pass\n";
    }
    // The passes file is written even when no pass was found.
    if (!WriteExport(
            passes_path, [&] { return WritePassesFile(passes_path, analysis, logs_read, RunDecimalPoint(), RunOrbit()); }, out)) {
      status = ExitCode::kFailure;
    }
  }
  // The incoming status is passed on unchanged unless a write failed, so an earlier kFailure is
  // never cleared.
  return status;
}

void LiveAlarms::Announce(std::ostream& err) {
  // Without limits nothing can enter red, so the analysis is not even updated.
  if (RunLimits().empty()) return;
  analysis_.Update();
  const auto changes = analysis_.limits().Changes();
  const RecordStore& store = analysis_.store();
  // announced_ carries over between calls, so each call resumes at the first change not yet looked
  // at; changes that are not red are skipped but still counted as looked at.
  for (; announced_ < changes.size(); ++announced_) {
    const StateChange& change = changes[announced_];
    if (!IsRed(change.state)) continue;
    const int index = change.index;
    // The timestamp is received text and goes through Printable; the caption is trimmed of
    // kCaptionPadding and the value is shown with the run's decimal point.
    err << kBatchToolName << ": record " << change.record << " ("
        << Printable(ShownTimestamp(store.Timestamp(change.record))) << "): "
        << Trimmed(kCatalogue[index].caption, kCaptionPadding) << ' '
        << DisplayText(index, store.Value(change.record, index), RunDecimalPoint()) << " is "
        << LimitStateName(change.state) << '\n';
  }
}

}  // namespace veskar1::cli
