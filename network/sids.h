// The SiDS convention for sharing a received frame with SatNOGS DB and other telemetry servers:
// which frames are shared, and the form-encoded body of the POST that shares one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/kiss_deframer.h"
#include "settings/station.h"

namespace veskar1 {

// A frame to share: the AX.25 frame (the KISS content without its command byte) and the time
// the station received it.
struct SharedFrame {
  std::vector<std::uint8_t> ax25;
  std::int64_t time_ms = 0;  // since 1970, UTC
};

// What a frame of a log or a live source is for sharing.
enum class ShareVerdict {
  kShare,     // from the satellite, with a usable time
  kUntimed,   // from the satellite, but no timestamp with a date and time is in force
  kNotOurs,   // another station, or too short to hold an address
};

// Judges a KISS frame's content (command byte first) with the timestamp text in force; on kShare
// fills out. Every frame type counts: the network wants all of the satellite's frames.
ShareVerdict JudgeFrame(Bytes kiss_content, std::string_view timestamp, SharedFrame& out);

// "2026-12-13T04:55:00.123Z": always seconds and milliseconds.
std::string IsoUtcMilliseconds(std::int64_t ms_since_1970);

// Percent-encoding of a form field: letters, digits and "-._~" stay, a blank and everything else
// becomes %XX (so "+", "&" and "=" can never change the form's fields).
std::string FormEncode(std::string_view text);

// The POST body sharing one frame: noradID, source, timestamp, frame (upper-case hex),
// locator=longLat, longitude, latitude ("8.95564E", "33.5S") and version.
std::string SidsBody(const Station& station, const SharedFrame& frame);

}  // namespace veskar1
