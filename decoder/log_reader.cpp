// Interpreting the frames of a log.
#include "decoder/log_reader.h"

#include "decoder/ax25_address.h"
#include "decoder/timestamp_frame.h"

namespace veskar1 {

namespace {

constexpr int kFrameTypePosition = 18;
constexpr std::uint8_t kTelemetryFrameType = 1;

}  // namespace

std::string_view SkipReasonText(SkipReason reason) {
  switch (reason) {
    case SkipReason::kOtherStation:
      return "other station";
    case SkipReason::kNotTelemetry:
      return "not telemetry";
    case SkipReason::kShort:
      return "too short";
    case SkipReason::kTruncated:
      return "cut off at end of file";
  }
  return "unknown";
}

std::uint64_t LoadStats::SkippedTotal() const {
  std::uint64_t total = 0;
  for (auto n : skipped) total += n;
  return total;
}

LogReader::LogReader(RecordStore& store) : store_(store) {}

void LogReader::Feed(Bytes data) {
  stats_.bytes += data.size();
  deframer_.Feed(data, [this](Bytes frame) { OnFrame(frame); });
}

void LogReader::Finish() {
  store_.Publish();
  stats_.leading_bytes = deframer_.LeadingBytes();
  if (deframer_.OpenFrameBytes() > 0) {
    ++stats_.frames;
    ++stats_.skipped[static_cast<int>(SkipReason::kTruncated)];
  }
}

// Counts every frame exactly once: as a timestamp frame, as a record or under one skip reason, so
// frames equals timestamp_frames plus records plus SkippedTotal(), with Finish adding the cut-off
// frame to both sides.
void LogReader::OnFrame(Bytes frame) {
  ++stats_.frames;
  // frame[0] exists because the deframer never reports an empty frame.
  if (frame[0] == kTimestampCommand) {
    ++stats_.timestamp_frames;
    TimestampText(frame, timestamp_);
    timestamp_changed_ = true;
    return;
  }
  // The observer also sees frames that are skipped below, even short ones.
  if (observer_) observer_(frame, timestamp_);
  auto skip = [this](SkipReason r) { ++stats_.skipped[static_cast<int>(r)]; };
  // Positions are 1-based, so a frame of kSourceSsidPosition bytes already holds the SSID byte.
  if (frame.size() < static_cast<std::size_t>(kSourceSsidPosition)) return skip(SkipReason::kShort);
  // The call sign test looks at the decoded text with its SSID, as "VESK0-1" and the like.
  if (!FromSatellite(frame)) {
    return skip(SkipReason::kOtherStation);
  }
  // A frame too short to hold the type byte passes here and is then judged by length alone.
  if (frame.size() >= static_cast<std::size_t>(kFrameTypePosition) &&
      frame[kFrameTypePosition - 1] != kTelemetryFrameType) {
    return skip(SkipReason::kNotTelemetry);
  }
  if (frame.size() < static_cast<std::size_t>(kTelemetryFrameLength)) {
    return skip(SkipReason::kShort);
  }
  // The flag starts true, so a file's first record sets the empty text.
  if (timestamp_changed_) {  // the store looks each text up once, not once per record
    store_.SetTimestamp(timestamp_);
    timestamp_changed_ = false;
  }
  store_.Append(frame);
  ++stats_.records;
}

}  // namespace veskar1
