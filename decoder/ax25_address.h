// AX.25 addresses of received frames: the source call sign and SSID, and whether a frame comes
// from the satellite.
#pragma once

#include <string>

#include "decoder/kiss_deframer.h"

namespace veskar1 {

// AX.25 address field in the KISS frame content: destination at positions 2 to 8, source at 9 to
// 15 (six characters each shifted left by one bit, then the SSID byte whose bits 1 to 4 hold the
// SSID).
inline constexpr int kSourceSsidPosition = 15;

// The AX.25 source address of a frame's content: six characters shifted back by one bit and
// trimmed of blanks, with "-SSID" when the SSID is not 0. The frame must hold 15 positions.
std::string SourceAddress(Bytes frame);

// The source address contains "VESK0" (with any SSID). The frame must hold 15 positions.
bool FromSatellite(Bytes frame);

}  // namespace veskar1
