// The orbit in the export files: the analysis table's columns of where the satellite was and how
// the station saw it, the passes file's comparison of heard with predicted, the eclipses file and
// the predicted passes file. Numbers carry a fixed number of decimals, finer than the orbit's
// accuracy and no finer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/writers.h"
#include "orbit/eclipses.h"
#include "orbit/record_orbit.h"

namespace veskar1 {

inline constexpr std::string_view kEclipsesSuffix = "_eclipses.csv";
inline constexpr std::string_view kPredictedPassesName = "veskar1_predicted_passes.csv";
inline constexpr std::string_view kEclipsesHeader = "time_utc,event";
inline constexpr std::string_view kPredictedPassesHeader =
    "pass,aos_utc,tca_utc,los_utc,duration_s,max_elevation_deg,aos_azimuth_deg,los_azimuth_deg,"
    "sunlit_at_tca";
// The passes file's fields after the existing ones, with elements given.
inline constexpr std::string_view kPassOrbitFields =
    "predicted_aos;predicted_los;predicted_max_elevation_deg;first_elevation_deg;"
    "last_elevation_deg;heard_fraction";

// One orbit quantity of a record: its column name, its decimals and where it comes from.
struct OrbitColumn {
  std::string_view name;
  int decimals;
  std::optional<double> (*of)(const OrbitPoint&);
};

// The columns for a station: all but doppler_hz, which comes only with a downlink frequency.
std::vector<OrbitColumn> OrbitColumns(const OrbitStation& station);

// value rounded to `decimals` places with decimal_point, "-" only where the rounded value is
// below 0: AppendFixed(out, -0.0004, 3, ".") gives "0.000".
void AppendFixed(std::string& out, double value, int decimals, std::string_view decimal_point);

// The table's columns: ",name" each; and a record's fields: "," then the value (empty without
// a point or without that quantity).
void AppendOrbitHeader(std::string& out, const std::vector<OrbitColumn>& columns);
void AppendOrbitFields(std::string& out, const std::vector<OrbitColumn>& columns,
                       const std::optional<OrbitPoint>& point);

// The passes file's extra fields, each after a ";".
void AppendHeardAgainstPredicted(std::string& out, const HeardAgainstPredicted& heard,
                                 std::string_view decimal_point);

// "penumbra_entry", "umbra_entry", "umbra_exit", "penumbra_exit".
std::string_view EclipseEventName(EclipseEvent::Kind kind);

// The files, RFC 4180 with "." and CR LF, as texts and written all or nothing; neither replaces
// one of logs_read.
std::string EclipsesText(const std::vector<EclipseEvent>& events);
std::string PredictedPassesText(const std::vector<PredictedPass>& passes);
WriteResult WriteEclipsesFile(const std::filesystem::path& path,
                              const std::vector<EclipseEvent>& events, LogsRead logs_read);
WriteResult WritePredictedPassesFile(const std::filesystem::path& path,
                                     const std::vector<PredictedPass>& passes, LogsRead logs_read);

// A time to the millisecond, ISO 8601 UTC, as the other files write times.
std::string OrbitTimeText(UnixSeconds t);

}  // namespace veskar1
