/*
 * Builds the one-line readout of the satellite at a record's time. OrbitLineFor checks the
 * elements, the record number and its time, runs an OrbitTracker over the inputs at that time in
 * seconds, and passes the point to OrbitLineText. OrbitLineText joins latitude, longitude,
 * altitude and sunlight, then the station's look angles and the Doppler shift when present, with
 * three-blank gaps. Every number goes through Number, which rounds, prints and then puts the
 * user's decimal separator in place of the point.
 */
#include "views/orbit_text.h"

#include <cmath>
#include <cstdio>

namespace veskar1 {

namespace {

constexpr double kMetresPerKm = 1000;
constexpr double kPercent = 100;

// value with `decimals` places and the user's decimal point; never "-0.0".
std::string Number(double value, int decimals, std::string_view decimal_point) {
  const double scale = std::pow(10.0, decimals);
  // Rounding before printing and then turning -0 into 0 keeps -0.04 at one place from showing as
  // "-0.0". Both zeros compare equal to 0, and assigning the literal 0 drops the sign.
  double rounded = std::round(value * scale) / scale;
  if (rounded == 0) rounded = 0;  // no negative zero
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
  std::string out(text);
  // %f prints no digit grouping, so the first '.' is the decimal point. It is replaced by the
  // user's separator, which may be longer than one character.
  if (const auto dot = out.find('.'); dot != std::string::npos) {
    out.replace(dot, 1, decimal_point);
  }
  return out;
}

std::string Degrees(double value, std::string_view decimal_point) {
  return Number(value, 1, decimal_point) + "\u00B0";
}

std::string Hemisphere(double degrees, const char* positive, const char* negative,
                       std::string_view decimal_point) {
  // The magnitude is shown with a letter instead of a sign: -13.4012 prints 13.401° W, and exactly
  // 0 counts as positive.
  return Number(std::fabs(degrees), 3, decimal_point) + "\u00B0 " +
         (degrees < 0 ? negative : positive);
}

std::string Sunlight(double sunlit, std::string_view decimal_point) {
  // At 1 or more the point is in full light, and at 0 or less it is in the umbra; 0.4 between them
  // prints "penumbra 40 %".
  if (sunlit >= 1) return "sunlit";
  if (sunlit <= 0) return "in eclipse";
  return "penumbra " + Number(sunlit * kPercent, 0, decimal_point) + " %";
}

}  // namespace

std::string OrbitLineText(const OrbitPoint& point, std::string_view decimal_point) {
  constexpr std::string_view kGap = "   ";
  std::string line = Hemisphere(point.sub_point.latitude_deg, "N", "S", decimal_point);
  line += "  ";
  line += Hemisphere(point.sub_point.longitude_deg, "E", "W", decimal_point);
  line += kGap;
  line += Number(point.sub_point.altitude_m / kMetresPerKm, 1, decimal_point) + " km";
  line += kGap;
  line += Sunlight(point.sunlit, decimal_point);
  if (point.look) {
    line += kGap;
    line += "elevation " + Degrees(point.look->elevation_deg, decimal_point);
    line += "  azimuth " + Degrees(point.look->azimuth_deg, decimal_point);
  }
  if (point.doppler_hz) {
    line += kGap;
    line += "Doppler " + Number(*point.doppler_hz, 0, decimal_point) + " Hz";
  }
  return line;
}

std::string OrbitLineFor(std::int64_t n, std::optional<std::int64_t> time_ms,
                         const OrbitInputs* inputs, std::string_view decimal_point) {
  // Missing elements are checked first, so the same reason shows whatever record is asked for. n
  // below 1 gives an empty line.
  if (inputs == nullptr) return std::string(kNoElementsText);
  if (n < 1) return {};
  if (!time_ms) return "record " + std::to_string(n) + " has no usable time: no orbit";
  constexpr double kMsPerSecond = 1000;
  // A tracker is made on each call from the inputs, with milliseconds turned into seconds for it.
  OrbitTracker tracker(*inputs);
  const std::optional<OrbitPoint> point =
      tracker.At(static_cast<double>(*time_ms) / kMsPerSecond);
  if (!point) return "the elements give no position at record " + std::to_string(n) + "'s time";
  return OrbitLineText(*point, decimal_point);
}

}  // namespace veskar1
