// What each live activity (the TNC or followed file, the receiver log, sharing with SatNOGS DB,
// and any later one) shows beside the status line, as data without Qt: one line of state with its
// count, a shorter line for a narrow window, the last failure for the tool tip, and how urgent it
// is. The words are chosen here, once, from the core's own states and counts.
#pragma once

#include <cstdint>
#include <string>

#include "network/outbox.h"
#include "sources/source_status.h"

namespace veskar1::window {

// Plain when fine, amber while retrying or behind, red when failed or stopped.
enum class ActivityLevel { kFine, kBehind, kFailed };

struct ActivityState {
  bool shown = false;   // the activity is on, or was asked for and cannot run
  std::string text;     // "TNC: connected 127.0.0.1:18001, 412 records"
  std::string brief;    // the same, shorter: "TNC: connected, 412"
  std::string failure;  // the last failure, whole (the tool tip); empty when none
  ActivityLevel level = ActivityLevel::kFine;

  bool operator==(const ActivityState&) const = default;
};

// The live source: hidden without a session; its state, its name and the records received.
ActivityState SourceActivity(bool has_session, const SourceStatus& status, std::int64_t records);

// The receiver log of a running TNC session: the frames written and the file, or why not.
ActivityState LogActivity(bool running, const SourceStatus& status);

// Sharing, as the window's network menu knows it.
struct SharingFacts {
  bool wanted = false;      // the user asked for sharing
  std::string not_sharing;  // why sharing that was asked for does not run; empty when it runs
  OutboxTally tally{-1, -1, -1};  // the outbox's own counts; -1 until it is open
  enum class Trouble { kNone, kRetrying, kOutbox, kHalted } trouble = Trouble::kNone;
  std::string failure;     // the last failure's words ("HTTP 500", the outbox's error)
  int retry_seconds = -1;  // kRetrying: seconds to the next try, when known
};

ActivityState SharingActivity(const SharingFacts& facts);

}  // namespace veskar1::window
