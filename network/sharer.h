// Sending the outbox's waiting frames to the SiDS server, oldest first, over one kept-alive
// connection. What each answer means:
//   2xx                                    the frame is shared
//   no answer, time-out, 408, 429, 5xx     the same frame is tried again (1 s doubling to 5
//                                          minutes, or what Retry-After asks, never less than
//                                          the first wait nor more than 5 minutes)
//   400, 413, 422                          the server judged the frame itself: it is rejected
//   anything else (3xx, 401, 403, 404,     the address or the station is wrong, not the frame:
//   405, 410, any other 4xx, a status      the run stops and every frame keeps waiting
//   outside 100 to 599)
// Only an answer that names the frame as the fault may drop it for good; a status that does not
// say so costs a stopped run, never a frame. A stop ends the sending promptly and keeps what waits.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "network/http_client.h"
#include "network/outbox.h"
#include "settings/station.h"

namespace veskar1 {

// The longest wait between two tries, whatever a Retry-After asks.
inline constexpr std::chrono::milliseconds kLongestBackoff{300'000};

struct ShareTiming {
  HttpTiming http;
  // The first wait after a failure, and the least between any two tries of a failing server
  // whatever Retry-After says. Only tests make it shorter.
  std::chrono::milliseconds first_backoff{1'000};
  std::chrono::milliseconds max_backoff{kLongestBackoff};
};

// What happened to a frame, for the front end to word.
struct ShareEvent {
  // kRetrying: the server failed; kAnswering: it answers again after failing (told before the
  // answer's kShared or kRejected); kHalted: an answer that blames the address or the station
  // stopped the run (the frame keeps waiting).
  enum class Kind { kShared, kRejected, kRetrying, kAnswering, kHalted };
  Kind kind = Kind::kShared;
  SharedFrame frame;
  long status = 0;                    // the answer's status; 0 when there was none
  std::string reason;                 // kRetrying: the network error, when there was no answer
  std::string body;                   // kRejected: the first bytes of the answer's body
  std::chrono::milliseconds wait{0};  // kRetrying: the wait before the next try
  // kRetrying: not the same failure as the last try's (another status, or no answer after an
  // answer), so worth telling; the same failure again need not be told again.
  bool changed = false;
};

struct ShareRun {
  std::uint64_t shared = 0;
  std::uint64_t rejected = 0;
  bool stopped = false;
  long halted_status = 0;  // an answer that blames the address or the station stopped the run
  std::string error;       // the outbox failed: nothing more can be sent safely
};

// Backoff 1 s, 2 s, 4 s ... at most max; Retry-After in place of the next step when given, but
// never less than the first step (Retry-After: 0 must not hammer a failing server) nor more than
// kLongestBackoff.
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

// What an answer (or its absence) means for the frame sent, as the table above says.
enum class AnswerVerdict { kShared, kRetry, kRejectFrame, kCheckAddress };
AnswerVerdict JudgeAnswer(const HttpAnswer& answer);

// Why an answer stopped the run, naming the status and the setting to check: "HTTP 404 (not
// found) from SIDS_URL http://host/api/telemetry/; check the SIDS_URL setting". A user name and
// password in the address are not shown.
std::string AddressFaultText(long status, std::string_view url);

// Waits for duration unless stop is set first; true when stopped.
bool WaitUnlessStopped(std::chrono::milliseconds duration, const std::atomic<bool>* stop);

class Sharer {
 public:
  Sharer(Outbox& outbox, const Station& station, const ShareTiming& timing,
         const std::atomic<bool>* stop);

  // Why sending cannot start (the client's set-up), or empty.
  const std::string& SetupError() const { return client_.SetupError(); }

  // Sends the frames it claims until nothing waits unclaimed, the stop is set, an answer halts
  // the run, or the outbox fails; then releases what it claimed and did not answer.
  ShareRun SendWaiting(const std::function<void(const ShareEvent&)>& on_event);

 private:
  ShareRun SendClaimed(const std::function<void(const ShareEvent&)>& on_event);

  Outbox& outbox_;
  Station station_;
  ShareTiming timing_;
  const std::atomic<bool>* stop_;
  HttpClient client_;
  long failing_status_ = -1;  // the last try's failure (0: no answer); -1: the server answers
};

}  // namespace veskar1
