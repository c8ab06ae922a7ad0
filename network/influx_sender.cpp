// The InfluxDB outbox in SQLite (statements with placeholders only) and its sender.
#include "network/influx_sender.h"

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "network/outbox.h"

namespace veskar1 {

namespace {

// WAL lets readers go on while one connection writes; NORMAL syncs less often than FULL in
// exchange for durability of the last commits on power loss.
constexpr const char* kPragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
// The id of waiting is the rowid, rising in insert order, so ORDER BY id reads the queue oldest
// first and a batch is one id range.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS waiting (id INTEGER PRIMARY KEY, line TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS rejects (
  line TEXT NOT NULL, status INTEGER NOT NULL, message TEXT NOT NULL,
  rejected_at_ms INTEGER NOT NULL);
)sql";
// What is kept of an answer's body, and of the message stored with rejected points.
constexpr std::size_t kAnswerBodyLimit = 64 * 1024;
// PrintableLine keeps at most this many bytes of the server's message.
constexpr std::size_t kMessageChars = 300;

// Finalizes the prepared statement on every return path; finalizing a null statement does nothing.
struct Statement {
  sqlite3_stmt* s = nullptr;
  ~Statement() { sqlite3_finalize(s); }
};

// Wall-clock milliseconds since the epoch, stored as rejected_at_ms.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Keeps the first kMessageChars bytes and turns every byte outside printable ASCII into a space,
// so "bad\nline" becomes "bad line" and a two-byte UTF-8 letter becomes two spaces.
std::string PrintableLine(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, kMessageChars)) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u >= 0x20 && u < 0x7F ? c : ' ');
  }
  return out;
}

}  // namespace

