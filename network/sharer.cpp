// The sending loop over the outbox.
#include "network/sharer.h"

#include <algorithm>
#include <iterator>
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

// The answers that judge the frame itself: bad request, too large, not processable.
constexpr long kFrameFaults[] = {400, 413, 422};

// Answers that blame the address or the station, worded.
struct StatusWords {
  long status;
  const char* name;
  const char* meaning;
};
constexpr const char* kRedirected =
    "the server sends the frames elsewhere, and redirects are not followed";
constexpr StatusWords kAddressFaults[] = {
    {301, "moved permanently", kRedirected},
    {302, "found elsewhere", kRedirected},
    {303, "see other", kRedirected},
    {307, "temporary redirect", kRedirected},
    {308, "permanent redirect", kRedirected},
    {401, "unauthorized", "the server refuses this station"},
    {403, "forbidden", "the server refuses this station"},
    {404, "not found", "no telemetry service at this address"},
    {405, "method not allowed", "no telemetry service at this address"},
    {410, "gone", "no telemetry service at this address any more"},
};

// "https://user:secret@host/path" as "https://...@host/path".
std::string WithoutUserInfo(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const auto host = scheme + 3;
  const auto path = url.find_first_of("/?#", host);
  const auto at = url.substr(0, path).rfind('@');
  if (at == std::string_view::npos || at < host) return std::string(url);
  return std::string(url.substr(0, host)) + "..." + std::string(url.substr(at));
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::chrono::milliseconds ShareBackoff::Next(std::optional<int> retry_after_seconds) {
  const std::chrono::milliseconds step = next_;
  next_ = std::min(next_ * 2, max_);
  if (!retry_after_seconds) return step;
  const std::chrono::milliseconds asked = std::chrono::seconds(*retry_after_seconds);
  return std::max(first_, std::min(asked, kLongestBackoff));
}

bool ShouldRetry(const HttpAnswer& answer) {
  if (!answer.Answered()) return true;
  return answer.status == kRequestTimeout || answer.status == kTooManyRequests ||
         (answer.status >= 500 && answer.status <= 599);
}

AnswerVerdict JudgeAnswer(const HttpAnswer& answer) {
  if (ShouldRetry(answer)) return AnswerVerdict::kRetry;
  if (answer.status >= 200 && answer.status <= 299) return AnswerVerdict::kShared;
  if (std::find(std::begin(kFrameFaults), std::end(kFrameFaults), answer.status) !=
      std::end(kFrameFaults)) {
    return AnswerVerdict::kRejectFrame;
  }
  return AnswerVerdict::kCheckAddress;
}

std::string AddressFaultText(long status, std::string_view url) {
  const StatusWords* words = nullptr;
  for (const StatusWords& w : kAddressFaults) {
    if (w.status == status) words = &w;
  }
  std::string text = "HTTP " + std::to_string(status);
  if (words != nullptr) text += std::string(" (") + words->name + ")";
  text += " from SIDS_URL " + WithoutUserInfo(url) + ": ";
  text += words != nullptr                 ? words->meaning
          : status >= 300 && status <= 399 ? kRedirected
                                           : "an answer that does not blame the frame";
  return text + "; check the SIDS_URL setting";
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
  ShareRun run = SendClaimed(on_event);
  // A failure here leaves the claims to the end of this process, which releases them.
  std::string ignored;
  outbox_.ReleaseClaims(ignored);
  return run;
}

ShareRun Sharer::SendClaimed(const std::function<void(const ShareEvent&)>& on_event) {
  ShareRun run;
  if (!client_.SetupError().empty()) {
    run.error = client_.SetupError();
    return run;
  }
  ShareBackoff backoff(timing_);
  std::vector<OutboxWaiting> batch;
  auto stopping = [this] { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); };
  auto tell = [&on_event](const ShareEvent& event) {
    if (on_event) on_event(event);
  };
  for (;;) {
    if (stopping()) {
      run.stopped = true;
      return run;
    }
    if (!outbox_.ClaimWaiting(kBatch, batch, run.error)) return run;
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
        const AnswerVerdict verdict = JudgeAnswer(answer);
        if (verdict == AnswerVerdict::kRetry) {
          const long failure = answer.Answered() ? answer.status : 0;
          event.kind = ShareEvent::Kind::kRetrying;
          event.reason = answer.transport_error;
          event.wait = backoff.Next(answer.retry_after_seconds);
          event.changed = failure != failing_status_;
          failing_status_ = failure;
          tell(event);
          if (WaitUnlessStopped(event.wait, stop_)) {
            run.stopped = true;
            return run;
          }
          continue;
        }
        if (failing_status_ >= 0 && verdict != AnswerVerdict::kCheckAddress) {
          ShareEvent answering = event;
          answering.kind = ShareEvent::Kind::kAnswering;
          tell(answering);
        }
        failing_status_ = -1;
        backoff.Reset();
        switch (verdict) {
          case AnswerVerdict::kShared:
            if (!outbox_.MarkShared(waiting.id, NowMs(), run.error)) return run;
            ++run.shared;
            event.kind = ShareEvent::Kind::kShared;
            break;
          case AnswerVerdict::kRejectFrame:
            if (!outbox_.MarkRejected(waiting.id, static_cast<int>(answer.status), answer.body,
                                      NowMs(), run.error)) {
              return run;
            }
            ++run.rejected;
            event.kind = ShareEvent::Kind::kRejected;
            event.body = answer.body.substr(0, Outbox::kRejectBodyBytes);
            break;
          case AnswerVerdict::kCheckAddress:
          case AnswerVerdict::kRetry:
            run.halted_status = answer.status;
            event.kind = ShareEvent::Kind::kHalted;
            tell(event);
            return run;
        }
        tell(event);
        break;
      }
    }
  }
}

}  // namespace veskar1
