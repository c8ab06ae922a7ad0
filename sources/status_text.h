// The words of a live source's status, in one place for both front ends. The batch tool's
// standard error tells each event in full; the window's status line is shorter where a count and
// a clock stand beside the state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sources/source_status.h"

namespace veskar1 {

enum class StatusTarget { kBatchTool, kWindow };

// "Connected to localhost:8001", "Cannot connect to localhost:8001: Connection refused; retrying
// in 3 s", "/logs/a.kss was truncated; reading it again from its start", ...
std::string StatusText(const SourceStatus& status, StatusTarget target);

// "logging to <file>", or "not logging: <file>: cannot write: No space left on device" (for the
// window "Not logging: ...").
std::string LoggingText(const LogStatus& log, StatusTarget target);

// "14:03:12 UTC" from a record's timestamp text "YYYY-MM-DD HH:MM:SS.mmm UTC" (a leading command
// byte or blanks allowed); empty for any other text.
std::string ClockOf(std::string_view timestamp);

// The window's status line: the state, then the records shown and the last one's clock, then the
// receiver log's problem: "Connected to localhost:8001, 12 records, last 14:03:12 UTC; Not
// logging: ...".
std::string StatusLine(const SourceStatus& status, std::int64_t records,
                       std::string_view last_timestamp);

}  // namespace veskar1
