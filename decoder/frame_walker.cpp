// Walking the frames of a log with their timestamp text.
#include "decoder/frame_walker.h"

#include "decoder/timestamp_frame.h"

namespace veskar1 {

void FrameWalker::Feed(Bytes data) {
  deframer_.Feed(data, [this](Bytes frame) { OnFrame(frame); });
}

void FrameWalker::OnFrame(Bytes frame) {
  if (frame[0] == kTimestampCommand) {
    TimestampText(frame, timestamp_);
    return;
  }
  ++frames_;
  visitor_(frame, timestamp_);
}

}  // namespace veskar1
