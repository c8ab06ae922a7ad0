// The words of a live source's status, for the batch tool and for the window, from the status as
// data: every state of each kind of source, retries before and after the TNC was reached, the
// receiver log's problems and the window's status line with its count and clock.
#include "sources/status_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace veskar1 {
namespace {

// Table-driven checks of StatusText, LoggingText, StatusLine and ClockOf: each case builds a
// SourceStatus or LogStatus as plain data with small builders and compares the rendered text with
// a literal, for the batch tool and for the window. The three names are the ones Status assigns by
// kind, which is why every expected string spells them out. Each table feeds one parameterized
// suite whose test names come from the case's name field, so names must be unique within a table
// and made only of letters, digits and underscores.
constexpr char kTnc[] = "localhost:8001";
constexpr char kSerial[] = "/dev/ttyUSB0";
constexpr char kFile[] = "/logs/a.kss";

// Builds a status with every other field at its default. The name follows the kind: kTcp gets
// kTnc, kSerial gets kSerial, and any other kind (kFollow in these tables) gets kFile. The cause
// and error defaults, none and 0, are what the connecting, connected and stopped cases expect.
SourceStatus Status(SourceState state, SourceKind kind, SourceCause cause = SourceCause::kNone,
                    int error = 0) {
  SourceStatus s;
  s.state = state;
  s.kind = kind;
  s.name = kind == SourceKind::kTcp ? kTnc : kind == SourceKind::kSerial ? kSerial : kFile;
  s.cause = cause;
  s.error = error;
  return s;
}

// Adds the countdown and whether the source was reached before. In these cases reached changes
// only the window's text: RetryRefused and RetryRefusedAfterReached share the batch tool's wording
// apart from the seconds, but with reached set the window says only that the connection was lost.
SourceStatus Retrying(SourceKind kind, SourceCause cause, int error, int seconds, bool reached) {
  SourceStatus s = Status(SourceState::kRetrying, kind, cause, error);
  s.retry_seconds = seconds;
  s.reached = reached;
  return s;
}

// Returns a copy of the status with detail set. With error 0, as in RetryResolverWords, the detail
// takes the place of the system's error text; for BadChoice it is the whole line.
SourceStatus WithDetail(SourceStatus s, std::string detail) {
  s.detail = std::move(detail);
  return s;
}

// One row of the wording table: a status and the text each front end must show for it.
struct StatusCase {
  const char* name;
  SourceStatus status;
  std::string batch_tool;
  std::string window;  // empty: as the batch tool's
};

// Cases with an errno expect the C library's standard message for it after a colon, such as
// Connection refused for ECONNREFUSED. A followed file words its failures as the path, a colon and
// the step that failed, while a TCP or serial source that cannot be opened or started gets a
// sentence starting with Cannot. The out-of-memory text names no source at all.
const StatusCase kStatusCases[] = {
    {"ConnectingTcp", Status(SourceState::kConnecting, SourceKind::kTcp),
     "Connecting to localhost:8001", ""},
    {"ConnectingSerial", Status(SourceState::kConnecting, SourceKind::kSerial),
     "Connecting to /dev/ttyUSB0", ""},
    {"OpeningFollowed", Status(SourceState::kConnecting, SourceKind::kFollow),
     "Opening /logs/a.kss", ""},
    {"ConnectedTcp", Status(SourceState::kConnected, SourceKind::kTcp),
     "Connected to localhost:8001", ""},
    {"ConnectedSerial", Status(SourceState::kConnected, SourceKind::kSerial),
     "Connected to /dev/ttyUSB0", ""},
    {"Following", Status(SourceState::kConnected, SourceKind::kFollow), "Following /logs/a.kss",
     ""},
    {"StoppedTcp", Status(SourceState::kStopped, SourceKind::kTcp),
     "Disconnected from localhost:8001", ""},
    {"StoppedSerial", Status(SourceState::kStopped, SourceKind::kSerial),
     "Disconnected from /dev/ttyUSB0", ""},
    {"StoppedFollowing", Status(SourceState::kStopped, SourceKind::kFollow),
     "Stopped following /logs/a.kss", ""},
    // Never reached: both say why, the seconds counted down.
    {"RetryRefused", Retrying(SourceKind::kTcp, SourceCause::kCannotOpen, ECONNREFUSED, 3, false),
     "Cannot connect to localhost:8001: Connection refused; retrying in 3 s", ""},
    {"RetryResolverWords",
     WithDetail(Retrying(SourceKind::kTcp, SourceCause::kCannotOpen, 0, 1, false),
                "no answer from the name resolver"),
     "Cannot connect to localhost:8001: no answer from the name resolver; retrying in 1 s", ""},
    {"RetrySerialMissing",
     Retrying(SourceKind::kSerial, SourceCause::kCannotOpen, ENOENT, 5, false),
     "Cannot open /dev/ttyUSB0: No such file or directory; retrying in 5 s", ""},
    // Reached before: the window's line stays short.
    {"RetryAfterClose", Retrying(SourceKind::kTcp, SourceCause::kPeerClosed, 0, 2, true),
     "localhost:8001 closed the connection; retrying in 2 s", "Connection lost, retrying in 2 s"},
    {"RetryAfterHangUp", Retrying(SourceKind::kSerial, SourceCause::kConnectionLost, EIO, 1, true),
     "Connection to /dev/ttyUSB0 lost: Input/output error; retrying in 1 s",
     "Connection lost, retrying in 1 s"},
    {"RetryRefusedAfterReached",
     Retrying(SourceKind::kTcp, SourceCause::kCannotOpen, ECONNREFUSED, 4, true),
     "Cannot connect to localhost:8001: Connection refused; retrying in 4 s",
     "Connection lost, retrying in 4 s"},
    {"ClosedByTnc", Status(SourceState::kClosed, SourceKind::kTcp, SourceCause::kPeerClosed),
     "localhost:8001 closed the connection", ""},
    {"ResetByTnc", Status(SourceState::kClosed, SourceKind::kTcp, SourceCause::kPeerReset),
     "localhost:8001 reset the connection", ""},
    {"SerialHungUp", Status(SourceState::kClosed, SourceKind::kSerial, SourceCause::kPeerClosed),
     "Connection to /dev/ttyUSB0 lost: hung up", ""},
    {"FailedNotThere",
     Status(SourceState::kFailed, SourceKind::kTcp, SourceCause::kCannotOpen, ECONNREFUSED),
     "Cannot connect to localhost:8001: Connection refused", ""},
    {"FollowMissing",
     Status(SourceState::kFailed, SourceKind::kFollow, SourceCause::kCannotOpen, ENOENT),
     "/logs/a.kss: cannot open: No such file or directory", ""},
    {"FollowNotRegular",
     Status(SourceState::kFailed, SourceKind::kFollow, SourceCause::kNotRegular),
     "/logs/a.kss: cannot follow: not a regular file", ""},
    {"FollowWaitFailed",
     Status(SourceState::kFailed, SourceKind::kFollow, SourceCause::kWaitFailed, EINVAL),
     "/logs/a.kss: cannot wait for changes: Invalid argument", ""},
    {"Truncated", Status(SourceState::kNotice, SourceKind::kFollow, SourceCause::kTruncated),
     "/logs/a.kss was truncated; reading it again from its start", ""},
    {"Replaced", Status(SourceState::kNotice, SourceKind::kFollow, SourceCause::kReplaced),
     "/logs/a.kss was replaced; reading it again from its start", ""},
    {"Gone", Status(SourceState::kNotice, SourceKind::kFollow, SourceCause::kGone, ENOENT),
     "/logs/a.kss: gone: No such file or directory; waiting for it", ""},
    {"ReadError", Status(SourceState::kNotice, SourceKind::kFollow, SourceCause::kReadError, EIO),
     "/logs/a.kss: read error: Input/output error", ""},
    {"OutOfMemory",
     Status(SourceState::kFailed, SourceKind::kTcp, SourceCause::kOutOfMemory, ENOMEM),
     "out of memory", ""},
    {"BadChoice",
     WithDetail(Status(SourceState::kFailed, SourceKind::kTcp, SourceCause::kBadChoice),
                "\"localhost\" is not HOST:PORT"),
     "\"localhost\" is not HOST:PORT", ""},
    {"CannotStartTcp",
     Status(SourceState::kFailed, SourceKind::kTcp, SourceCause::kCannotStart, EMFILE),
     "Cannot start localhost:8001: Too many open files", ""},
    {"CannotStartFollow",
     Status(SourceState::kFailed, SourceKind::kFollow, SourceCause::kCannotStart, EMFILE),
     "/logs/a.kss: cannot follow: Too many open files", ""},
};

class Wording : public testing::TestWithParam<StatusCase> {};
// The batch tool's text must match exactly. The window's falls back to it when the case leaves
// window empty, so only the three retries of a source reached before expect a window text of their
// own.
TEST_P(Wording, ForEachFrontEnd) {
  const StatusCase& c = GetParam();
  EXPECT_EQ(StatusText(c.status, StatusTarget::kBatchTool), c.batch_tool);
  EXPECT_EQ(StatusText(c.status, StatusTarget::kWindow),
            c.window.empty() ? c.batch_tool : c.window);
}
// The name generator makes each instance's name the case's name, so a failure reports which row
// broke rather than an index.
INSTANTIATE_TEST_SUITE_P(Status, Wording, testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Here both texts are given. Apart from the plain Logging row, they differ only in the capital N
// that the window puts on Not logging.
struct LoggingCase {
  const char* name;
  LogStatus log;
  std::string batch_tool;
  std::string window;
};

// A LogStatus lists the problem, the log file's path and an errno, with 0 where none applies.
const LoggingCase kLoggingCases[] = {
    {"Logging", {LogProblem::kNone, "/logs/veskar1_20240305.kss", 0},
     "logging to /logs/veskar1_20240305.kss", "logging to /logs/veskar1_20240305.kss"},
    {"CannotOpen", {LogProblem::kCannotOpen, "/ro/veskar1_20240305.kss", EACCES},
     "not logging: /ro/veskar1_20240305.kss: cannot open: Permission denied",
     "Not logging: /ro/veskar1_20240305.kss: cannot open: Permission denied"},
    {"NotRegular", {LogProblem::kNotRegular, "/logs/fifo.kss", 0},
     "not logging: /logs/fifo.kss: not a regular file",
     "Not logging: /logs/fifo.kss: not a regular file"},
    {"DiskFull", {LogProblem::kCannotWrite, "/logs/a.kss", ENOSPC},
     "not logging: /logs/a.kss: cannot write: No space left on device",
     "Not logging: /logs/a.kss: cannot write: No space left on device"},
    {"CannotSync", {LogProblem::kCannotSync, "/logs/a.kss", EIO},
     "not logging: /logs/a.kss: cannot sync: Input/output error",
     "Not logging: /logs/a.kss: cannot sync: Input/output error"},
};

class LoggingWording : public testing::TestWithParam<LoggingCase> {};
TEST_P(LoggingWording, ForEachFrontEnd) {
  const LoggingCase& c = GetParam();
  EXPECT_EQ(LoggingText(c.log, StatusTarget::kBatchTool), c.batch_tool);
  EXPECT_EQ(LoggingText(c.log, StatusTarget::kWindow), c.window);
}
INSTANTIATE_TEST_SUITE_P(Status, LoggingWording, testing::ValuesIn(kLoggingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Adds a disk-full logging problem to any status, so the line cases can check where the logging
// clause lands.
SourceStatus NotLogging(SourceStatus s) {
  s.log = {LogProblem::kCannotWrite, "/logs/a.kss", ENOSPC};
  return s;
}

// ClockOf reduces this receiver timestamp to its time of day and zone, which is the clock every
// line case below expects.
constexpr char kStamp[] = "2024-03-05 14:03:12.0000 UTC";

struct LineCase {
  const char* name;
  SourceStatus status;
  std::int64_t records;
  const char* last_timestamp;
  std::string line;
};

// StatusLine uses the window's wording, as the retry and not-logging rows show. The count follows
// the state after a comma, or after a semicolon when the state is a retry or a notice. One record
// takes the singular, a zero count drops both count and clock, and a timestamp ClockOf cannot read
// drops only the clock. A logging problem comes last, after a semicolon.
const LineCase kLineCases[] = {
    {"NoRecordsYet", Status(SourceState::kConnected, SourceKind::kTcp), 0, "",
     "Connected to localhost:8001"},
    {"OneRecord", Status(SourceState::kConnected, SourceKind::kTcp), 1, kStamp,
     "Connected to localhost:8001, 1 record, last 14:03:12 UTC"},
    {"RetryKeepsItsClauseApart", Retrying(SourceKind::kTcp, SourceCause::kPeerClosed, 0, 3, true),
     12, kStamp, "Connection lost, retrying in 3 s; 12 records, last 14:03:12 UTC"},
    {"NoticeKeepsItsClauseApart",
     Status(SourceState::kNotice, SourceKind::kFollow, SourceCause::kTruncated), 6, kStamp,
     "/logs/a.kss was truncated; reading it again from its start; 6 records, last 14:03:12 UTC"},
    {"StoppedFollowingWithoutClock", Status(SourceState::kStopped, SourceKind::kFollow), 6,
     "no time here", "Stopped following /logs/a.kss, 6 records"},
    {"NotLoggingLast", NotLogging(Status(SourceState::kConnected, SourceKind::kTcp)), 2, kStamp,
     "Connected to localhost:8001, 2 records, last 14:03:12 UTC; Not logging: /logs/a.kss: "
     "cannot write: No space left on device"},
    {"NotLoggingWithoutRecords", NotLogging(Status(SourceState::kConnected, SourceKind::kTcp)), 0,
     "", "Connected to localhost:8001; Not logging: /logs/a.kss: cannot write: No space left on "
         "device"},
};

class StatusLineText : public testing::TestWithParam<LineCase> {};
TEST_P(StatusLineText, StateCountClockAndLogging) {
  const LineCase& c = GetParam();
  EXPECT_EQ(StatusLine(c.status, c.records, c.last_timestamp), c.line);
}
INSTANTIATE_TEST_SUITE_P(Status, StatusLineText, testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ClockCase {
  const char* name;
  const char* timestamp;
  const char* clock;
};

// ClockOf skips leading blanks and tabs and needs a date with hyphens, a blank, and hours, minutes
// and seconds all in digits. It then returns that time plus the zone word when there is one. Input
// that fails any of these gives an empty string rather than a partial clock.
const ClockCase kClockCases[] = {
    {"Receiver", "2024-03-05 14:03:12.0000 UTC", "14:03:12 UTC"},
    {"LeadingBlanks", "  \t2024-03-05 14:03:12.000 UTC", "14:03:12 UTC"},
    {"NoZone", "2024-03-05 14:03:12", "14:03:12"},
    {"Empty", "", ""},
    {"TooShort", "2024-03-05 14:03", ""},
    {"NotDigits", "2024-03-05 14:0x:12", ""},
    {"NoDateShape", "2024/03/05 14:03:12", ""},
};

class Clock : public testing::TestWithParam<ClockCase> {};
TEST_P(Clock, OfATimestampText) {
  EXPECT_EQ(ClockOf(GetParam().timestamp), GetParam().clock);
}
INSTANTIATE_TEST_SUITE_P(Status, Clock, testing::ValuesIn(kClockCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veskar1
