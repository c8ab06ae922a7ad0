// The orbit line under the panel: where the satellite was at the record shown and how the
// station saw it, in one line of text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orbit/record_orbit.h"

namespace veskar1 {

inline constexpr std::string_view kNoElementsText =
    "no orbital elements: File \u25B8 Load Elements\u2026 or Fetch Elements from SatNOGS DB";

// "51.234° N  13.401° E  512.3 km  sunlit  elevation 23.4°  azimuth 187.2°  Doppler −9468 Hz"
// (the station's part only from a located station, Doppler only with a downlink); "in eclipse"
// in the umbra and "penumbra 40 %" between. decimal_point is the user's.
std::string OrbitLineText(const OrbitPoint& point, std::string_view decimal_point);

// The line for record n: its point's text, or why there is none.
std::string OrbitLineFor(std::int64_t n, std::optional<std::int64_t> time_ms,
                         const OrbitInputs* inputs, std::string_view decimal_point);

}  // namespace veskar1
