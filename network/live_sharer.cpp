// The live sharer's memory queue, its queueing thread and its sending thread.
#include "network/live_sharer.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace veskar1 {

namespace {

// Frames moved into the outbox by one transaction, at most.
constexpr std::size_t kWriteBatch = 4096;
// The wait before the outbox is tried again after a failure (each try already waits up to the
// outbox's busy time-out for another program's lock).
constexpr std::chrono::milliseconds kOutboxRetry{200};

std::size_t Cost(const SharedFrame& frame) {
  return frame.ax25.size() + LiveSharer::kFrameOverheadBytes;
}

}  // namespace

LiveSharer::LiveSharer(Outbox& outbox, const Station& station, const ShareTiming& timing,
                       Callbacks callbacks)
    : outbox_(outbox), callbacks_(std::move(callbacks)), sharer_(outbox, station, timing, &stop_) {
  outbox_.SetCancel(&stop_);
}

LiveSharer::~LiveSharer() {
  Stop();
  outbox_.SetCancel(nullptr);
}

void LiveSharer::Start() {
  writer_ = std::thread([this] { Write(); });
  sender_ = std::thread([this] { Send(); });
}

void LiveSharer::OnFrame(Bytes kiss_content, std::string_view timestamp) {
  SharedFrame frame;
  switch (JudgeFrame(kiss_content, timestamp, frame)) {
    case ShareVerdict::kNotOurs:
      return;
    case ShareVerdict::kUntimed:
      ++untimed_;
      return;
    case ShareVerdict::kShare:
      break;
  }
  bool say_full = false;
  {
    std::lock_guard lock(frames_mutex_);
    if (stop_) {
      ++not_queued_;  // a frame after the stop: the receiver log has it
    } else if (frames_bytes_ + Cost(frame) > kQueueBytes) {
      ++not_queued_;
      say_full = !full_said_;
      full_said_ = true;
    } else {
      frames_bytes_ += Cost(frame);
      frames_.push_back(std::move(frame));
    }
  }
  frames_ready_.notify_one();
  if (say_full && callbacks_.problem) {
    callbacks_.problem(outbox_.Path().string() +
                       ": the outbox is behind: frames are not queued for sharing while " +
                       std::to_string(kQueueBytes >> 20) +
                       " MB of them wait in memory; the receiver log keeps them, to be shared "
                       "from it");
  }
}

void LiveSharer::Wake() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  wake_.notify_one();
}

void LiveSharer::Stop() {
  {
    std::scoped_lock lock(mutex_, frames_mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  frames_ready_.notify_one();
  if (sender_.joinable()) sender_.join();
  if (writer_.joinable()) writer_.join();
}

void LiveSharer::ReportOutbox(bool ok, const std::string& error) {
  std::string said;
  {
    std::lock_guard lock(report_mutex_);
    if (ok == !outbox_failing_) return;
    outbox_failing_ = !ok;
    said = ok ? outbox_.Path().string() + ": the outbox answers again"
              : error + "; frames are kept and the outbox is tried again";
  }
  if (callbacks_.problem) callbacks_.problem(said);
}

void LiveSharer::Write() {
  std::vector<SharedFrame> batch;
  for (;;) {
    if (batch.empty()) {
      std::unique_lock lock(frames_mutex_);
      // Asleep until a frame comes or the stop: no processor time while nothing arrives.
      frames_ready_.wait(lock, [this] { return !frames_.empty() || stop_; });
      if (frames_.empty()) return;  // stopped with everything in the outbox
      const std::size_t n = std::min(frames_.size(), kWriteBatch);
      batch.assign(std::make_move_iterator(frames_.begin()),
                   std::make_move_iterator(frames_.begin() + static_cast<std::ptrdiff_t>(n)));
      frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(n));
      for (const SharedFrame& f : batch) frames_bytes_ -= Cost(f);
      if (frames_.empty()) full_said_ = false;
    }
    QueueCounts counts;
    std::string error;
    if (outbox_.Queue(batch, counts, error)) {
      ReportOutbox(true, {});
      shared_before_ += counts.shared_before;
      rejected_before_ += counts.rejected_before;
      batch.clear();
      if (counts.queued > 0) Wake();
      continue;
    }
    ReportOutbox(false, error);
    std::unique_lock lock(frames_mutex_);
    if (!stop_) {
      frames_ready_.wait_for(lock, kOutboxRetry, [this] { return stop_.load(); });
      continue;  // after a stop, once more with the outbox's short grace
    }
    // The outbox stayed locked through the stop's grace: what is left never reaches it.
    const std::uint64_t left = batch.size() + frames_.size();
    not_queued_ += left;
    frames_.clear();
    frames_bytes_ = 0;
    lock.unlock();
    if (callbacks_.problem) {
      callbacks_.problem(std::to_string(left) + " frames not queued for sharing at the end: " +
                         error + "; the receiver log keeps them, to be shared from it");
    }
    return;
  }
}

void LiveSharer::Send() {
  for (;;) {
    {
      // Asleep until a frame is queued or the stop: no processor time while nothing arrives.
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return pending_ || stop_; });
      if (stop_) return;
      pending_ = false;
    }
    const ShareRun run = sharer_.SendWaiting([this](const ShareEvent& event) {
      if (event.kind == ShareEvent::Kind::kShared) ++shared_;
      if (event.kind == ShareEvent::Kind::kRejected) ++rejected_;
      if (callbacks_.event) callbacks_.event(event);
    });
    if (run.stopped) return;
    if (run.halted_status != 0) {
      // Frames go on being queued; they wait for a run with the address put right.
      halted_status_ = run.halted_status;
      return;
    }
    ReportOutbox(run.error.empty(), run.error);
    if (!run.error.empty()) {
      std::unique_lock lock(mutex_);
      if (wake_.wait_for(lock, kOutboxRetry, [this] { return stop_.load(); })) return;
      pending_ = true;
    }
  }
}

}  // namespace veskar1
