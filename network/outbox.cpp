// The outbox in SQLite. Every statement is prepared once with placeholders; no SQL text is ever
// built from a frame, an answer or a setting.
#include "network/outbox.h"

#include <sqlite3.h>

#include <chrono>

namespace veskar1 {

namespace {

// Write-ahead log: a commit is one append to the log, so marking each frame as it is answered
// costs little, and a process killed at any moment leaves the last commit whole. NORMAL syncs
// the log at checkpoints: a power cut may undo the last commits (frames queued from logs are
// queued again by the next run; frames marked shared are sent again), never corrupt the file.
constexpr const char* kSchema = R"sql(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
CREATE TABLE IF NOT EXISTS waiting (
  id INTEGER PRIMARY KEY,
  frame BLOB NOT NULL,
  time_ms INTEGER NOT NULL,
  queued_at_ms INTEGER NOT NULL,
  UNIQUE (frame, time_ms));
CREATE TABLE IF NOT EXISTS shared (
  frame BLOB NOT NULL,
  time_ms INTEGER NOT NULL,
  shared_at_ms INTEGER NOT NULL,
  PRIMARY KEY (frame, time_ms)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS rejects (
  frame BLOB NOT NULL,
  time_ms INTEGER NOT NULL,
  status INTEGER NOT NULL,
  body BLOB NOT NULL,
  rejected_at_ms INTEGER NOT NULL,
  PRIMARY KEY (frame, time_ms)) WITHOUT ROWID;
)sql";

// Another program (the window, a second batch run) may hold the write lock for a moment.
constexpr int kBusyTimeoutMs = 10'000;

struct Reset {
  sqlite3_stmt* s;
  ~Reset() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

void BindFrame(sqlite3_stmt* s, const SharedFrame& f) {
  sqlite3_bind_blob(s, 1, f.ax25.data(), static_cast<int>(f.ax25.size()), SQLITE_STATIC);
  sqlite3_bind_int64(s, 2, f.time_ms);
}

std::int64_t NowMsForQueue() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string Outbox::Error(std::string_view what) const {
  return path_.string() + ": " + std::string(what) + ": " +
         (db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open");
}

bool Outbox::Exec(const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = path_.string() + ": " + (message != nullptr ? message : "database error");
  sqlite3_free(message);
  return false;
}

std::unique_ptr<Outbox> Outbox::Open(const std::filesystem::path& path, std::string& error) {
  std::unique_ptr<Outbox> box(new Outbox());
  box->path_ = path;
  const int opened = sqlite3_open_v2(path.c_str(), &box->db_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                         SQLITE_OPEN_NOMUTEX,
                                     nullptr);
  if (opened != SQLITE_OK) {
    error = box->Error("cannot open the outbox");
    return nullptr;
  }
  sqlite3_busy_timeout(box->db_, kBusyTimeoutMs);
  if (!box->Exec(kSchema, error)) return nullptr;
  const struct {
    sqlite3_stmt** statement;
    const char* sql;
  } statements[] = {
      {&box->find_shared_, "SELECT 1 FROM shared WHERE frame = ?1 AND time_ms = ?2"},
      {&box->find_rejected_, "SELECT 1 FROM rejects WHERE frame = ?1 AND time_ms = ?2"},
      {&box->insert_waiting_,
       "INSERT OR IGNORE INTO waiting (frame, time_ms, queued_at_ms) VALUES (?1, ?2, ?3)"},
      {&box->next_waiting_, "SELECT id, frame, time_ms FROM waiting ORDER BY id LIMIT ?1"},
      {&box->insert_shared_,
       "INSERT OR IGNORE INTO shared (frame, time_ms, shared_at_ms) "
       "SELECT frame, time_ms, ?2 FROM waiting WHERE id = ?1"},
      {&box->insert_rejected_,
       "INSERT OR REPLACE INTO rejects (frame, time_ms, status, body, rejected_at_ms) "
       "SELECT frame, time_ms, ?2, ?3, ?4 FROM waiting WHERE id = ?1"},
      {&box->delete_waiting_, "DELETE FROM waiting WHERE id = ?1"},
      {&box->count_waiting_, "SELECT count(*) FROM waiting"},
  };
  for (const auto& s : statements) {
    if (sqlite3_prepare_v3(box->db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.statement,
                           nullptr) != SQLITE_OK) {
      error = box->Error("cannot prepare the outbox");
      return nullptr;
    }
  }
  return box;
}

Outbox::~Outbox() {
  for (sqlite3_stmt* s : {find_shared_, find_rejected_, insert_waiting_, next_waiting_,
                          insert_shared_, insert_rejected_, delete_waiting_, count_waiting_}) {
    sqlite3_finalize(s);
  }
  sqlite3_close(db_);
}

bool Outbox::Queue(std::span<const SharedFrame> frames, QueueCounts& counts, std::string& error) {
  std::lock_guard lock(mutex_);
  QueueCounts batch;
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  const std::int64_t now = NowMsForQueue();
  auto exists = [](sqlite3_stmt* s, const SharedFrame& f, int& rc) {
    Reset reset{s};
    BindFrame(s, f);
    rc = sqlite3_step(s);
    return rc == SQLITE_ROW;
  };
  for (const SharedFrame& f : frames) {
    int rc = SQLITE_OK;
    if (exists(find_shared_, f, rc)) {
      ++batch.shared_before;
      continue;
    }
    if (rc == SQLITE_DONE && exists(find_rejected_, f, rc)) {
      ++batch.rejected_before;
      continue;
    }
    if (rc == SQLITE_DONE) {
      Reset reset{insert_waiting_};
      BindFrame(insert_waiting_, f);
      sqlite3_bind_int64(insert_waiting_, 3, now);
      rc = sqlite3_step(insert_waiting_);
      if (rc == SQLITE_DONE) {
        if (sqlite3_changes(db_) > 0) {
          ++batch.queued;
        } else {
          ++batch.already_waiting;
        }
      }
    }
    if (rc != SQLITE_DONE) {
      error = Error("cannot queue a frame");
      std::string ignored;
      Exec("ROLLBACK", ignored);
      return false;
    }
  }
  if (!Exec("COMMIT", error)) {
    std::string ignored;
    Exec("ROLLBACK", ignored);
    return false;
  }
  counts.queued += batch.queued;
  counts.already_waiting += batch.already_waiting;
  counts.shared_before += batch.shared_before;
  counts.rejected_before += batch.rejected_before;
  return true;
}

bool Outbox::NextWaiting(std::size_t limit, std::vector<OutboxWaiting>& out, std::string& error) {
  std::lock_guard lock(mutex_);
  out.clear();
  Reset reset{next_waiting_};
  sqlite3_bind_int64(next_waiting_, 1, static_cast<sqlite3_int64>(limit));
  int rc;
  while ((rc = sqlite3_step(next_waiting_)) == SQLITE_ROW) {
    OutboxWaiting w;
    w.id = sqlite3_column_int64(next_waiting_, 0);
    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(next_waiting_, 1));
    const int size = sqlite3_column_bytes(next_waiting_, 1);
    if (blob != nullptr) w.frame.ax25.assign(blob, blob + size);
    w.frame.time_ms = sqlite3_column_int64(next_waiting_, 2);
    out.push_back(std::move(w));
  }
  if (rc != SQLITE_DONE) {
    error = Error("cannot read the waiting frames");
    return false;
  }
  return true;
}

bool Outbox::MarkShared(std::int64_t id, std::int64_t now_ms, std::string& error) {
  std::lock_guard lock(mutex_);
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  bool ok;
  {
    Reset reset{insert_shared_};
    sqlite3_bind_int64(insert_shared_, 1, id);
    sqlite3_bind_int64(insert_shared_, 2, now_ms);
    ok = sqlite3_step(insert_shared_) == SQLITE_DONE;
  }
  if (ok) {
    Reset reset{delete_waiting_};
    sqlite3_bind_int64(delete_waiting_, 1, id);
    ok = sqlite3_step(delete_waiting_) == SQLITE_DONE;
  }
  if (!ok) error = Error("cannot mark a frame shared");
  std::string ignored;
  if (!ok || !Exec("COMMIT", error)) {
    Exec("ROLLBACK", ignored);
    return false;
  }
  return true;
}

bool Outbox::MarkRejected(std::int64_t id, int status, std::string_view body,
                          std::int64_t now_ms, std::string& error) {
  std::lock_guard lock(mutex_);
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  body = body.substr(0, kRejectBodyBytes);
  bool ok;
  {
    Reset reset{insert_rejected_};
    sqlite3_bind_int64(insert_rejected_, 1, id);
    sqlite3_bind_int(insert_rejected_, 2, status);
    // An empty blob bound from a null pointer would be NULL, which the column refuses.
    if (body.empty()) {
      sqlite3_bind_zeroblob(insert_rejected_, 3, 0);
    } else {
      sqlite3_bind_blob(insert_rejected_, 3, body.data(), static_cast<int>(body.size()),
                        SQLITE_STATIC);
    }
    sqlite3_bind_int64(insert_rejected_, 4, now_ms);
    ok = sqlite3_step(insert_rejected_) == SQLITE_DONE;
  }
  if (ok) {
    Reset reset{delete_waiting_};
    sqlite3_bind_int64(delete_waiting_, 1, id);
    ok = sqlite3_step(delete_waiting_) == SQLITE_DONE;
  }
  if (!ok) error = Error("cannot move a frame to the rejects");
  std::string ignored;
  if (!ok || !Exec("COMMIT", error)) {
    Exec("ROLLBACK", ignored);
    return false;
  }
  return true;
}

std::optional<std::int64_t> Outbox::WaitingCount(std::string& error) {
  std::lock_guard lock(mutex_);
  Reset reset{count_waiting_};
  if (sqlite3_step(count_waiting_) != SQLITE_ROW) {
    error = Error("cannot count the waiting frames");
    return std::nullopt;
  }
  return sqlite3_column_int64(count_waiting_, 0);
}

}  // namespace veskar1
