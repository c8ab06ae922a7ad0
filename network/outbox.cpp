// The outbox in SQLite. Every statement is prepared once with placeholders; no SQL text is ever
// built from a frame, an answer or a setting.
#include "network/outbox.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

namespace veskar1 {

namespace {

// Write-ahead log: a commit is one append to the log, so marking each frame as it is answered
// costs little, and a process killed at any moment leaves the last commit whole. NORMAL syncs
// the log at checkpoints: a power cut may undo the last commits (frames queued from logs are
// queued again by the next run; frames marked shared are sent again), never corrupt the file.
constexpr const char* kPragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";

// Version 1 added the claim of each waiting frame (the token of the run sending it, or NULL).
// An outbox of version 0 gains the column and its index when first opened; a program of
// version 0 still reads and writes such a file, as its statements name their columns.
constexpr int kSchemaVersion = 1;
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS waiting (
  id INTEGER PRIMARY KEY,
  frame BLOB NOT NULL,
  time_ms INTEGER NOT NULL,
  queued_at_ms INTEGER NOT NULL,
  claim INTEGER,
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
constexpr const char* kAddClaim = "ALTER TABLE waiting ADD COLUMN claim INTEGER";
constexpr const char* kClaimIndex =
    "CREATE INDEX IF NOT EXISTS waiting_by_claim ON waiting (claim, id);"
    "PRAGMA user_version = 1;";

// Another program (the window, a second batch run) may hold the write lock for a moment.
constexpr std::chrono::milliseconds kBusyTimeout{10'000};
constexpr std::chrono::milliseconds kBusyPoll{10};
// After a stop: long enough for another sender's commit, short enough for a prompt stop.
constexpr std::chrono::milliseconds kBusyGraceWhenCancelled{500};

// The folder beside the outbox where each sending run keeps its lock file.
constexpr std::string_view kRunsSuffix = "-runs";

struct Reset {
  sqlite3_stmt* s;
  ~Reset() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) close(fd);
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

// What a path that is not a regular file is, for the message that refuses it.
const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

std::string CheckOutboxPath(const std::filesystem::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return path.string() + ": cannot open the outbox: " + std::strerror(errno);
  }
  if (S_ISREG(st.st_mode)) return {};
  return path.string() + ": the outbox is " + KindOf(st.st_mode) +
         "; it must be a regular file (or not exist, to be made)";
}

bool OutboxBusyWait(const std::atomic<bool>* cancel, int tries) {
  const bool cancelled = cancel != nullptr && cancel->load(std::memory_order_relaxed);
  if (tries * kBusyPoll >= (cancelled ? kBusyGraceWhenCancelled : kBusyTimeout)) return false;
  std::this_thread::sleep_for(kBusyPoll);
  return true;
}

namespace {

std::string TokenName(std::int64_t token) {
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(token));
  return name;
}

std::int64_t NewToken() {
  std::random_device random;
  std::int64_t token = 0;
  while (token == 0) {
    token = static_cast<std::int64_t>((std::uint64_t{random()} << 32 | random()) >> 2);
  }
  return token;
}

// A run is dead when its lock file is gone or its lock can be taken; the file of a dead run is
// removed. Anything else (a lock held, a file that cannot be read) counts as alive, so a frame
// is never sent twice on a guess.
bool RunIsDead(const std::filesystem::path& lock_file) {
  const int fd = open(lock_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  FileCloser closer{fd};
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  unlink(lock_file.c_str());
  return true;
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

bool Outbox::Commit(bool ok, std::string& error) {
  std::string ignored;
  if (ok && Exec("COMMIT", error)) return true;
  Exec("ROLLBACK", ignored);
  return false;
}

int Outbox::OnBusy(void* self, int tries) {
  return OutboxBusyWait(static_cast<const Outbox*>(self)->cancel_, tries) ? 1 : 0;
}

bool Outbox::Migrate(std::string& error) {
  sqlite3_stmt* version = nullptr;
  int current = -1;
  if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &version, nullptr) == SQLITE_OK &&
      sqlite3_step(version) == SQLITE_ROW) {
    current = sqlite3_column_int(version, 0);
  }
  sqlite3_finalize(version);
  if (current < 0) {
    error = Error("cannot read the outbox");
    return false;
  }
  if (current == kSchemaVersion) return true;  // nothing to write: no wait for a lock
  if (current > kSchemaVersion) {
    error = path_.string() +
            ": the outbox was made by a newer version of this program (outbox "
            "version " +
            std::to_string(current) + ")";
    return false;
  }
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  bool ok = Exec(kSchema, error);
  if (ok) {
    sqlite3_stmt* column = nullptr;
    ok = sqlite3_prepare_v2(db_,
                            "SELECT count(*) FROM pragma_table_info('waiting') WHERE name = "
                            "'claim'",
                            -1, &column, nullptr) == SQLITE_OK &&
         sqlite3_step(column) == SQLITE_ROW;
    const bool has_claim = ok && sqlite3_column_int(column, 0) > 0;
    sqlite3_finalize(column);
    if (!ok) error = Error("cannot read the outbox");
    if (ok && !has_claim) ok = Exec(kAddClaim, error);
  }
  if (ok) ok = Exec(kClaimIndex, error);
  return Commit(ok, error);
}

bool Outbox::SetUp(std::string& error) {
  // Two programs opening a new outbox at once: the one turning on write-ahead logging, or
  // writing the tables, can find the other doing it, and SQLite says so at once rather than
  // through the busy handler. The first wins; the second tries again until the busy time-out.
  for (int tries = 0;; ++tries) {
    if (Exec(kPragmas, error) && Migrate(error)) return true;
    if ((sqlite3_errcode(db_) & 0xff) != SQLITE_BUSY || OnBusy(this, tries) == 0) return false;
    error.clear();
  }
}

std::unique_ptr<Outbox> Outbox::Open(const std::filesystem::path& path, std::string& error,
                                     const std::atomic<bool>* cancel) {
  error = CheckOutboxPath(path);
  if (!error.empty()) return nullptr;
  std::unique_ptr<Outbox> box(new Outbox());
  box->path_ = path;
  box->cancel_ = cancel;
  box->runs_folder_ = path;
  box->runs_folder_ += kRunsSuffix;
  const int opened = sqlite3_open_v2(
      path.c_str(), &box->db_,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
      nullptr);
  if (opened != SQLITE_OK) {
    error = box->Error("cannot open the outbox");
    return nullptr;
  }
  sqlite3_busy_handler(box->db_, &Outbox::OnBusy, box.get());
  if (!box->SetUp(error)) return nullptr;
  const struct {
    sqlite3_stmt** statement;
    const char* sql;
  } statements[] = {
      {&box->find_shared_, "SELECT 1 FROM shared WHERE frame = ?1 AND time_ms = ?2"},
      {&box->find_rejected_, "SELECT 1 FROM rejects WHERE frame = ?1 AND time_ms = ?2"},
      {&box->insert_waiting_,
       "INSERT OR IGNORE INTO waiting (frame, time_ms, queued_at_ms) VALUES (?1, ?2, ?3)"},
      // Tops this run's claims up to ?2 frames, with the oldest nobody claims.
      {&box->claim_,
       "UPDATE waiting SET claim = ?1 WHERE id IN (SELECT id FROM waiting WHERE claim IS NULL "
       "ORDER BY id LIMIT max(0, ?2 - (SELECT count(*) FROM waiting WHERE claim = ?1)))"},
      {&box->claimed_,
       "SELECT id, frame, time_ms FROM waiting WHERE claim = ?1 ORDER BY id LIMIT ?2"},
      {&box->release_, "UPDATE waiting SET claim = NULL WHERE claim = ?1"},
      {&box->claim_tokens_,
       "SELECT DISTINCT claim FROM waiting WHERE claim IS NOT NULL AND claim != ?1"},
      {&box->insert_shared_,
       "INSERT OR IGNORE INTO shared (frame, time_ms, shared_at_ms) "
       "SELECT frame, time_ms, ?2 FROM waiting WHERE id = ?1"},
      {&box->insert_rejected_,
       "INSERT OR REPLACE INTO rejects (frame, time_ms, status, body, rejected_at_ms) "
       "SELECT frame, time_ms, ?2, ?3, ?4 FROM waiting WHERE id = ?1"},
      {&box->delete_waiting_, "DELETE FROM waiting WHERE id = ?1"},
      {&box->count_waiting_, "SELECT count(*) FROM waiting"},
      {&box->count_claimed_elsewhere_,
       "SELECT count(*) FROM waiting WHERE claim IS NOT NULL AND claim != ?1"},
      {&box->count_tables_,
       "SELECT (SELECT count(*) FROM waiting), (SELECT count(*) FROM shared), "
       "(SELECT count(*) FROM rejects)"},
  };
  for (const auto& s : statements) {
    if (sqlite3_prepare_v3(box->db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.statement, nullptr) !=
        SQLITE_OK) {
      error = box->Error("cannot prepare the outbox");
      return nullptr;
    }
  }
  if (!box->CountTables(error)) return nullptr;
  return box;
}

Outbox::~Outbox() {
  if (run_lock_fd_ >= 0) {
    // Claims left by a failure here are released by the next run, as this lock goes with us.
    std::string ignored;
    ReleaseClaims(ignored);
    unlink((runs_folder_ / TokenName(run_token_)).c_str());
    close(run_lock_fd_);
  }
  for (sqlite3_stmt* s : {find_shared_, find_rejected_, insert_waiting_, claim_, claimed_, release_,
                          claim_tokens_, insert_shared_, insert_rejected_, delete_waiting_,
                          count_waiting_, count_claimed_elsewhere_, count_tables_}) {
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
      return Commit(false, error);
    }
  }
  if (!Commit(true, error)) return false;
  counts.queued += batch.queued;
  counts.already_waiting += batch.already_waiting;
  counts.shared_before += batch.shared_before;
  counts.rejected_before += batch.rejected_before;
  last_waiting_ += static_cast<std::int64_t>(batch.queued);
  return true;
}

// In the claiming transaction. The lock file is made under a name no one looks at, locked, and
// only then given its name: a run whose file can be found is locked already.
bool Outbox::StartRun(std::string& error) {
  auto fail = [&](std::string_view what, const std::filesystem::path& where) {
    error = where.string() + ": " + std::string(what) + ": " + std::strerror(errno);
    return false;
  };
  if (mkdir(runs_folder_.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail("cannot make the folder of sending runs", runs_folder_);
  }
  struct stat st {};
  if (lstat(runs_folder_.c_str(), &st) != 0) {
    return fail("cannot open the folder of sending runs", runs_folder_);
  }
  if (!S_ISDIR(st.st_mode)) {
    error = runs_folder_.string() + ": the folder of sending runs is " + KindOf(st.st_mode);
    return false;
  }
  const std::int64_t token = NewToken();
  const std::filesystem::path file = runs_folder_ / TokenName(token);
  std::string hidden = TokenName(token);
  hidden.insert(hidden.begin(), '.');
  const std::filesystem::path making = runs_folder_ / hidden;
  const int fd = open(making.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot make the lock of this run", making);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || rename(making.c_str(), file.c_str()) != 0) {
    const int saved = errno;
    unlink(making.c_str());
    close(fd);
    errno = saved;
    return fail("cannot lock this run", file);
  }
  run_token_ = token;
  run_lock_fd_ = fd;
  return true;
}

// In the claiming transaction, so two runs never judge the same dead run at once.
bool Outbox::ReleaseDeadRuns(std::string& error) {
  std::vector<std::int64_t> tokens;
  {
    Reset reset{claim_tokens_};
    sqlite3_bind_int64(claim_tokens_, 1, run_token_);
    int rc;
    while ((rc = sqlite3_step(claim_tokens_)) == SQLITE_ROW) {
      tokens.push_back(sqlite3_column_int64(claim_tokens_, 0));
    }
    if (rc != SQLITE_DONE) {
      error = Error("cannot read the claims");
      return false;
    }
  }
  for (const std::int64_t token : tokens) {
    if (!RunIsDead(runs_folder_ / TokenName(token))) continue;
    Reset reset{release_};
    sqlite3_bind_int64(release_, 1, token);
    if (sqlite3_step(release_) != SQLITE_DONE) {
      error = Error("cannot release the claims of an ended run");
      return false;
    }
  }
  return true;
}

bool Outbox::ClaimWaiting(std::size_t limit, std::vector<OutboxWaiting>& out, std::string& error) {
  std::lock_guard lock(mutex_);
  out.clear();
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  bool ok = (run_lock_fd_ >= 0 || StartRun(error)) && ReleaseDeadRuns(error);
  if (ok) {
    Reset reset{claim_};
    sqlite3_bind_int64(claim_, 1, run_token_);
    sqlite3_bind_int64(claim_, 2, static_cast<sqlite3_int64>(limit));
    ok = sqlite3_step(claim_) == SQLITE_DONE;
    if (!ok) error = Error("cannot claim the waiting frames");
  }
  if (ok) {
    Reset reset{claimed_};
    sqlite3_bind_int64(claimed_, 1, run_token_);
    sqlite3_bind_int64(claimed_, 2, static_cast<sqlite3_int64>(limit));
    int rc;
    while ((rc = sqlite3_step(claimed_)) == SQLITE_ROW) {
      OutboxWaiting w;
      w.id = sqlite3_column_int64(claimed_, 0);
      const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(claimed_, 1));
      const int size = sqlite3_column_bytes(claimed_, 1);
      if (blob != nullptr) w.frame.ax25.assign(blob, blob + size);
      w.frame.time_ms = sqlite3_column_int64(claimed_, 2);
      out.push_back(std::move(w));
    }
    ok = rc == SQLITE_DONE;
    if (!ok) error = Error("cannot read the waiting frames");
  }
  if (ok) ok = CountTables(error);
  if (!Commit(ok, error)) {
    out.clear();
    return false;
  }
  return true;
}

bool Outbox::ReleaseClaims(std::string& error) {
  std::lock_guard lock(mutex_);
  if (run_lock_fd_ < 0) return true;
  Reset reset{release_};
  sqlite3_bind_int64(release_, 1, run_token_);
  if (sqlite3_step(release_) != SQLITE_DONE) {
    error = Error("cannot release the claims of this run");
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
  if (!Commit(ok, error)) return false;
  --last_waiting_;
  ++last_shared_;
  return true;
}

bool Outbox::MarkRejected(std::int64_t id, int status, std::string_view body, std::int64_t now_ms,
                          std::string& error) {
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
  if (!Commit(ok, error)) return false;
  --last_waiting_;
  ++last_rejected_;
  return true;
}

bool Outbox::RetryRejected(std::uint64_t& moved, std::string& error) {
  std::lock_guard lock(mutex_);
  moved = 0;
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  sqlite3_stmt* move = nullptr;
  bool ok = sqlite3_prepare_v2(db_,
                               "INSERT OR IGNORE INTO waiting (frame, time_ms, queued_at_ms) "
                               "SELECT frame, time_ms, ?1 FROM rejects ORDER BY rejected_at_ms",
                               -1, &move, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_bind_int64(move, 1, NowMsForQueue());
    ok = sqlite3_step(move) == SQLITE_DONE;
  }
  sqlite3_finalize(move);
  if (ok) moved = static_cast<std::uint64_t>(sqlite3_changes(db_));
  if (!ok) error = Error("cannot put the rejected frames back to waiting");
  if (ok) ok = Exec("DELETE FROM rejects", error);
  if (!Commit(ok, error)) {
    moved = 0;
    return false;
  }
  last_waiting_ += static_cast<std::int64_t>(moved);
  last_rejected_ = 0;
  return true;
}

std::optional<std::int64_t> Outbox::WaitingCount(std::string& error) {
  std::lock_guard lock(mutex_);
  Reset reset{count_waiting_};
  if (sqlite3_step(count_waiting_) != SQLITE_ROW) {
    error = Error("cannot count the waiting frames");
    return std::nullopt;
  }
  last_waiting_ = sqlite3_column_int64(count_waiting_, 0);
  return last_waiting_.load();
}

bool Outbox::CountTables(std::string& error) {
  Reset reset{count_tables_};
  if (sqlite3_step(count_tables_) != SQLITE_ROW) {
    error = Error("cannot count the outbox's frames");
    return false;
  }
  last_waiting_ = sqlite3_column_int64(count_tables_, 0);
  last_shared_ = sqlite3_column_int64(count_tables_, 1);
  last_rejected_ = sqlite3_column_int64(count_tables_, 2);
  return true;
}

OutboxTally Outbox::LastTally() const {
  return {last_waiting_.load(std::memory_order_relaxed),
          last_shared_.load(std::memory_order_relaxed),
          last_rejected_.load(std::memory_order_relaxed)};
}

std::optional<std::int64_t> Outbox::ClaimedElsewhereCount(std::string& error) {
  std::lock_guard lock(mutex_);
  Reset reset{count_claimed_elsewhere_};
  sqlite3_bind_int64(count_claimed_elsewhere_, 1, run_token_);
  if (sqlite3_step(count_claimed_elsewhere_) != SQLITE_ROW) {
    error = Error("cannot count the claimed frames");
    return std::nullopt;
  }
  return sqlite3_column_int64(count_claimed_elsewhere_, 0);
}

}  // namespace veskar1
