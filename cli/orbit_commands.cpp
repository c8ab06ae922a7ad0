// The batch tool's orbit.
#include "cli/orbit_commands.h"

#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "cli/config_folders.h"
#include "cli/error_lines.h"
#include "cli/files_read.h"
#include "decoder/timestamp_frame.h"
#include "export/orbit_columns.h"
#include "orbit/element_files.h"
#include "settings/station.h"
#include "settings/user_folders.h"
#include "views/record_time.h"

namespace veskar1::cli {

namespace {

constexpr double kMsPerSecond = 1000;

// Set once by PrepareOrbit, before any source or load starts, and only read after.
std::optional<OrbitInputs>& Kept() {
  static std::optional<OrbitInputs> kept;
  return kept;
}

// The element file the run uses, and whether one was asked for by name.
struct ElementSource {
  std::filesystem::path file;
  bool named = false;  // by --elements or ELEMENTS_FILE: one that is missing is an error
};

ElementSource ChooseElements(const Options& options) {
  if (!options.elements.empty()) return {options.elements, true};
  if (!ToolSettings().elements_file.empty()) return {ToolSettings().elements_file, true};
  const std::filesystem::path history = ElementHistoryFile();
  std::error_code ec;
  if (!history.empty() && std::filesystem::exists(history, ec)) return {history, false};
  return {};
}

// The sets of the one satellite the run is about: NORAD_ID's when conf.ini sets it, else the
// file's only one. Empty, with why, when that cannot be told.
std::vector<ElementSet> OneSatellite(std::vector<ElementSet> sets,
                                     const std::filesystem::path& file, std::string& error) {
  std::set<std::int64_t> ids;
  for (const ElementSet& set : sets) ids.insert(set.norad_id);
  const std::optional<std::string>& wanted_text = ToolSettings().norad_id;
  std::int64_t wanted = 0;
  if (wanted_text) {
    const auto r =
        std::from_chars(wanted_text->data(), wanted_text->data() + wanted_text->size(), wanted);
    if (r.ec != std::errc() || r.ptr != wanted_text->data() + wanted_text->size()) wanted = 0;
  }
  if (wanted == 0) {
    if (ids.size() == 1) return sets;
    error = file.string() + ": holds the element sets of " + std::to_string(ids.size()) +
            " satellites; set NORAD_ID in conf.ini to choose one";
    return {};
  }
  std::erase_if(sets, [wanted](const ElementSet& set) { return set.norad_id != wanted; });
  if (sets.empty()) {
    error = file.string() + ": holds no element set of NORAD_ID " + std::to_string(wanted);
  }
  return sets;
}

// Orbit quantities of a point, "name = value", a line each.
void PrintPoint(std::ostream& out, const std::vector<OrbitColumn>& columns,
                const OrbitPoint& point) {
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

AnalysisStart PrepareOrbit(const Options& options) {
  const bool needs_elements = options.predict_days.has_value() || options.eclipses;
  const ElementSource source = ChooseElements(options);
  if (source.file.empty()) {
    if (!needs_elements) return {};
    ToolErrorLineOf(options.eclipses ? "--eclipses" : "--predict",
                    " needs element sets: --elements FILE, ELEMENTS_FILE in conf.ini or "
                    "--fetch-elements");
    return {false, ExitCode::kFailure};
  }
  AnalysisStart start;
  KeepFileRead(source.file, "the elements file read");
  std::string error;
  ElementRead read = ReadElementFile(source.file, error);
  for (const ElementProblem& problem : read.problems) {
    ErrorLine(ProblemText(source.file, problem));
    start.status = ExitCode::kFailure;
  }
  std::vector<ElementSet> sets;
  if (error.empty()) sets = OneSatellite(std::move(read.sets), source.file, error);
  if (!error.empty()) {
    ErrorLine(error);
    return {!needs_elements, ExitCode::kFailure};
  }
  OrbitInputs inputs;
  inputs.history = ElementHistory(std::move(sets));
  const ObserverCheck observer = CheckObserver(ToolSettings());
  if (!observer.ok()) {
    ErrorLineOf(ToolSettingsSource(), ": ", observer.error);
    start.status = ExitCode::kFailure;
  }
  const Observer& o = observer.observer;
  inputs.station.located = o.located;
  inputs.station.place = {o.latitude_deg, o.longitude_deg, o.altitude_m};
  inputs.station.min_elevation_deg = o.min_elevation_deg;
  inputs.station.downlink_hz = o.downlink_hz;
  if (options.predict_days && !o.located) {
    ErrorLineOf(ToolSettingsSource(),
                ": --predict needs the station's LATITUDE and LONGITUDE");
    return {false, ExitCode::kFailure};
  }
  Kept() = std::move(inputs);
  return start;
}

const OrbitInputs* RunOrbit() { return Kept() ? &*Kept() : nullptr; }

bool PrintRecordOrbit(const Options& options, const RecordStore& store, std::ostream& out) {
  const OrbitInputs* orbit = RunOrbit();
  if (orbit == nullptr || !options.record_given) return true;
  const std::int64_t n = options.record;
  if (n < 1 || n > store.RecordCount()) {
    ToolErrorLineOf("record ", n, " does not exist (", store.RecordCount(), " records loaded)");
    return false;
  }
  const std::optional<std::int64_t> ms = TimestampMilliseconds(store.Timestamp(n));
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

ExitCode RunPredict(const Options& options, std::ostream& out) {
  const OrbitInputs* orbit = RunOrbit();
  if (orbit == nullptr) return ExitCode::kFailure;
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  const auto now = duration_cast<seconds>(std::chrono::system_clock::now().time_since_epoch());
  const double from = static_cast<double>(now.count());
  const double to = from + *options.predict_days * kSecondsPerDay;
  const std::vector<PredictedPass> passes = PredictPasses(
      orbit->history, orbit->station.place, orbit->station.min_elevation_deg, from, to);
  out << passes.size() << " passes above " << orbit->station.min_elevation_deg
      << " degrees from " << OrbitTimeText(from) << " to " << OrbitTimeText(to) << '\n';
  for (std::size_t i = 0; i < passes.size(); ++i) out << PredictedPassLine(passes[i], i + 1) << '\n';
  std::filesystem::path target(kPredictedPassesName);
  if (!options.output_dir.empty()) target = std::filesystem::path(options.output_dir) / target;
  const bool written = WriteExport(
      target, [&] { return WritePredictedPassesFile(target, passes, {}); }, out);
  return written ? ExitCode::kOk : ExitCode::kFailure;
}

}  // namespace veskar1::cli
