// The orbit's columns and files.
#include "export/orbit_columns.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "decoder/timestamp_frame.h"
#include "export/atomic_file.h"

namespace veskar1 {

namespace {

constexpr char kComma = ',';
constexpr char kPassesSeparator = ';';
constexpr std::string_view kPoint = ".";
constexpr double kMetresPerKm = 1000;

// Decimals: a thousandth of a degree is about 100 m on the ground, a metre of height or range,
// a millimetre per second of range rate, a tenth of a hertz.
constexpr int kDegreeDecimals = 5;
constexpr int kAngleDecimals = 3;
constexpr int kKmDecimals = 3;
constexpr int kRateDecimals = 6;
constexpr int kHzDecimals = 1;
constexpr int kFractionDecimals = 3;
constexpr int kSecondsDecimals = 1;

// The order here is the table's column order. doppler_hz must stay last, because OrbitColumns
// drops it with pop_back.
const std::vector<OrbitColumn>& AllColumns() {
  static const std::vector<OrbitColumn> columns = {
      {"latitude_deg", kDegreeDecimals, [](const OrbitPoint& p) -> std::optional<double> {
         return p.sub_point.latitude_deg;
       }},
      {"longitude_deg", kDegreeDecimals, [](const OrbitPoint& p) -> std::optional<double> {
         return p.sub_point.longitude_deg;
       }},
      {"altitude_km", kKmDecimals, [](const OrbitPoint& p) -> std::optional<double> {
         // The sub-point's altitude is in metres, while the column is in kilometres.
         return p.sub_point.altitude_m / kMetresPerKm;
       }},
      {"sunlit", kFractionDecimals,
       [](const OrbitPoint& p) -> std::optional<double> { return p.sunlit; }},
      {"elevation_deg", kAngleDecimals, [](const OrbitPoint& p) -> std::optional<double> {
         // Without a look from the station, this field is left empty.
         if (!p.look) return std::nullopt;
         return p.look->elevation_deg;
       }},
      {"azimuth_deg", kAngleDecimals, [](const OrbitPoint& p) -> std::optional<double> {
         if (!p.look) return std::nullopt;
         return p.look->azimuth_deg;
       }},
      {"range_km", kKmDecimals, [](const OrbitPoint& p) -> std::optional<double> {
         if (!p.look) return std::nullopt;
         return p.look->range_km;
       }},
      {"range_rate_km_s", kRateDecimals, [](const OrbitPoint& p) -> std::optional<double> {
         if (!p.look) return std::nullopt;
         return p.look->range_rate_km_s;
       }},
      {"doppler_hz", kHzDecimals,
       [](const OrbitPoint& p) -> std::optional<double> { return p.doppler_hz; }},
  };
  return columns;
}

// The table is indexed by decimals from 0 to kMaxDecimals. That same limit keeps AppendFixed's
// 8-byte fraction buffer large enough.
constexpr std::int64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
constexpr int kMaxDecimals = 7;

void AppendInteger(std::string& out, std::int64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// Every line, including the last, ends with kLineEnd; with a count of 0 the file is just the
// header line.
template <typename Fields>
std::string CsvFile(std::string_view header, std::size_t count, Fields fields) {
  std::string out(header);
  out += kLineEnd;
  for (std::size_t i = 0; i < count; ++i) {
    fields(out, i);
    out += kLineEnd;
  }
  return out;
}

// The whole text is built before the file is opened; AtomicFile and Commit make the write all or
// nothing.
WriteResult WriteWhole(const std::filesystem::path& path, const std::string& text,
                       LogsRead logs_read) {
  return GuardedWrite(path, logs_read, [&] {
    AtomicFile file(path);
    file.Write(text);
    return file.Commit();
  });
}

}  // namespace

// The shared list is copied, so removing doppler_hz for one station leaves the static list
// untouched.
std::vector<OrbitColumn> OrbitColumns(const OrbitStation& station) {
  std::vector<OrbitColumn> columns = AllColumns();
  if (!station.downlink_hz) columns.pop_back();
  return columns;
}

// The value is scaled to an integer and the sign is written separately. For example, -12.3456 at 3
// decimals rounds to -12346, giving "-", then 12, then "346", so "-12.346". For -0.0004,
// round(-0.4) is 0, so no "-" is written.
void AppendFixed(std::string& out, double value, int decimals, std::string_view decimal_point) {
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  const std::int64_t scale = kPowersOfTen[decimals];
  const double scaled = std::round(value * static_cast<double>(scale));
  // Beyond what 64 bits hold (no orbit quantity comes near): the shortest text.
  if (!(std::fabs(scaled) < 9e18)) {
    char text[32];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
    return;
  }
  const auto units = static_cast<std::int64_t>(scaled);
  const std::int64_t magnitude = units < 0 ? -units : units;
  if (units < 0) out += '-';
  AppendInteger(out, magnitude / scale);
  if (decimals == 0) return;
  out += decimal_point;
  char fraction[8];
  std::int64_t rest = magnitude % scale;
  // Digits are filled from the right, and missing ones become zeros, so rest 5 at 3 decimals gives
  // "005".
  for (int d = decimals - 1; d >= 0; --d, rest /= 10) {
    fraction[d] = static_cast<char>('0' + rest % 10);
  }
  out.append(fraction, static_cast<std::size_t>(decimals));
}

// Each name starts with a comma, so these columns follow the table's own columns.
void AppendOrbitHeader(std::string& out, const std::vector<OrbitColumn>& columns) {
  for (const OrbitColumn& column : columns) {
    out += kComma;
    out += column.name;
  }
}

// A comma is written even when there is no point or no quantity, so every record has as many
// fields as the header.
void AppendOrbitFields(std::string& out, const std::vector<OrbitColumn>& columns,
                       const std::optional<OrbitPoint>& point) {
  for (const OrbitColumn& column : columns) {
    out += kComma;
    if (!point) continue;
    if (const std::optional<double> value = column.of(*point)) {
      AppendFixed(out, *value, column.decimals, kPoint);
    }
  }
}

// Seconds are rounded to whole milliseconds, with llround taking halfway cases away from zero.
std::string OrbitTimeText(UnixSeconds t) {
  return IsoUtcText(static_cast<std::int64_t>(std::llround(t * 1000.0)));
}

// Six fields are always written, each after a ";", matching the six names in kPassOrbitFields; any
// missing value is left empty.
void AppendHeardAgainstPredicted(std::string& out, const HeardAgainstPredicted& heard,
                                 std::string_view decimal_point) {
  auto field = [&](const std::optional<double>& value, int decimals) {
    out += kPassesSeparator;
    if (value) AppendFixed(out, *value, decimals, decimal_point);
  };
  out += kPassesSeparator;
  if (heard.predicted) out += OrbitTimeText(heard.predicted->aos);
  out += kPassesSeparator;
  if (heard.predicted) out += OrbitTimeText(heard.predicted->los);
  field(heard.predicted ? std::optional(heard.predicted->max_elevation_deg) : std::nullopt,
        kAngleDecimals);
  field(heard.first_elevation_deg, kAngleDecimals);
  field(heard.last_elevation_deg, kAngleDecimals);
  field(heard.heard_fraction, kFractionDecimals);
}

// A kind outside the four listed gives an empty name.
std::string_view EclipseEventName(EclipseEvent::Kind kind) {
  switch (kind) {
    case EclipseEvent::kPenumbraEntry:
      return "penumbra_entry";
    case EclipseEvent::kUmbraEntry:
      return "umbra_entry";
    case EclipseEvent::kUmbraExit:
      return "umbra_exit";
    case EclipseEvent::kPenumbraExit:
      return "penumbra_exit";
  }
  return {};
}

std::string EclipsesText(const std::vector<EclipseEvent>& events) {
  return CsvFile(kEclipsesHeader, events.size(), [&](std::string& out, std::size_t i) {
    out += OrbitTimeText(events[i].t);
    out += kComma;
    out += EclipseEventName(events[i].kind);
  });
}

// Passes are numbered from 1 in vector order, and duration_s is los minus aos in seconds.
std::string PredictedPassesText(const std::vector<PredictedPass>& passes) {
  return CsvFile(kPredictedPassesHeader, passes.size(), [&](std::string& out, std::size_t i) {
    const PredictedPass& pass = passes[i];
    AppendInteger(out, static_cast<std::int64_t>(i) + 1);
    for (UnixSeconds t : {pass.aos, pass.tca, pass.los}) {
      out += kComma;
      out += OrbitTimeText(t);
    }
    const std::pair<double, int> numbers[] = {
        {pass.los - pass.aos, kSecondsDecimals},  {pass.max_elevation_deg, kAngleDecimals},
        {pass.aos_azimuth_deg, kAngleDecimals},   {pass.los_azimuth_deg, kAngleDecimals},
        {pass.sunlit_at_tca, kFractionDecimals}};
    for (const auto& [value, decimals] : numbers) {
      out += kComma;
      AppendFixed(out, value, decimals, kPoint);
    }
  });
}

// The text is built before GuardedWrite runs, so it is built even when the target turns out to be
// one of the logs read.
WriteResult WriteEclipsesFile(const std::filesystem::path& path,
                              const std::vector<EclipseEvent>& events, LogsRead logs_read) {
  return WriteWhole(path, EclipsesText(events), logs_read);
}

WriteResult WritePredictedPassesFile(const std::filesystem::path& path,
                                     const std::vector<PredictedPass>& passes,
                                     LogsRead logs_read) {
  return WriteWhole(path, PredictedPassesText(passes), logs_read);
}

}  // namespace veskar1
