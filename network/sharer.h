// Sending the outbox's waiting frames to the SiDS server, oldest first, over one kept-alive
// connection: a 2xx answer marks a frame shared; network errors, time-outs, 408, 429 and 5xx wait
// and try the same frame again (1 s doubling to 5 minutes, or what Retry-After asks); any other
// answer moves the frame to the rejects. A stop ends the sending promptly and keeps what waits.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "network/http_client.h"
#include "network/outbox.h"
#include "settings/station.h"

namespace veskar1 {

struct ShareTiming {
  HttpTiming http;
  std::chrono::milliseconds first_backoff{1'000};
  std::chrono::milliseconds max_backoff{300'000};
};

// What happened to a frame, for the front end to word.
struct ShareEvent {
  enum class Kind { kShared, kRejected, kRetrying };
  Kind kind = Kind::kShared;
  SharedFrame frame;
  long status = 0;          // the answer's status; 0 when there was none
  std::string reason;       // kRetrying: the network error, when there was no answer
  std::string body;         // kRejected: the first bytes of the answer's body
  std::chrono::milliseconds wait{0};  // kRetrying: the wait before the next try
};

struct ShareRun {
  std::uint64_t shared = 0;
  std::uint64_t rejected = 0;
  bool stopped = false;
  std::string error;  // the outbox failed: nothing more can be sent safely
};

// Backoff 1 s, 2 s, 4 s ... at most max; Retry-After in place of the next step when given.
class ShareBackoff {
 public:
  explicit ShareBackoff(const ShareTiming& t) : first_(t.first_backoff), max_(t.max_backoff) {
    Reset();
  }
  std::chrono::milliseconds Next(std::optional<int> retry_after_seconds);
  void Reset() { next_ = first_; }

 private:
  std::chrono::milliseconds first_, max_, next_{};
};

// Whether an answer (or its absence) is worth another try of the same frame.
bool ShouldRetry(const HttpAnswer& answer);

// Waits for duration unless stop is set first; true when stopped.
bool WaitUnlessStopped(std::chrono::milliseconds duration, const std::atomic<bool>* stop);

class Sharer {
 public:
  Sharer(Outbox& outbox, const Station& station, const ShareTiming& timing,
         const std::atomic<bool>* stop);

  // Why sending cannot start (the client's set-up), or empty.
  const std::string& SetupError() const { return client_.SetupError(); }

  // Sends until nothing waits, the stop is set, or the outbox fails.
  ShareRun SendWaiting(const std::function<void(const ShareEvent&)>& on_event);

 private:
  Outbox& outbox_;
  Station station_;
  ShareTiming timing_;
  const std::atomic<bool>* stop_;
  HttpClient client_;
};

}  // namespace veskar1
