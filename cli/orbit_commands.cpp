// The batch tool's orbit.
#include "cli/orbit_commands.h"

#include <cmath>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include "cli/config_folders.h"
#include "cli/error_lines.h"
#include "cli/files_read.h"
#include "decoder/timestamp_frame.h"
#include "export/orbit_columns.h"
#include "orbit/orbit_setup.h"
#include "settings/user_folders.h"
#include "views/record_time.h"

namespace veskar1::cli {

namespace {

constexpr double kMsPerSecond = 1000;
// Element sets older or newer than this at the time they are used for give positions off by
// kilometres (drag, mostly): --predict says so.
constexpr double kStaleElementDays = 14;

// Set once by PrepareOrbit, before any source or load starts, and only read after.
std::optional<OrbitInputs>& Kept() {
  // A function-local static, built on first call. RunOrbit hands out a pointer into it that stays
  // valid for the rest of the program.
  static std::optional<OrbitInputs> kept;
  return kept;
}

// Orbit quantities of a point, "name = value", a line each.
void PrintPoint(std::ostream& out, const std::vector<OrbitColumn>& columns,
                const OrbitPoint& point) {
  // Prints one line per column, in the order OrbitColumns gives. A column whose value is absent
  // prints "(no station)" and the loop goes on.
  for (const OrbitColumn& column : columns) {
    out << "  " << column.name << " = ";
    const std::optional<double> value = column.of(point);
    if (!value) {
      out << "(no station)\n";
      continue;
    }
    std::string text;
    AppendFixed(text, *value, column.decimals, ".");
    out << text << '\n';
  }
}

// The caller numbers passes from 1. Angles get one decimal, and the duration is LOS minus AOS in
// seconds. A sunlit_at_tca of 1 or more reads "sunlit", 0 or less reads "in eclipse", and anything
// between, say 0.4, reads "in penumbra".
std::string PredictedPassLine(const PredictedPass& pass, std::size_t number) {
  auto fixed = [](double value, int decimals) {
    std::string text;
    AppendFixed(text, value, decimals, ".");
    return text;
  };
  constexpr int kAngleDecimals = 1;
  return "pass " + std::to_string(number) + ": AOS " + OrbitTimeText(pass.aos) + " azimuth " +
         fixed(pass.aos_azimuth_deg, kAngleDecimals) + ", highest " + OrbitTimeText(pass.tca) +
         " elevation " + fixed(pass.max_elevation_deg, kAngleDecimals) + ", LOS " +
         OrbitTimeText(pass.los) + " azimuth " + fixed(pass.los_azimuth_deg, kAngleDecimals) +
         ", " + fixed(pass.los - pass.aos, 1) + " s, " +
         (pass.sunlit_at_tca >= 1 ? "sunlit" : pass.sunlit_at_tca <= 0 ? "in eclipse"
                                                                       : "in penumbra");
}

}  // namespace

// Elements are needed only for --predict or --eclipses. Without a file, any other run gets a
// default start and goes on without the orbit.
AnalysisStart PrepareOrbit(const Options& options) {
  const bool needs_elements = options.predict_days.has_value() || options.eclipses;
  const std::filesystem::path file =
      ChooseElementFile(ToolSettings(), options.elements, ElementHistoryFile());
  if (file.empty()) {
    if (!needs_elements) return {};
    ToolErrorLineOf(options.eclipses ? "--eclipses" : "--predict",
                    " needs element sets: --elements FILE, ELEMENTS_FILE in conf.ini or "
                    "--fetch-elements");
    return {false, ExitCode::kFailure};
  }
  KeepFileRead(file, "the elements file read");
  OrbitSetup setup = SetUpOrbit(ToolSettings(), file);
  AnalysisStart start;
  // Every problem sets the failure status, but none stops setup.
  for (const std::string& problem : setup.problems) {
    // A station key's fault names the key; the settings file says where it is.
    if (problem.starts_with(file.string() + ":")) {
      ErrorLine(problem);
    } else {
      ErrorLineOf(ToolSettingsSource(), ": ", problem);
    }
    start.status = ExitCode::kFailure;
  }
  // Without inputs the first member is !needs_elements, so only --predict and --eclipses runs are
  // ended here.
  if (!setup.inputs) {
    ErrorLine(setup.error);
    return {!needs_elements, ExitCode::kFailure};
  }
  // Only --predict requires a located station at this point.
  if (options.predict_days && !setup.inputs->station.located) {
    ErrorLineOf(ToolSettingsSource(), ": --predict needs the station's LATITUDE and LONGITUDE");
    return {false, ExitCode::kFailure};
  }
  // Stored once, and everything later reads it through RunOrbit. The status may already be a
  // failure from the problems above, even though inputs are kept.
  Kept() = std::move(setup.inputs);
  return start;
}

const OrbitInputs* RunOrbit() { return Kept() ? &*Kept() : nullptr; }

bool PrintRecordOrbit(const Options& options, const RecordStore& store, std::ostream& out) {
  const OrbitInputs* orbit = RunOrbit();
  // Returns true, meaning nothing failed, when there is no orbit or --record was left at its
  // default.
  if (orbit == nullptr || !options.record_given) return true;
  const std::int64_t n = options.record;
  // Records count from 1: with 3 loaded, an N of 0, -2 or 4 is reported and returns false.
  if (n < 1 || n > store.RecordCount()) {
    ToolErrorLineOf("record ", n, " does not exist (", store.RecordCount(), " records loaded)");
    return false;
  }
  const std::optional<std::int64_t> ms = TimestampMilliseconds(store.Timestamp(n));
  // A record without a usable time gets a note, but this is not a failure.
  if (!ms) {
    out << "record " << n << ": no usable time, so no orbit\n";
    return true;
  }
  OrbitTracker tracker(*orbit);
  const std::optional<OrbitPoint> point = tracker.At(static_cast<double>(*ms) / kMsPerSecond);
  out << "record " << n << " at " << IsoUtcText(*ms) << ":\n";
  if (!point) {
    out << "  the elements give no position at this time\n";
    return true;
  }
  PrintPoint(out, OrbitColumns(orbit->station), *point);
  return true;
}

// predict_days must be set, since it is dereferenced below. A null orbit returns failure without a
// message, because PrepareOrbit printed one when it kept nothing.
ExitCode RunPredict(const Options& options, std::ostream& out) {
  const OrbitInputs* orbit = RunOrbit();
  if (orbit == nullptr) return ExitCode::kFailure;
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  // Counts whole seconds since the epoch. The window runs from now to now plus DAYS times
  // kSecondsPerDay.
  const auto now = duration_cast<seconds>(std::chrono::system_clock::now().time_since_epoch());
  const double from = static_cast<double>(now.count());
  const double to = from + *options.predict_days * kSecondsPerDay;
  if (const ElementSet* nearest = orbit->history.Nearest(from)) {
    // abs makes sets older and newer than now count alike. A set 20 days away exceeds
    // kStaleElementDays and prints 20; one exactly 14 days away does not warn. The warning leaves
    // the exit status alone.
    const double days = std::abs(from - nearest->epoch) / kSecondsPerDay;
    if (days > kStaleElementDays) {
      ToolErrorLineOf("the nearest element set is of ", OrbitTimeText(nearest->epoch), ", ",
                      static_cast<long long>(days),
                      " days from now: the times may be minutes off (--fetch-elements gets "
                      "newer sets)");
    }
  }
  const std::vector<PredictedPass> passes = PredictPasses(
      orbit->history, orbit->station.place, orbit->station.min_elevation_deg, from, to);
  out << passes.size() << " passes above " << orbit->station.min_elevation_deg
      << " degrees from " << OrbitTimeText(from) << " to " << OrbitTimeText(to) << '\n';
  for (std::size_t i = 0; i < passes.size(); ++i) out << PredictedPassLine(passes[i], i + 1) << '\n';
  // A relative name, so without --output-dir the file lands in the current folder.
  std::filesystem::path target(kPredictedPassesName);
  if (!options.output_dir.empty()) target = std::filesystem::path(options.output_dir) / target;
  // The file is written even when no pass is found, and the exit status follows only the write.
  const bool written = WriteExport(
      target, [&] { return WritePredictedPassesFile(target, passes, {}); }, out);
  return written ? ExitCode::kOk : ExitCode::kFailure;
}

}  // namespace veskar1::cli
