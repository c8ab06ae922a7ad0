// The live sharer's queueing and its sending thread.
#include "network/live_sharer.h"

namespace veskar1 {

LiveSharer::LiveSharer(Outbox& outbox, const Station& station, const ShareTiming& timing,
                       Callbacks callbacks)
    : outbox_(outbox), callbacks_(std::move(callbacks)), sharer_(outbox, station, timing, &stop_) {}

LiveSharer::~LiveSharer() { Stop(); }

void LiveSharer::Start() { thread_ = std::thread([this] { Run(); }); }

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
  QueueCounts counts;
  std::string error;
  if (!outbox_.Queue(std::span<const SharedFrame>(&frame, 1), counts, error)) {
    if (callbacks_.problem) callbacks_.problem(error);
    return;
  }
  shared_before_ += counts.shared_before;
  if (counts.queued == 0) return;
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  wake_.notify_one();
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
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void LiveSharer::Run() {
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
    if (!run.error.empty() && callbacks_.problem) callbacks_.problem(run.error);
    if (run.stopped) return;
  }
}

}  // namespace veskar1
