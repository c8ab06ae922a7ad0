// Pass summaries, one record at a time.
#include "analysis/passes.h"

#include "decoder/record_time.h"

namespace veskar1 {

std::int64_t PacketCounterRise(double before, double after) {
  const auto rise = static_cast<std::int64_t>(after) - static_cast<std::int64_t>(before);
  // C++ % keeps the sign of a negative rise, so the modulus is added before a second %. Example:
  // 65534 then 2 gives -65532, which becomes 4.
  return ((rise % kPacketCounterModulus) + kPacketCounterModulus) % kPacketCounterModulus;
}

void PassTracker::Reset() {
  passes_.clear();
  untimed_ = 0;
  any_timed_ = false;
  last_ms_ = 0;
  last_boot_ = last_packet_ = 0;
}

void PassTracker::Step(std::int64_t n, std::optional<std::int64_t> time_ms, double boot,
                       double packet, Severity severity) {
  if (!time_ms) {
    // An untimed record leaves last_ms_ and the counters alone, so the next timed record is
    // compared with the last timed one.
    ++untimed_;
    return;
  }
  const bool continues = any_timed_ && SamePass(last_ms_, *time_ms);
  // The boot counter is compared even when a new pass opens, so a pass's first record can count a
  // reboot.
  const bool rebooted = any_timed_ && boot != last_boot_;
  if (!continues) {
    Pass& pass = passes_.emplace_back();
    pass.first_record = n;
    pass.first_ms = *time_ms;
  } else if (!rebooted) {
    // The counter restarts at a reboot, so a pair across one says nothing of lost frames.
    const std::int64_t rise = PacketCounterRise(last_packet_, packet);
    // A rise of 0, the same counter again, counts as a gap but misses no frames.
    if (rise != 1) {
      ++passes_.back().packet_counter_gaps;
      if (rise > 1) passes_.back().missed_frames += rise - 1;
    }
  }
  Pass& pass = passes_.back();
  pass.last_record = n;
  pass.last_ms = *time_ms;
  ++pass.records;
  if (rebooted) ++pass.boot_counter_changes;
  if (severity == Severity::kRed) ++pass.red;
  if (severity == Severity::kYellow) ++pass.yellow;
  any_timed_ = true;
  last_ms_ = *time_ms;
  last_boot_ = boot;
  last_packet_ = packet;
}

}  // namespace veskar1
