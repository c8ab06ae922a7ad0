// Wording a live source's status.
#include "sources/status_text.h"

#include <algorithm>
#include <system_error>

#include "decoder/file_error.h"
#include "decoder/timestamp_text.h"

namespace veskar1 {

namespace {

// TCP and serial states are worded as a connection; only a followed file is worded as a file.
bool IsStream(const SourceStatus& s) { return s.kind != SourceKind::kFollow; }

// For example, ECONNREFUSED becomes "Connection refused".
std::string ErrorText(int err) { return std::generic_category().message(err); }

// The reason of a failure: the source's own words when it has them, else the error's.
std::string Reason(const SourceStatus& s) {
  // detail wins because a resolver failure leaves error at 0, and the text for 0 names no failure.
  return s.detail.empty() ? ErrorText(s.error) : s.detail;
}

std::string CannotStart(const SourceStatus& s) {
  // A followed file is worded by FileError like other file errors; a stream names itself and the
  // reason.
  if (s.kind == SourceKind::kFollow) return FileError(s.name, "cannot follow", s.error);
  return "Cannot start " + s.name + ": " + Reason(s);
}

std::string CannotOpen(const SourceStatus& s) {
  switch (s.kind) {
    case SourceKind::kTcp:
      return "Cannot connect to " + s.name + ": " + Reason(s);
    case SourceKind::kSerial:
      return "Cannot open " + s.name + ": " + Reason(s);
    case SourceKind::kFollow:
      break;
  }
  // Reached only for kFollow, so a file that cannot be opened reads like any other file error.
  return FileError(s.name, "cannot open", s.error);
}

// What happened, as told by a notice, a failure, an end or before a retry.
std::string CauseText(const SourceStatus& s) {
  switch (s.cause) {
    case SourceCause::kNone:
      break;
    case SourceCause::kCannotOpen:
      return CannotOpen(s);
    case SourceCause::kNotRegular:
      return FileError(s.name, "cannot follow: not a regular file", 0);
    case SourceCause::kConnectionLost:
      return "Connection to " + s.name + " lost: " + Reason(s);
    case SourceCause::kPeerClosed:
      // A serial device has no peer to close; its hang-up is worded as a lost connection.
      return s.kind == SourceKind::kTcp ? s.name + " closed the connection"
                                        : "Connection to " + s.name + " lost: hung up";
    case SourceCause::kPeerReset:
      return s.name + " reset the connection";
    case SourceCause::kReadError:
      return FileError(s.name, "read error", s.error);
    case SourceCause::kTruncated:
      return s.name + " was truncated; reading it again from its start";
    case SourceCause::kReplaced:
      return s.name + " was replaced; reading it again from its start";
    case SourceCause::kGone:
      return FileError(s.name, "gone", s.error) + "; waiting for it";
    case SourceCause::kWaitFailed:
      return FileError(s.name, "cannot wait for changes", s.error);
    case SourceCause::kOutOfMemory:
      return "out of memory";
    case SourceCause::kBadChoice:
      return s.detail;
    case SourceCause::kCannotStart:
      return CannotStart(s);
  }
  // kNone has no words: a status without a cause gives empty text.
  return {};
}

std::string StateText(const SourceStatus& s) {
  switch (s.state) {
    case SourceState::kConnecting:
      // For example, "Connecting to localhost:8001", or "Opening /logs/a.kss" for a followed file.
      return (IsStream(s) ? "Connecting to " : "Opening ") + s.name;
    case SourceState::kConnected:
      return (IsStream(s) ? "Connected to " : "Following ") + s.name;
    case SourceState::kStopped:
      return (IsStream(s) ? "Disconnected from " : "Stopped following ") + s.name;
    case SourceState::kRetrying:
    case SourceState::kNotice:
    case SourceState::kClosed:
    case SourceState::kFailed:
      // These states are told by their cause rather than by the state itself.
      break;
  }
  return CauseText(s);
}

std::string_view WhatFailed(LogProblem problem) {
  switch (problem) {
    case LogProblem::kNone:
      break;
    case LogProblem::kCannotOpen:
      return "cannot open";
    case LogProblem::kNotRegular:
      return "not a regular file";
    case LogProblem::kCannotWrite:
      return "cannot write";
    case LogProblem::kCannotSync:
      return "cannot sync";
  }
  // kNone gives empty text; LoggingText never asks for it, since it returns before while logging.
  return {};
}

}  // namespace

std::string StatusText(const SourceStatus& status, StatusTarget target) {
  // Traced: kTcp, kCannotOpen, ECONNREFUSED, 3 seconds gives "Cannot connect to localhost:8001:
  // Connection refused; retrying in 3 s" for the batch tool.
  if (status.state == SourceState::kRetrying) {
    const std::string seconds = std::to_string(status.retry_seconds);
    // Once the TNC has been reached, the window needs no more than this: the line stays short
    // enough for the count and the time beside it.
    if (target == StatusTarget::kWindow && status.reached) {
      return "Connection lost, retrying in " + seconds + " s";
    }
    return CauseText(status) + "; retrying in " + seconds + " s";
  }
  return StateText(status);
}

std::string LoggingText(const LogStatus& log, StatusTarget target) {
  // The target does not change the wording while logging.
  if (log.Logging()) return "logging to " + log.path.string();
  // The batch tool's line starts in lower case; the window's is capitalised.
  const std::string_view lead = target == StatusTarget::kWindow ? "Not logging: " : "not logging: ";
  return std::string(lead) + FileError(log.path, WhatFailed(log.problem), log.error);
}

std::string ClockOf(std::string_view timestamp) {
  std::string clock(TimestampClock(timestamp));
  // " UTC" is added back only when the clock could be read and the timestamp was marked UTC.
  if (!clock.empty() && timestamp.ends_with("UTC")) clock += " UTC";
  return clock;
}

std::string StatusLine(const SourceStatus& status, std::int64_t records,
                       std::string_view last_timestamp) {
  std::string text = StatusText(status, StatusTarget::kWindow);
  // With no records yet, neither a count nor a clock is shown.
  if (records > 0) {
    // The state's own text may end in a clause ("...; retrying in 3 s"): the count is set apart.
    const bool plain = status.state == SourceState::kConnected ||
                       status.state == SourceState::kStopped ||
                       status.state == SourceState::kConnecting;
    // Traced: kConnected with 12 records gives "Connected to X, 12 records"; kRetrying gives "...;
    // retrying in 3 s; 12 records".
    text += plain ? ", " : "; ";
    text += std::to_string(records);
    text += records == 1 ? " record" : " records";
    const std::string clock = ClockOf(last_timestamp);
    // A timestamp ClockOf cannot read leaves out the clock, not the count.
    if (!clock.empty()) text += ", last " + clock;
  }
  // A followed file's status keeps the default kNone log, so its line never gains this clause.
  if (!status.log.Logging()) text += "; " + LoggingText(status.log, StatusTarget::kWindow);
  return text;
}

}  // namespace veskar1
