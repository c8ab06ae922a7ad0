/*
 * Runs an InfluxDB sender on a thread of its own. OnRecords turns newly published records into
 * line protocol and queues them in the outbox on the caller's thread. The thread started by the
 * constructor sends whatever waits, sleeps briefly and looks again. The stop flag is shared with
 * the sender, so Stop ends a wait or request promptly and joins the thread.
 */
#include "network/live_influx.h"

#include <chrono>
#include <utility>

namespace veskar1 {
namespace {

// How long the sending thread waits before it looks for new points again.
constexpr std::chrono::milliseconds kLookAgain{200};

}  // namespace

LiveInfluxSender::LiveInfluxSender(const RecordStore& store, const PointSeries& series,
                                   LimitSet limits, std::unique_ptr<InfluxOutbox> outbox,
                                   const InfluxTarget& target, const ShareTiming& timing,
                                   std::function<void(const InfluxEvent&)> on_event,
                                   std::function<void(const std::string&)> on_error)
    : outbox_(std::move(outbox)),
      lines_(store, series, std::move(limits)),
      sender_(*outbox_, target, timing, &stop_),
      on_event_(std::move(on_event)),
      on_error_(std::move(on_error)) {
  // Started in the body, after every member the thread reads is built.
  thread_ = std::thread([this] { Send(); });
}

LiveInfluxSender::~LiveInfluxSender() { Stop(); }

bool LiveInfluxSender::OnRecords(std::int64_t published, std::string& error, std::int64_t most) {
  text_.clear();
  lines_.Append(text_, published, most);
  return text_.empty() || outbox_->Queue(text_, error);
}

void LiveInfluxSender::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void LiveInfluxSender::Send() {
  while (!stop_.load()) {
    const InfluxRun run = sender_.SendWaiting(on_event_);
    written_ += run.written;
    rejected_ += run.rejected;
    if (!run.error.empty() && on_error_) on_error_(run.error);
    // An outbox failure or a halting answer ends the thread; OnRecords still queues points, which
    // keep waiting in the outbox.
    if (!run.error.empty() || run.halted_status != 0) return;
    WaitUnlessStopped(kLookAgain, &stop_);
  }
}

}  // namespace veskar1
