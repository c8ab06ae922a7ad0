// The program's identity, in one place: its version, the station call sign it is built for, and
// its name as windows and messages show it.
#pragma once

#include <string_view>

namespace veskar1 {

// The version is the project's VERSION in the top CMakeLists.txt, which the packages use too.
inline constexpr std::string_view kVersion = VESKAR1_VERSION;
inline constexpr std::string_view kCallSign = "N0CALL";
inline constexpr std::string_view kProgramName = "VESKAR-1 Telemetry Decoder";

}  // namespace veskar1
