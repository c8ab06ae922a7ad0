// The outbox: frames waiting to be shared, the frames already shared and those the server
// rejected, in one SQLite database (write-ahead log). A frame enters before anything is sent and
// leaves the waiting table only in the transaction that records the server's answer, so a crash
// or a kill at any moment loses nothing and sends at most the frame in flight again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "network/sids.h"

struct sqlite3;
struct sqlite3_stmt;

namespace veskar1 {

inline constexpr std::string_view kOutboxFileName = "outbox.sqlite";

// What Queue did with each frame offered.
struct QueueCounts {
  std::uint64_t queued = 0;           // new in the outbox
  std::uint64_t already_waiting = 0;  // queued by an earlier call, still waiting
  std::uint64_t shared_before = 0;    // the server took it already
  std::uint64_t rejected_before = 0;  // the server refused it already (reported then)
};

struct OutboxWaiting {
  std::int64_t id = 0;
  SharedFrame frame;
};

// One outbox file; its methods may be called from several threads.
class Outbox {
 public:
  // Opens or creates the outbox at path (its folder must exist). Empty and error set on failure.
  static std::unique_ptr<Outbox> Open(const std::filesystem::path& path, std::string& error);
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Queues frames in one transaction: all of them or, on failure, none. A frame (bytes and time)
  // already waiting, shared or rejected is not queued again.
  bool Queue(std::span<const SharedFrame> frames, QueueCounts& counts, std::string& error);
  // Up to limit waiting frames, oldest first.
  bool NextWaiting(std::size_t limit, std::vector<OutboxWaiting>& out, std::string& error);
  // The server took the frame: it moves to the shared table.
  bool MarkShared(std::int64_t id, std::int64_t now_ms, std::string& error);
  // The server refused the frame for good: it moves to the rejects with the answer's status and
  // the first kRejectBodyBytes of its body.
  bool MarkRejected(std::int64_t id, int status, std::string_view body, std::int64_t now_ms,
                    std::string& error);
  std::optional<std::int64_t> WaitingCount(std::string& error);

  static constexpr std::size_t kRejectBodyBytes = 200;
  const std::filesystem::path& Path() const { return path_; }

 private:
  Outbox() = default;
  bool Exec(const char* sql, std::string& error);
  std::string Error(std::string_view what) const;

  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_shared_ = nullptr;
  sqlite3_stmt* find_rejected_ = nullptr;
  sqlite3_stmt* insert_waiting_ = nullptr;
  sqlite3_stmt* next_waiting_ = nullptr;
  sqlite3_stmt* insert_shared_ = nullptr;
  sqlite3_stmt* insert_rejected_ = nullptr;
  sqlite3_stmt* delete_waiting_ = nullptr;
  sqlite3_stmt* count_waiting_ = nullptr;
  std::mutex mutex_;
};

}  // namespace veskar1
