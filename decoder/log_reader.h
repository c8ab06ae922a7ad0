// Interpreting the frames of a log: keeping the timestamp text in force, telling VESKAR-1
// telemetry frames from the rest and appending them to the store, with counts of what was skipped
// and why.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "decoder/kiss_deframer.h"
#include "decoder/record_store.h"

namespace veskar1 {

// Why a frame gave no record.
enum class SkipReason : int {
  kOtherStation,  // the AX.25 source address does not contain "VESK0"
  kNotTelemetry,  // VESKAR-1 frame whose frame type is not 1
  kShort,         // too short to hold an address or the whole telemetry information field
  kTruncated,     // the file ended inside the frame
};
inline constexpr int kSkipReasonCount = 4;
std::string_view SkipReasonText(SkipReason reason);

struct LoadStats {
  std::uint64_t bytes = 0;
  std::uint64_t frames = 0;  // complete non-empty frames, plus a cut-off last frame
  std::uint64_t timestamp_frames = 0;
  std::uint64_t records = 0;  // telemetry records appended
  std::array<std::uint64_t, kSkipReasonCount> skipped{};
  std::uint64_t leading_bytes = 0;  // bytes before the first FEND, not part of any frame

  std::uint64_t Skipped(SkipReason r) const { return skipped[static_cast<int>(r)]; }
  std::uint64_t SkippedTotal() const;
};

// Interprets frames: keeps the timestamp text in force and appends telemetry records.
// One LogReader reads one file; a new file starts with an empty timestamp.
class LogReader {
 public:
  explicit LogReader(RecordStore& store);

  // Feeds the next piece of the log.
  void Feed(Bytes data);
  // The log ends here: a frame still open is counted as cut off, and the records appended are
  // published.
  void Finish();

  const LoadStats& Stats() const { return stats_; }
  std::string_view CurrentTimestamp() const { return timestamp_; }

  // Interprets one complete frame's content.
  void OnFrame(Bytes frame);

  // Told of every frame that is not a timestamp frame, whatever becomes of it, with the
  // timestamp text in force: for work on the frames themselves (sharing them). Records are
  // appended as without it.
  using FrameObserver = std::function<void(Bytes frame, std::string_view timestamp)>;
  void ObserveFrames(FrameObserver observer) { observer_ = std::move(observer); }

 private:
  RecordStore& store_;
  KissDeframer deframer_;
  LoadStats stats_;
  std::string timestamp_;
  bool timestamp_changed_ = true;  // a new file starts with the empty text
  FrameObserver observer_;
};

}  // namespace veskar1
