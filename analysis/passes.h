// Passes: runs of timed records each at most 10 minutes after the one before, with what each
// brought: counts, times, frames missed by the packet counter, reboots by the boot counter and
// records out of limits. Extended record by record; about 100 bytes a pass.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/limit_tracker.h"

namespace veskar1 {

// The packet counter is 16 bits: 65535 is followed by 0.
inline constexpr std::int64_t kPacketCounterModulus = 65536;

struct Pass {
  std::int64_t first_record = 0, last_record = 0;  // 1-based record numbers
  std::int64_t first_ms = 0, last_ms = 0;          // their times, ms since 1970
  std::int64_t records = 0;
  // Neighbouring records whose packet counter did not rise by exactly 1, a reboot aside, and
  // the frames those rises skipped.
  std::int64_t packet_counter_gaps = 0;
  std::int64_t missed_frames = 0;
  // Records whose boot counter differs from the timed record before (the first record compared
  // with the last of the pass before).
  std::int64_t boot_counter_changes = 0;
  // Records with a value in a red state, and in a yellow state but none in red.
  std::int64_t red = 0, yellow = 0;
};

// The rise of the packet counter from one record to the next, across the wrap: 65534 then 2 is
// a rise of 4; the same value again is a rise of 0.
std::int64_t PacketCounterRise(double before, double after);

class PassTracker {
 public:
  // Takes in record n with its boot and packet counters; records come in order, each once. A
  // record without a time belongs to no pass and is only counted.
  void Step(std::int64_t n, std::optional<std::int64_t> time_ms, double boot_counter,
            double packet_counter, Severity severity);
  void Reset();

  std::span<const Pass> Passes() const { return passes_; }
  std::int64_t UntimedCount() const { return untimed_; }

 private:
  std::vector<Pass> passes_;  // the last one is still open
  std::int64_t untimed_ = 0;
  bool any_timed_ = false;
  // Of the last timed record.
  std::int64_t last_ms_ = 0;
  double last_boot_ = 0, last_packet_ = 0;
};

}  // namespace veskar1
