/*
 * Picks the element file by precedence and turns its sets into OrbitInputs: ReadElementFile's
 * per-set problems are kept as text, OneSatellite narrows the sets to one satellite, and the
 * station comes from CheckObserver even when it reports a problem.
 */
#include "orbit/orbit_setup.h"

#include <charconv>
#include <set>
#include <system_error>

#include "orbit/element_files.h"
#include "settings/station.h"

namespace veskar1 {

namespace {

// The sets of the one satellite: NORAD_ID's when the settings give it, else the file's only one.
// Empty, with why, when that cannot be told.
std::vector<ElementSet> OneSatellite(std::vector<ElementSet> sets, const Settings& settings,
                                     const std::filesystem::path& file, std::string& error) {
  // Distinct catalogue numbers, so their count is the number of satellites the file holds.
  std::set<std::int64_t> ids;
  for (const ElementSet& set : sets) ids.insert(set.norad_id);
  std::int64_t wanted = 0;
  if (const std::optional<std::string>& text = settings.norad_id) {
    const auto r = std::from_chars(text->data(), text->data() + text->size(), wanted);
    // Text that is not wholly a number, such as "25544x", becomes 0 and is treated as if NORAD_ID
    // were not set.
    if (r.ec != std::errc() || r.ptr != text->data() + text->size()) wanted = 0;
  }
  if (wanted == 0) {
    // Every set of the one satellite is kept; an empty list reports 0 satellites.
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

}  // namespace

std::filesystem::path ChooseElementFile(const Settings& settings,
                                        const std::filesystem::path& named,
                                        const std::filesystem::path& history) {
  if (!named.empty()) return named;
  if (!settings.elements_file.empty()) return settings.elements_file;
  std::error_code ec;
  // The error_code overload keeps an unreadable path from throwing; it counts as absent.
  if (!history.empty() && std::filesystem::exists(history, ec)) return history;
  return {};
}

OrbitSetup SetUpOrbit(const Settings& settings, const std::filesystem::path& file) {
  OrbitSetup setup;
  setup.file = file;
  if (file.empty()) return setup;
  ElementRead read = ReadElementFile(file, setup.error);
  for (const ElementProblem& problem : read.problems) {
    setup.problems.push_back(ProblemText(file, problem));
  }
  std::vector<ElementSet> sets;
  if (setup.error.empty()) sets = OneSatellite(std::move(read.sets), settings, file, setup.error);
  // A reading or choosing error ends the setup here, with no inputs and only the problems gathered
  // so far.
  if (!setup.error.empty()) return setup;
  const ObserverCheck observer = CheckObserver(settings);
  // A station problem is recorded, but the inputs are still built from the observer fields it
  // returned.
  if (!observer.ok()) setup.problems.push_back(observer.error);
  const Observer& o = observer.observer;
  OrbitInputs& inputs = setup.inputs.emplace();
  inputs.history = ElementHistory(std::move(sets));
  inputs.station.located = o.located;
  inputs.station.place = {o.latitude_deg, o.longitude_deg, o.altitude_m};
  inputs.station.min_elevation_deg = o.min_elevation_deg;
  inputs.station.downlink_hz = o.downlink_hz;
  return setup;
}

}  // namespace veskar1