// Falls back to "cannot open" only while there is no handle at all.
std::string InfluxOutbox::Error(std::string_view what) const {
  return path_.string() + ": " + std::string(what) + ": " +
         (db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open");
}

bool InfluxOutbox::Exec(const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = path_.string() + ": " + (message != nullptr ? message : "database error");
  sqlite3_free(message);
  return false;
}

// Rolls back when the work failed or COMMIT itself failed, so no BEGIN IMMEDIATE stays open on the
// connection and blocks the next one; the rollback's own error is dropped so the first error is
// kept.
bool InfluxOutbox::Commit(bool ok, std::string& error) {
  std::string ignored;
  if (ok && Exec("COMMIT", error)) return true;
  Exec("ROLLBACK", ignored);
  return false;
}

// SQLite calls this when the file is locked, with the number of earlier tries; nonzero makes it
// try again, zero returns SQLITE_BUSY.
int InfluxOutbox::OnBusy(void* self, int tries) {
  return OutboxBusyWait(static_cast<const InfluxOutbox*>(self)->cancel_, tries) ? 1 : 0;
}

std::unique_ptr<InfluxOutbox> InfluxOutbox::Open(const std::filesystem::path& path,
                                                 std::string& error,
                                                 const std::atomic<bool>* cancel) {
  error = CheckOutboxPath(path);
  if (!error.empty()) return nullptr;
  std::unique_ptr<InfluxOutbox> box(new InfluxOutbox());
  box->path_ = path;
  box->cancel_ = cancel;
  // NOMUTEX leaves the connection unserialized, which mutex_ makes up for; NOFOLLOW refuses a path
  // that is a symbolic link.
  if (sqlite3_open_v2(path.c_str(), &box->db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                          SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    error = box->Error("cannot open the outbox");
    return nullptr;
  }
  sqlite3_busy_handler(box->db_, &InfluxOutbox::OnBusy, box.get());
  // As the frames' outbox: a second program setting up the same file at once is told at once
  // rather than through the busy handler, and tries again.
  for (int tries = 0;; ++tries) {
    if (box->Exec(kPragmas, error) && box->Exec(kSchema, error)) break;
    // The mask keeps the primary code, so extended busy codes count as busy too; any other
    // failure, or a wait given up, returns null and the box's destructor closes the handle.
    if ((sqlite3_errcode(box->db_) & 0xff) != SQLITE_BUSY || OnBusy(box.get(), tries) == 0) {
      return nullptr;
    }
    // A successful open must leave error empty.
    error.clear();
  }
  return box;
}

InfluxOutbox::~InfluxOutbox() { sqlite3_close(db_); }

// BEGIN IMMEDIATE takes the write lock before any insert, and the commit or rollback makes the
// whole text queue or none of it.
bool InfluxOutbox::Queue(std::string_view lines, std::string& error) {
  std::lock_guard lock(mutex_);
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  Statement insert;
  bool ok = sqlite3_prepare_v2(db_, "INSERT INTO waiting (line) VALUES (?1)", -1, &insert.s,
                               nullptr) == SQLITE_OK;
  while (ok && !lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::string_view line = lines.substr(0, end);
    // For "a\nb" the first pass takes "a" and drops two bytes; the second finds no newline and
    // takes "b", so a last line without "\n" is still queued.
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    // Blank lines, as in "a\n\nb", are skipped: that text queues two rows.
    if (line.empty()) continue;
    // SQLITE_STATIC has SQLite use the bytes in place; the view stays valid until the step below
    // is done.
    sqlite3_bind_text(insert.s, 1, line.data(), static_cast<int>(line.size()), SQLITE_STATIC);
    ok = sqlite3_step(insert.s) == SQLITE_DONE;
    // Resets the statement for the next line; the next bind replaces the old value.
    sqlite3_reset(insert.s);
  }
  if (!ok) error = Error("cannot queue points");
  return Commit(ok, error);
}

bool InfluxOutbox::Oldest(std::size_t limit, InfluxBatch& batch, std::string& error) {
  std::lock_guard lock(mutex_);
  // Cleared first, so an empty table or an error leaves points at 0.
  batch = {};
  Statement select;
  if (sqlite3_prepare_v2(db_, "SELECT id, line FROM waiting ORDER BY id LIMIT ?1", -1, &select.s,
                         nullptr) != SQLITE_OK) {
    error = Error("cannot read the outbox");
    return false;
  }
  sqlite3_bind_int64(select.s, 1, static_cast<sqlite3_int64>(limit));
  int rc;
  while ((rc = sqlite3_step(select.s)) == SQLITE_ROW) {
    const std::int64_t id = sqlite3_column_int64(select.s, 0);
    // The rows come in id order, so the first row gives first_id and each later one moves last_id
    // up.
    if (batch.points == 0) batch.first_id = id;
    batch.last_id = id;
    ++batch.points;
    // The text is read before its byte count, the order that gives the length of the text just
    // fetched.
    batch.body.append(reinterpret_cast<const char*>(sqlite3_column_text(select.s, 1)),
                      static_cast<std::size_t>(sqlite3_column_bytes(select.s, 1)));
    batch.body += '\n';
  }
  // A read error returns false with a partly filled batch, which the sender does not post.
  if (rc != SQLITE_DONE) {
    error = Error("cannot read the outbox");
    return false;
  }
  return true;
}

// One DELETE runs as its own transaction; it succeeds even if another sender already removed those
// rows.
bool InfluxOutbox::MarkWritten(const InfluxBatch& batch, std::string& error) {
  std::lock_guard lock(mutex_);
  Statement remove;
  bool ok = sqlite3_prepare_v2(db_, "DELETE FROM waiting WHERE id BETWEEN ?1 AND ?2", -1,
                               &remove.s, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_bind_int64(remove.s, 1, batch.first_id);
    sqlite3_bind_int64(remove.s, 2, batch.last_id);
    ok = sqlite3_step(remove.s) == SQLITE_DONE;
  }
  if (!ok) error = Error("cannot mark points written");
  return ok;
}

// Copy and delete run in one IMMEDIATE transaction, so no point ends up in both tables or in
// neither.
bool InfluxOutbox::MarkRejected(const InfluxBatch& batch, long status, std::string_view message,
                                std::string& error) {
  std::lock_guard lock(mutex_);
  if (!Exec("BEGIN IMMEDIATE", error)) return false;
  Statement move, remove;
  bool ok =
      sqlite3_prepare_v2(db_,
                         "INSERT INTO rejects (line, status, message, rejected_at_ms) "
                         "SELECT line, ?3, ?4, ?5 FROM waiting WHERE id BETWEEN ?1 AND ?2",
                         -1, &move.s, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db_, "DELETE FROM waiting WHERE id BETWEEN ?1 AND ?2", -1, &remove.s,
                         nullptr) == SQLITE_OK;
  if (ok) {
    // ?1 and ?2 mean the same id range in both statements.
    for (sqlite3_stmt* s : {move.s, remove.s}) {
      sqlite3_bind_int64(s, 1, batch.first_id);
      sqlite3_bind_int64(s, 2, batch.last_id);
    }
    sqlite3_bind_int64(move.s, 3, status);
    sqlite3_bind_text(move.s, 4, message.data(), static_cast<int>(message.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int64(move.s, 5, NowMs());
    // The delete runs only if the copy succeeded.
    ok = sqlite3_step(move.s) == SQLITE_DONE && sqlite3_step(remove.s) == SQLITE_DONE;
  }
  if (!ok) error = Error("cannot mark points rejected");
  return Commit(ok, error);
}

// Each query given here must yield one row with the count in its first column.
std::optional<std::int64_t> InfluxOutbox::Count(const char* sql, std::string& error) {
  std::lock_guard lock(mutex_);
  Statement count;
  if (sqlite3_prepare_v2(db_, sql, -1, &count.s, nullptr) != SQLITE_OK ||
      sqlite3_step(count.s) != SQLITE_ROW) {
    error = Error("cannot count the outbox");
    return std::nullopt;
  }
  return sqlite3_column_int64(count.s, 0);
}

std::optional<std::int64_t> InfluxOutbox::WaitingCount(std::string& error) {
  return Count("SELECT count(*) FROM waiting", error);
}

std::optional<std::int64_t> InfluxOutbox::RejectedCount(std::string& error) {
  return Count("SELECT count(*) FROM rejects", error);
}

std::string InfluxServerMessage(std::string_view body) {
  // Parsing without exceptions gives a discarded value for a body that is not JSON, which is not
  // an object and so falls through to the raw body.
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_object()) {
    // "error" is tried before "message", and a non-string value is skipped;
    // {"code":"invalid","message":"unable to parse"} gives "unable to parse".
    for (const char* key : {"error", "message"}) {
      const auto it = json.find(key);
      if (it != json.end() && it->is_string()) return PrintableLine(it->get<std::string>());
    }
  }
  return PrintableLine(body);
}

InfluxSender::InfluxSender(InfluxOutbox& outbox, const InfluxTarget& target,
                           const ShareTiming& timing, const std::atomic<bool>* stop)
    : outbox_(outbox),
      target_(target),
      url_(InfluxWriteUrl(target)),
      timing_(timing),
      stop_(stop),
      client_(timing.http, target.ca_file, stop) {
  headers_.push_back("Content-Type: text/plain; charset=utf-8");
  // The Authorization line is added only when a token is set.
  if (!target.token.empty()) headers_.push_back("Authorization: Token " + target.token);
}

InfluxRun InfluxSender::SendWaiting(const std::function<void(const InfluxEvent&)>& on_event) {
  InfluxRun run;
  ShareBackoff backoff(timing_);
  InfluxBatch batch;
  auto stopped = [&] { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); };
  // Each pass reads the oldest waiting rows again, so a retry resends the same points, plus newer
  // ones if the last batch held fewer than kInfluxBatchPoints.
  while (!stopped()) {
    if (!outbox_.Oldest(kInfluxBatchPoints, batch, run.error)) return run;
    // Nothing waits: the run ends without being stopped.
    if (batch.points == 0) return run;
    const HttpAnswer answer = client_.Post(url_, headers_, batch.body, kAnswerBodyLimit);
    // The stop ended the request: the batch keeps waiting.
    if (answer.stopped) break;
    InfluxEvent event;
    event.points = batch.points;
    event.status = answer.status;
    switch (JudgeAnswer(answer)) {
      case AnswerVerdict::kShared:
        if (!outbox_.MarkWritten(batch, run.error)) return run;
        run.written += static_cast<std::uint64_t>(batch.points);
        // A success starts the next failure's waits from the beginning again.
        backoff.Reset();
        event.kind = InfluxEvent::Kind::kWritten;
        on_event(event);
        break;
      case AnswerVerdict::kRetry:
        event.kind = InfluxEvent::Kind::kRetrying;
        event.message = answer.Answered() ? "HTTP " + std::to_string(answer.status)
                                          : answer.transport_error;
        // The server's Retry-After, when given, feeds the backoff's choice of wait.
        event.wait = backoff.Next(answer.retry_after_seconds);
        on_event(event);
        // After the wait the loop sends the oldest batch again, unless the stop ended it.
        if (WaitUnlessStopped(event.wait, stop_)) run.stopped = true;
        break;
      case AnswerVerdict::kRejectFrame:
        event.kind = InfluxEvent::Kind::kRejected;
        event.message = InfluxServerMessage(answer.body);
        // The points move to the rejects before the event reports them.
        if (!outbox_.MarkRejected(batch, answer.status, event.message, run.error)) return run;
        run.rejected += static_cast<std::uint64_t>(batch.points);
        on_event(event);
        break;
      case AnswerVerdict::kCheckAddress:
        // Nothing is marked, so every point keeps waiting; halted_status tells the caller why the
        // run ended.
        event.kind = InfluxEvent::Kind::kHalted;
        event.message = InfluxServerMessage(answer.body);
        run.halted_status = answer.status;
        on_event(event);
        return run;
    }
  }
  // Reached only through the stop flag or a request it ended.
  run.stopped = true;
  return run;
}

}  // namespace veskar1
