// The program's identity, in one place: its version, the station call sign it is built for, and
// its names: as windows and messages show it, as folders and the network know it, the batch
// tool's, and the start of the files it names.
#pragma once

#include <string>
#include <string_view>

namespace veskar1 {

// The version is the project's VERSION in the top CMakeLists.txt, which the packages use too.
inline constexpr std::string_view kVersion = VESKAR1_VERSION;
inline constexpr std::string_view kCallSign = "N0CALL";
inline constexpr std::string_view kProgramName = "VESKAR-1 Telemetry Decoder";
// The name of the per-user settings and data folders, the window's application name, and the
// product of the HTTP user agent.
inline constexpr std::string_view kAppName = "veskar1-decoder";
// The batch tool's name, which leads each of its messages.
inline constexpr std::string_view kBatchToolName = "veskar1-decoder-cli";
// The start of the names of the files the program names itself: daily receiver logs, fetched
// frame dumps, screenshots.
inline constexpr std::string_view kFileNamePrefix = "veskar1_";

// "veskar1-decoder/<version>", as the program names itself to HTTP servers.
inline std::string UserAgent() { return std::string(kAppName) + "/" + std::string(kVersion); }

}  // namespace veskar1
