// Points of records as they are published: queued in the InfluxDB outbox on the caller's thread
// and sent by a thread of its own, which looks again for waiting points a moment after each round,
// until stopped or until an answer halts it. The batch tool's live modes and the window share it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "analysis/limits.h"
#include "export/line_protocol.h"
#include "network/influx_sender.h"

namespace veskar1 {

class LiveInfluxSender {
 public:
  // on_event and on_error are called on the sending thread.
  LiveInfluxSender(const RecordStore& store, const PointSeries& series, LimitSet limits,
                   std::unique_ptr<InfluxOutbox> outbox, const InfluxTarget& target,
                   const ShareTiming& timing, std::function<void(const InfluxEvent&)> on_event,
                   std::function<void(const std::string&)> on_error);
  ~LiveInfluxSender();
  LiveInfluxSender(const LiveInfluxSender&) = delete;
  LiveInfluxSender& operator=(const LiveInfluxSender&) = delete;

  // Queues the points of the records up to published, at most `most` records more; false (error
  // set) when the outbox failed.
  bool OnRecords(std::int64_t published, std::string& error,
                 std::int64_t most = std::numeric_limits<std::int64_t>::max());
  // Records taken in so far.
  std::int64_t Done() const { return lines_.Done(); }
  // Ends the sending thread; what waits stays in the outbox.
  void Stop();

  const PointCounts& Counts() const { return lines_.Counts(); }
  std::uint64_t Written() const { return written_; }
  std::uint64_t Rejected() const { return rejected_; }
  InfluxOutbox& Outbox() { return *outbox_; }

 private:
  void Send();

  std::atomic<bool> stop_{false};
  std::unique_ptr<InfluxOutbox> outbox_;
  PointLines lines_;
  std::string text_;
  InfluxSender sender_;
  std::function<void(const InfluxEvent&)> on_event_;
  std::function<void(const std::string&)> on_error_;
  std::atomic<std::uint64_t> written_{0}, rejected_{0};
  std::thread thread_;
};

}  // namespace veskar1
