// The outbox: frames waiting to be shared, the frames already shared and those the server
// rejected, in one SQLite database (write-ahead log). A frame enters before anything is sent and
// leaves the waiting table only in the transaction that records the server's answer, so a crash
// or a kill at any moment loses nothing and sends at most the frame in flight again. Several
// senders (two batch runs, the window) may share one outbox: each claims the frames it sends.
#pragma once

#include <atomic>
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

// The outbox's own counts of its three tables.
struct OutboxTally {
  std::int64_t waiting = 0;
  std::int64_t shared = 0;
  std::int64_t rejected = 0;
};

struct OutboxWaiting {
  std::int64_t id = 0;
  SharedFrame frame;
};

// Empty when path is a regular file or does not exist, else why it cannot be an outbox. A link is
// refused rather than followed, so SQLite never writes its log and journal beside whatever the
// link names. For every outbox file (the InfluxDB one too).
std::string CheckOutboxPath(const std::filesystem::path& path);
// The wait for another program's lock on an outbox: sleeps and returns true while `tries` polls
// are within 10 s (half a second once *cancel is set), else false. cancel may be null.
bool OutboxBusyWait(const std::atomic<bool>* cancel, int tries);

// One outbox file; its methods may be called from several threads.
//
// Claims: ClaimWaiting marks the frames it hands out with this object's run token in the
// transaction that reads them, so another sender (another process, or another Outbox on the
// same file) never takes them. A run proves it lives by holding an flock on its own file in the
// folder beside the outbox ("outbox.sqlite-runs/TOKEN"): the kernel lets go of it when the
// process dies, even by kill -9, and a process id used again or a reboot cannot fool it. Claims
// of a run whose lock can be taken are released by the next claim of any run.
class Outbox {
 public:
  // Opens or creates the outbox at path (its folder must exist); the path must be a regular
  // file or not exist. Older outbox files are brought up to date. Empty and error set on failure.
  // cancel: as SetCancel, from the opening on.
  static std::unique_ptr<Outbox> Open(const std::filesystem::path& path, std::string& error,
                                      const std::atomic<bool>* cancel = nullptr);
  ~Outbox();  // releases this run's claims
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Queues frames in one transaction: all of them or, on failure, none. A frame (bytes and time)
  // already waiting, shared or rejected is not queued again.
  bool Queue(std::span<const SharedFrame> frames, QueueCounts& counts, std::string& error);
  // Claims up to limit waiting frames that no living run has claimed, oldest first, with those
  // this run claimed before and has not answered.
  bool ClaimWaiting(std::size_t limit, std::vector<OutboxWaiting>& out, std::string& error);
  // Gives this run's unanswered claims back, for any sender to take.
  bool ReleaseClaims(std::string& error);
  // The server took the frame: it moves to the shared table.
  bool MarkShared(std::int64_t id, std::int64_t now_ms, std::string& error);
  // The server refused the frame for good: it moves to the rejects with the answer's status and
  // the first kRejectBodyBytes of its body.
  bool MarkRejected(std::int64_t id, int status, std::string_view body, std::int64_t now_ms,
                    std::string& error);
  // Moves every rejected frame back to the waiting ones; moved tells how many.
  bool RetryRejected(std::uint64_t& moved, std::string& error);
  std::optional<std::int64_t> WaitingCount(std::string& error);
  // Of the waiting frames, those another run has claimed (it is sending them).
  std::optional<std::int64_t> ClaimedElsewhereCount(std::string& error);
  // The waiting frames as last counted or changed by this object, read without a lock or a
  // query: for a window's thread, which must never wait on the database.
  std::int64_t LastWaitingCount() const { return last_waiting_.load(std::memory_order_relaxed); }
  // The three tables as counted at the opening and at each claim, and changed since by this
  // object's commits; read without a lock or a query, like LastWaitingCount.
  OutboxTally LastTally() const;
  // Frames another connection to this file has queued: counted as waiting until the next claim
  // counts again.
  void NoteQueuedElsewhere(std::uint64_t frames) {
    last_waiting_ += static_cast<std::int64_t>(frames);
  }

  // A wait for another program's lock on the database lasts up to 10 s; once *cancel is set,
  // half a second (then the call fails with "database is locked"), so a stop is prompt yet
  // another sender's commit still gets through.
  void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

  static constexpr std::size_t kRejectBodyBytes = 200;
  const std::filesystem::path& Path() const { return path_; }

 private:
  Outbox() = default;
  bool Exec(const char* sql, std::string& error);
  std::string Error(std::string_view what) const;
  // Write-ahead logging and the tables, waiting out another program doing the same.
  bool SetUp(std::string& error);
  bool Migrate(std::string& error);
  bool StartRun(std::string& error);
  bool ReleaseDeadRuns(std::string& error);
  bool Commit(bool ok, std::string& error);
  bool CountTables(std::string& error);
  static int OnBusy(void* self, int tries);

  std::filesystem::path path_;
  std::filesystem::path runs_folder_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_shared_ = nullptr;
  sqlite3_stmt* find_rejected_ = nullptr;
  sqlite3_stmt* insert_waiting_ = nullptr;
  sqlite3_stmt* claim_ = nullptr;
  sqlite3_stmt* claimed_ = nullptr;
  sqlite3_stmt* release_ = nullptr;
  sqlite3_stmt* claim_tokens_ = nullptr;
  sqlite3_stmt* insert_shared_ = nullptr;
  sqlite3_stmt* insert_rejected_ = nullptr;
  sqlite3_stmt* delete_waiting_ = nullptr;
  sqlite3_stmt* count_waiting_ = nullptr;
  sqlite3_stmt* count_claimed_elsewhere_ = nullptr;
  sqlite3_stmt* count_tables_ = nullptr;
  std::int64_t run_token_ = 0;  // 0 until the first claim
  int run_lock_fd_ = -1;        // the flock that says this run lives
  std::atomic<std::int64_t> last_waiting_{0}, last_shared_{0}, last_rejected_{0};
  const std::atomic<bool>* cancel_ = nullptr;
  std::mutex mutex_;
};

}  // namespace veskar1
