// InfluxDB points on their way: a durable outbox of line protocol points and the sender that
// writes them in batches until the server answers 2xx.
//
// The points wait in a file of their own, veskar1_influx_outbox.sqlite beside the frames' outbox:
// its rows are text lines, not frames; it is neither claimed nor deduplicated (writing a point
// twice gives InfluxDB the same series and time, which it keeps once, so two senders or a resend
// after a crash do no harm); and a dashboard's thousands of points a second never wait on the
// frames' locks, nor the frames on theirs.
//
// A point leaves the waiting table only in the transaction that records the server's answer:
//   2xx                               the batch is written
//   no answer, time-out, 408, 429, 5xx the same batch again, with the frames' backoff
//   400, 413, 422                     the server judged the points: the batch moves to the rejects
//                                     and the server's message is reported
//   any other status                  the address, database or token is wrong: the run stops and
//                                     every point keeps waiting
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "network/http_client.h"
#include "network/sharer.h"
#include "settings/station.h"

struct sqlite3;

namespace veskar1 {

inline constexpr std::string_view kInfluxOutboxFileName = "veskar1_influx_outbox.sqlite";
// The most points a request carries.
inline constexpr std::size_t kInfluxBatchPoints = 5000;

struct InfluxBatch {
  std::int64_t first_id = 0, last_id = 0;  // the rows it holds, in order
  std::int64_t points = 0;
  std::string body;  // the lines, each ending with "\n"
};

// One outbox file; its methods may be called from several threads.
class InfluxOutbox {
 public:
  static std::unique_ptr<InfluxOutbox> Open(const std::filesystem::path& path, std::string& error,
                                            const std::atomic<bool>* cancel = nullptr);
  ~InfluxOutbox();
  InfluxOutbox(const InfluxOutbox&) = delete;
  InfluxOutbox& operator=(const InfluxOutbox&) = delete;

  // Queues the lines of text (each ending with "\n") in one transaction: all or none.
  bool Queue(std::string_view lines, std::string& error);
  // The oldest waiting points, at most `limit`; an empty batch when none waits.
  bool Oldest(std::size_t limit, InfluxBatch& batch, std::string& error);
  // The server took the batch.
  bool MarkWritten(const InfluxBatch& batch, std::string& error);
  // The server refused it for good: its points move to the rejects with the status and message.
  bool MarkRejected(const InfluxBatch& batch, long status, std::string_view message,
                    std::string& error);
  std::optional<std::int64_t> WaitingCount(std::string& error);
  std::optional<std::int64_t> RejectedCount(std::string& error);
  const std::filesystem::path& Path() const { return path_; }

 private:
  InfluxOutbox() = default;
  bool Exec(const char* sql, std::string& error);
  std::string Error(std::string_view what) const;
  bool Commit(bool ok, std::string& error);
  std::optional<std::int64_t> Count(const char* sql, std::string& error);
  static int OnBusy(void* self, int tries);

  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
  const std::atomic<bool>* cancel_ = nullptr;
  std::mutex mutex_;
};

// The server's words in an error answer: InfluxDB's JSON "error" (1.x) or "message" (2.x), else
// the body's first bytes, as one printable line.
std::string InfluxServerMessage(std::string_view body);

struct InfluxEvent {
  enum class Kind { kWritten, kRejected, kRetrying, kHalted };
  Kind kind = Kind::kWritten;
  std::int64_t points = 0;
  long status = 0;
  std::string message;  // kRejected, kHalted: the server's; kRetrying: the network error or status
  std::chrono::milliseconds wait{0};
};

struct InfluxRun {
  std::uint64_t written = 0;
  std::uint64_t rejected = 0;
  bool stopped = false;
  long halted_status = 0;
  std::string error;  // the outbox failed
};

class InfluxSender {
 public:
  InfluxSender(InfluxOutbox& outbox, const InfluxTarget& target, const ShareTiming& timing,
               const std::atomic<bool>* stop);
  const std::string& SetupError() const { return client_.SetupError(); }
  // Sends batches until nothing waits, the stop is set, an answer halts the run or the outbox
  // fails.
  InfluxRun SendWaiting(const std::function<void(const InfluxEvent&)>& on_event);

 private:
  InfluxOutbox& outbox_;
  InfluxTarget target_;
  std::string url_;
  std::vector<std::string> headers_;
  ShareTiming timing_;
  const std::atomic<bool>* stop_;
  HttpClient client_;
};

}  // namespace veskar1
