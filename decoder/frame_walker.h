// Every frame of a log with the timestamp text in force, for work that needs the frames rather
// than the telemetry records (sharing them with the network): the log reader's timestamp rule
// without its record filter or its store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "decoder/kiss_deframer.h"

namespace veskar1 {

class FrameWalker {
 public:
  // Runs with each frame's content (command byte first) that is not a timestamp frame, and the
  // text of the last timestamp frame before it (empty before the first).
  using Visitor = std::function<void(Bytes frame, std::string_view timestamp)>;

  explicit FrameWalker(Visitor visitor) : visitor_(std::move(visitor)) {}

  // Feeds the next piece of a KISS log.
  void Feed(Bytes data);
  // Takes one complete frame's content, as the log reader's OnFrame does.
  void OnFrame(Bytes frame);

  std::uint64_t Frames() const { return frames_; }

 private:
  Visitor visitor_;
  KissDeframer deframer_;
  std::string timestamp_;
  std::uint64_t frames_ = 0;
};

}  // namespace veskar1
