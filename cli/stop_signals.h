// The batch tool's stop signals (SIGINT, SIGTERM and, where there is one, SIGHUP), installed in
// this one place. Outside a CaughtStopSignals scope a stop signal removes the temporary file of
// an export being written and ends the process by that signal; within one, the handler only sets
// a flag and wakes a waiting thread (both async-signal-safe), and the mode ends cleanly.
#pragma once

#include <atomic>

namespace veskar1 {
class Waker;
}

namespace veskar1::cli {

// From main, before anything is written: stop signals end the process, leaving no temporary file.
void EndOnStopSignals();

#if !defined(_WIN32)

class CaughtStopSignals {
 public:
  // Until released, a stop signal sets Requested() and notifies wake (when not null).
  explicit CaughtStopSignals(Waker* wake = nullptr);
  ~CaughtStopSignals() { Release(); }
  CaughtStopSignals(const CaughtStopSignals&) = delete;
  CaughtStopSignals& operator=(const CaughtStopSignals&) = delete;
  // Stop signals end the process again, as EndOnStopSignals has them. Safe to call twice.
  void Release();
  // Set by a stop signal caught; never cleared.
  static const std::atomic<bool>& Requested();

 private:
  bool caught_ = true;
};

#endif

}  // namespace veskar1::cli
