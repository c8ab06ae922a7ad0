// What a live source tells its front ends, as data: its state, why it is in it (an errno-like
// code, a cause), the seconds to a retry, its counts and the receiver log's state. The words are
// chosen once, where the status is shown (sources/status_text.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace veskar1 {

enum class SourceState {
  kConnecting,  // opening the connection, the device or the file
  kConnected,   // receiving
  kRetrying,    // not there or lost; retry_seconds until the next attempt
  kNotice,      // receiving still; something worth telling (a followed file was replaced)
  kClosed,      // the other end closed and no reconnect was asked for: the source has ended
  kFailed,      // cannot start or cannot go on (a followed path that is no regular file): ended
  kStopped,     // a stop was asked for: ended
};

// Whether the source's thread has finished in this state.
inline bool Ended(SourceState s) {
  return s == SourceState::kClosed || s == SourceState::kFailed || s == SourceState::kStopped;
}

enum class SourceKind { kTcp, kSerial, kFollow };

// Why a source is in its state, beyond the state itself.
enum class SourceCause {
  kNone,
  kCannotOpen,      // the TNC cannot be reached, the device or the file cannot be opened
  kNotRegular,      // a followed path that is no regular file
  kConnectionLost,  // the stream failed (error)
  kPeerClosed,      // the TNC closed the connection, or the serial device hung up
  kPeerReset,       // the TNC reset the connection
  kReadError,       // a followed file could not be read (error)
  kTruncated,       // a followed file was truncated or rewritten: read again from its start
  kReplaced,        // a followed file was replaced: read again from its start
  kGone,            // a followed file is gone (error); waiting for it
  kWaitFailed,      // the wait for changes failed (error): the source ends
  kOutOfMemory,     // error is ENOMEM
  kBadChoice,       // the user's choice names no source; detail says why
  kCannotStart,     // the source cannot be made (no descriptor left for its stop; error)
};

// The receiver log's state: writing, or not and why.
enum class LogProblem { kNone, kCannotOpen, kNotRegular, kCannotWrite, kCannotSync };

struct LogStatus {
  LogProblem problem = LogProblem::kNone;
  std::filesystem::path path;  // the file written to, or that could not be written
  int error = 0;               // errno, 0 when the problem says it all
  bool Logging() const { return problem == LogProblem::kNone; }
};

struct SourceStatus {
  SourceState state = SourceState::kConnecting;
  SourceKind kind = SourceKind::kTcp;
  std::string name;  // "localhost:8001", "/dev/ttyUSB0" or the followed file
  SourceCause cause = SourceCause::kNone;
  int error = 0;          // errno-like; ENOMEM when the source ran out of memory
  std::string detail;     // a reason no errno names (the name resolver's own words)
  int retry_seconds = 0;  // kRetrying: seconds left until the next attempt, told once a second
  bool reached = false;   // the TNC has been connected to earlier in this session
  std::int64_t frames = 0;    // frames received but timestamp frames (a followed file: since its
                              // start)
  std::int64_t records = 0;   // telemetry records decoded from them
  std::int64_t unlogged = 0;  // frames the receiver log could not take
  LogStatus log;              // the receiver log's state (none for a followed file)
};

}  // namespace veskar1
