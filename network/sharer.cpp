// The sending loop over the outbox.
#include "network/sharer.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace veskar1 {

namespace {

// Frames read from the outbox at a time; each is still marked on its own answer.
constexpr std::size_t kBatch = 256;
// A refused frame keeps this much of the answer; more is read and dropped.
constexpr std::size_t kAnswerBodyLimit = 4096;
// A wait checks the stop this often, so a signal ends it promptly.
constexpr std::chrono::milliseconds kStopCheck{50};

constexpr long kRequestTimeout = 408;
constexpr long kTooManyRequests = 429;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::chrono::milliseconds ShareBackoff::Next(std::optional<int> retry_after_seconds) {
  const std::chrono::milliseconds step = next_;
  next_ = std::min(next_ * 2, max_);
  if (retry_after_seconds) return std::chrono::seconds(*retry_after_seconds);
  return step;
}

bool ShouldRetry(const HttpAnswer& answer) {
  if (!answer.Answered()) return true;
  return answer.status == kRequestTimeout || answer.status == kTooManyRequests ||
         (answer.status >= 500 && answer.status <= 599);
}

bool WaitUnlessStopped(std::chrono::milliseconds duration, const std::atomic<bool>* stop) {
  const auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now,
                                                                             kStopCheck));
  }
}

Sharer::Sharer(Outbox& outbox, const Station& station, const ShareTiming& timing,
               const std::atomic<bool>* stop)
    : outbox_(outbox),
      station_(station),
      timing_(timing),
      stop_(stop),
      client_(timing.http, station.ca_file, stop) {}

ShareRun Sharer::SendWaiting(const std::function<void(const ShareEvent&)>& on_event) {
  ShareRun run;
  if (!client_.SetupError().empty()) {
    run.error = client_.SetupError();
    return run;
  }
  ShareBackoff backoff(timing_);
  std::vector<OutboxWaiting> batch;
  auto stopping = [this] { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); };
  for (;;) {
    if (stopping()) {
      run.stopped = true;
      return run;
    }
    if (!outbox_.NextWaiting(kBatch, batch, run.error)) return run;
    if (batch.empty()) return run;
    for (const OutboxWaiting& waiting : batch) {
      const std::string body = SidsBody(station_, waiting.frame);
      for (;;) {
        const HttpAnswer answer = client_.PostForm(station_.sids_url, body, kAnswerBodyLimit);
        if (answer.stopped) {  // the frame stays waiting; the server may have it already
          run.stopped = true;
          return run;
        }
        ShareEvent event;
        event.frame = waiting.frame;
        event.status = answer.status;
        if (answer.Answered() && answer.status >= 200 && answer.status <= 299) {
          if (!outbox_.MarkShared(waiting.id, NowMs(), run.error)) return run;
          ++run.shared;
          backoff.Reset();
          event.kind = ShareEvent::Kind::kShared;
          if (on_event) on_event(event);
          break;
        }
        if (!ShouldRetry(answer)) {
          if (!outbox_.MarkRejected(waiting.id, static_cast<int>(answer.status), answer.body,
                                    NowMs(), run.error)) {
            return run;
          }
          ++run.rejected;
          event.kind = ShareEvent::Kind::kRejected;
          event.body = answer.body.substr(0, Outbox::kRejectBodyBytes);
          if (on_event) on_event(event);
          break;
        }
        event.kind = ShareEvent::Kind::kRetrying;
        event.reason = answer.transport_error;
        event.wait = backoff.Next(answer.retry_after_seconds);
        if (on_event) on_event(event);
        if (WaitUnlessStopped(event.wait, stop_)) {
          run.stopped = true;
          return run;
        }
      }
    }
  }
}

}  // namespace veskar1
