// Timestamp frames: KISS frames in which the receiver writes the time of what follows, as text or
// as a binary count of milliseconds.
#pragma once

#include <cstdint>
#include <string>

#include "decoder/kiss_deframer.h"

namespace veskar1 {

// KISS command byte of a frame that carries the receiver's timestamp instead of an AX.25 frame.
inline constexpr std::uint8_t kTimestampCommand = 9;

// The timestamp text of a timestamp frame's content (command byte included), or empty when
// the frame carries none. A text frame holding "UTC" keeps its 25 characters before "UTC" and
// everything after (the whole text when fewer characters precede it); bytes above 127 are read as
// Latin-1. A binary frame (command byte and exactly 8 bytes, the first of them 0) holds a
// big-endian count of milliseconds since 1970 and reads as "YYYY-MM-DD HH:MM:SS.mmm UTC".
// A text keeps at most kMaxTimestampChars characters, far more than any receiver writes.
inline constexpr std::size_t kMaxTimestampChars = 1024;
std::string TimestampText(Bytes frame);
// The same written into out, whose memory is reused: a log may hold a timestamp before every
// frame.
void TimestampText(Bytes frame, std::string& out);

// "YYYY-MM-DD HH:MM:SS.mmm UTC" of a count of milliseconds since 1970.
std::string UtcMillisecondsText(std::uint64_t ms_since_1970);

// ISO 8601 UTC of a count of milliseconds since 1970 (negative before it):
// "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string IsoUtcText(std::int64_t ms_since_1970);

}  // namespace veskar1
