// Element sets from SatNOGS DB's TLE list into the element history, added in one durable write.
#include "network/element_fetch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>

#include "orbit/element_files.h"
#include "orbit/element_formats.h"
#include "settings/settings.h"

namespace veskar1 {

namespace {

// A 401 or 403 answer is read as a refusal of the token, or as the server asking for one when none
// was sent.
constexpr long kUnauthorized = 401;
constexpr long kForbidden = 403;

// The entry's fields that make its three-line set, in the order of the lines.
constexpr const char* kLineFields[] = {"tle0", "tle1", "tle2"};
// A refusal's message is cut here: it is for one line of an error.
constexpr std::size_t kMaxMessageChars = 200;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string ErrnoText(int err) { return std::generic_category().message(err); }

std::string TooLargeText() {
  // The limit in whole MiB, rounded down by the shift: 5 << 20 bytes reads "larger than 5 MiB".
  return "larger than " + std::to_string(kMaxElementFileBytes >> 20) + " MiB";
}

// One line of text: no line end, no control character but a tab.
bool IsOneLine(std::string_view text) {
  // Bytes below 0x20 other than a tab, and 0x7f, fail; bytes from 0x80 up pass, so a title line in
  // UTF-8 is kept.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f) return false;
  }
  return true;
}

// Whether text (a history's) is in the three-line format, the only one sets are added to: not
// an OMM list or table, whose reading would stop at the first line added.
bool IsTwoLineText(std::string_view text) {
  // A leading byte order mark is skipped so it does not hide the first character.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // Empty or blank text counts as three-line, so a new or empty history can be added to.
  if (first == std::string_view::npos) return true;
  // A first character of '[' or '{' starts a JSON list or object, which is not three-line.
  if (text[first] == '[' || text[first] == '{') return false;
  // The whole line holding the first non-blank character is checked: for "\n  X..." first is 3,
  // rfind finds the newline at 0 and pos is 1.
  const std::size_t line_start = text.rfind('\n', first);
  std::size_t pos = line_start == std::string_view::npos ? 0 : line_start + 1;
  return !element_formats::IsOmmCsvHeader(element_formats::NextLine(text, pos));
}

// Why an entry of the answer gives no set for the history, or empty with `fetched` filled.
std::string ReadEntry(const nlohmann::json& entry, std::int64_t norad_id,
                      FetchedElementSet& fetched) {
  if (!entry.is_object()) return "not an object with tle0, tle1 and tle2";
  // Each field must be present, text, not blank and one line; the line plus "\n" is added to
  // fetched.text, which ends as three lines.
  for (const char* field : kLineFields) {
    const auto value = entry.find(field);
    if (value == entry.end() || value->is_null()) return std::string("no ") + field;
    if (!value->is_string()) return std::string(field) + " is not text";
    const auto& line = value->get_ref<const std::string&>();
    if (line.find_first_not_of(" \t") == std::string::npos) {
      return std::string(field) + " is empty";
    }
    if (!IsOneLine(line)) return std::string(field) + " is not one line of text";
    fetched.text += line;
    fetched.text += '\n';
  }
  // The lines are checked as a history of their own: a title line read as an OMM table header
  // would leave a history that was empty failing IsTwoLineText once this set is added.
  if (!IsTwoLineText(fetched.text)) return "tle0 reads as the start of an OMM list or table";
  ElementRead read = ReadElements(fetched.text);
  if (!read.problems.empty()) {
    const ElementProblem& first = read.problems.front();
    const bool on_a_line = first.line >= 1 && first.line <= 3;
    return (on_a_line ? std::string(kLineFields[first.line - 1]) + ": " : std::string()) +
           first.reason;
  }
  if (read.sets.size() != 1) return "not one element set";
  fetched.set = std::move(read.sets.front());
  // A set of another catalogue number is refused even when it reads well.
  if (fetched.set.norad_id != norad_id) {
    return "an element set of NORAD ID " + std::to_string(fetched.set.norad_id) + ", not " +
           std::to_string(norad_id);
  }
  return {};
}

// The whole file open at fd, read from its start: at most kMaxElementFileBytes.
bool ReadWhole(int fd, std::string& text, std::string& reason) {
  // The size taken by fstat bounds the read, so a file that grows while read yields only its first
  // st_size bytes, and one that shrank is cut to the bytes read.
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    reason = ErrnoText(errno);
    return false;
  }
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxElementFileBytes) {
    reason = TooLargeText();
    return false;
  }
  text.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < text.size()) {
    // pread at explicit offsets leaves the descriptor's file position alone; EINTR is tried again.
    const ssize_t n = pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = ErrnoText(errno);
      return false;
    }
    if (n == 0) break;  // shortened since its size was taken
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  return true;
}

// Writes all of bytes at offset; the errno of the failure, or 0.
int WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    // Each partial write moves the offset and drops the bytes written; a write of 0 bytes is taken
    // as ENOSPC so the loop cannot spin.
    const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return 0;
}

// A new file's name made durable in its folder.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // fsync on the folder makes the new file's directory entry durable, not only its bytes.
  fsync(fd);
  close(fd);
}

// Holds an exclusive flock on the descriptor for its lifetime, waiting for any other holder and
// trying again on EINTR; Error() is the errno of a failed lock or 0, and only a held lock is
// released.
class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {
    int rc;
    do {
      rc = flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    error_ = rc == 0 ? 0 : errno;
  }
  ~FileLock() {
    if (error_ == 0) flock(fd_, LOCK_UN);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  int Error() const { return error_; }

 private:
  int fd_;
  int error_;
};

}  // namespace

std::string ServerMessage(std::string_view body) {
  std::string message(body);
  // Parsed without exceptions: a body that is not JSON leaves message as the raw body.
  const nlohmann::json json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (json.is_object()) {
    const auto detail = json.find("detail");
    if (detail != json.end() && detail->is_string()) message = detail->get<std::string>();
  }
  std::string line;
  // Runs of blanks and control bytes become one space, leading ones are dropped and a trailing one
  // trimmed: "  a\n\nb " gives "a b". Past kMaxMessageChars bytes, "..." ends the line.
  for (const char c : message) {
    if (line.size() >= kMaxMessageChars) {
      line += "...";
      break;
    }
    const auto byte = static_cast<unsigned char>(c);
    const bool blank = byte <= 0x20 || byte == 0x7f;
    if (blank && (line.empty() || line.back() == ' ')) continue;
    line.push_back(blank ? ' ' : c);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

TleAnswer ReadTleAnswer(std::string_view json, std::int64_t norad_id) {
  TleAnswer answer;
  const nlohmann::json list = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  // Parsed without exceptions: a damaged answer is a discarded value, reported here rather than
  // thrown.
  if (list.is_discarded()) {
    answer.error = "the answer is not valid JSON (cut off or damaged)";
    return answer;
  }
  if (!list.is_array()) {
    answer.error = "the answer is not a list of element sets";
    return answer;
  }
  for (const nlohmann::json& entry : list) {
    // entries is counted before the entry is read, so skipped lines number entries from 1: the
    // third entry reads "SatNOGS DB entry 3: ...".
    ++answer.entries;
    FetchedElementSet fetched;
    const std::string reason = ReadEntry(entry, norad_id, fetched);
    if (reason.empty()) {
      answer.sets.push_back(std::move(fetched));
      continue;
    }
    ++answer.skipped;
    if (answer.skipped_lines.size() < kMaxSkippedEntryLines) {
      answer.skipped_lines.push_back("SatNOGS DB entry " + std::to_string(answer.entries) + ": " +
                                     reason);
    }
  }
  // With 130 entries skipped, 100 lines are kept and this adds "30 more entries skipped".
  if (answer.skipped > answer.skipped_lines.size()) {
    answer.skipped_lines.push_back(
        "SatNOGS DB: " + std::to_string(answer.skipped - answer.skipped_lines.size()) +
        " more entries skipped");
  }
  return answer;
}

ElementHistoryAppender::ElementHistoryAppender(std::filesystem::path path)
    : path_(std::move(path)) {
  const std::string name = path_.string();
  if (path_.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec) {
      open_error_ = path_.parent_path().string() + ": cannot make the folder: " + ec.message();
      return;
    }
  }
  // O_NONBLOCK: a FIFO in its place must not wait for a writer before it is found out.
  constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // Opened without O_CREAT first; only on ENOENT is it created with O_EXCL, so created_ is true
  // only when this call made the file, and EEXIST means another run made it in between, so it is
  // opened again.
  fd_ = open(path_.c_str(), kFlags);
  if (fd_ < 0 && errno == ENOENT) {
    fd_ = open(path_.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    created_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST) fd_ = open(path_.c_str(), kFlags);
  }
  if (fd_ < 0) {
    open_error_ = name + ": cannot open to add to it: " + ErrnoText(errno);
    return;
  }
  // On any failed check the descriptor is closed and fd_ is -1, so Append returns open_error_
  // without touching the file.
  struct stat st {};
  std::string text, reason;
  if (fstat(fd_, &st) != 0) {
    reason = ErrnoText(errno);
  } else if (!S_ISREG(st.st_mode)) {
    reason = "not a regular file";
  } else if (ReadWhole(fd_, text, reason) && !IsTwoLineText(text)) {
    reason = "not in the three-line format that sets are added in";
  }
  if (!reason.empty()) {
    open_error_ = name + ": " + reason;
    close(fd_);
    fd_ = -1;
  }
}

ElementHistoryAppender::~ElementHistoryAppender() {
  if (fd_ >= 0) close(fd_);
}

HistoryAppend ElementHistoryAppender::Append(const std::vector<FetchedElementSet>& sets) {
  HistoryAppend out;
  const std::string name = path_.string();
  if (fd_ < 0) {
    out.error = open_error_;
    return out;
  }
  // Another run adding at the same time adds first or after, never in between.
  const FileLock lock(fd_);
  if (lock.Error() != 0) {
    out.error = name + ": cannot lock: " + ErrnoText(lock.Error());
    return out;
  }
  // Read again under the lock: another run may have added sets since the constructor read the
  // file, and the write goes after its bytes.
  std::string text, reason;
  if (!ReadWhole(fd_, text, reason)) {
    out.error = name + ": " + reason;
    return out;
  }
  if (!IsTwoLineText(text)) {
    out.error = name + ": not in the three-line format that sets are added in";
    return out;
  }
  const ElementRead read = ReadElements(text);
  for (const ElementProblem& problem : read.problems) {
    out.problems.push_back(ProblemText(path_, problem));
  }
  // Keys are catalogue number and epoch; sets added by this call go into held too, so an answer
  // repeating a set adds it once and counts it once as held.
  std::set<std::pair<std::int64_t, UnixSeconds>> held;
  for (const ElementSet& s : read.sets) held.emplace(s.norad_id, s.epoch);
  std::string added;
  // A history whose last line has no "\n" gets one first, so the first added line does not join
  // it.
  if (!text.empty() && text.back() != '\n') added = "\n";
  for (const FetchedElementSet& fetched : sets) {
    if (held.emplace(fetched.set.norad_id, fetched.set.epoch).second) {
      added += fetched.text;
      ++out.added;
    } else {
      ++out.held;
    }
  }
  if (out.added == 0) return out;
  // The size limit is checked before writing, since ReadWhole would refuse a history past it on
  // the next run.
  if (text.size() + added.size() > kMaxElementFileBytes) {
    out.error = name + ": the sets would make it " + TooLargeText() + "; nothing added";
    out.added = 0;
    return out;
  }
  const auto old_size = static_cast<off_t>(text.size());
  // Written at the old end under the lock; the fsync is part of success, so a write that cannot be
  // synced counts as failed and is cut back.
  int err = WriteAllAt(fd_, added, old_size);
  if (err == 0 && fsync(fd_) != 0) err = errno;
  if (err != 0) {
    // No part of a set stays: the file is cut back to the bytes it had.
    if (ftruncate(fd_, old_size) == 0) fsync(fd_);
    out.error = name + ": cannot write: " + ErrnoText(err) + "; nothing added";
    out.added = 0;
    return out;
  }
  // Only a file made by the constructor needs its name synced in the folder.
  if (created_) SyncFolder(path_.parent_path());
  return out;
}

ElementFetchResult FetchElementsToHistory(const Station& station, const std::string& token,
                                          const std::filesystem::path& history,
                                          const ElementFetchLimits& limits,
                                          const std::atomic<bool>* stop,
                                          const FetchRetryNote& on_retry) {
  ElementFetchResult result;
  ElementHistoryAppender appender(history);
  if (!appender.OpenError().empty()) {
    result.error = appender.OpenError();
    result.history_error = true;
    return result;
  }
  HttpClient client(limits.timing.http, station.ca_file, stop);
  if (!client.SetupError().empty()) {
    result.error = client.SetupError();
    return result;
  }
  std::string base = station.satnogs_db_url;
  while (base.ends_with('/')) base.pop_back();
  const std::string url = base + "/api/tle/?norad_cat_id=" + std::to_string(station.norad_id);
  std::vector<std::string> headers = {"Accept: application/json"};
  // Without a token the list is asked for as anyone may ask for it.
  if (!token.empty()) headers.push_back("Authorization: Token " + token);
  const TriedGet tried = GetTryingAgain(client, url, headers, limits.max_answer_bytes,
                                        limits.timing, limits.max_tries, stop, on_retry);
  const HttpAnswer& answer = tried.answer;
  if (tried.stopped) {
    result.stopped = true;
    return result;
  }
  const std::string status = "HTTP " + std::to_string(answer.status);
  // Checked before the body's size and the give-up, so a 401 or 403 answer is reported as a
  // refusal.
  if (answer.status == kUnauthorized || answer.status == kForbidden) {
    // refused is set only when a token was sent; without one the error names the variable and the
    // settings key that supply one.
    result.refused = !token.empty();
    result.error = token.empty()
                       ? "SatNOGS DB asks for an API token (" + status + ": " +
                             ServerMessage(answer.body) + "): set " + std::string(kTokenVariable) +
                             " or " + std::string(kTokenFileKey)
                       : "SatNOGS DB refused the token (" + std::to_string(answer.status) + ")";
    return result;
  }
  if (answer.body_too_large) {
    // The limit in whole KiB: the default 1 << 20 bytes reads "1024 KiB".
    result.error =
        "the answer is larger than " + std::to_string(limits.max_answer_bytes >> 10) + " KiB";
    return result;
  }
  if (!tried.gave_up.empty()) {
    result.error = tried.gave_up;
    return result;
  }
  // Any other status outside 200 to 299 gives "HTTP N", with the server's message when it has one.
  if (answer.status < 200 || answer.status > 299) {
    const std::string message = ServerMessage(answer.body);
    result.error = status + (message.empty() ? std::string() : ": " + message);
    return result;
  }
  TleAnswer read = ReadTleAnswer(answer.body, station.norad_id);
  if (!read.error.empty()) {
    result.error = std::move(read.error);
    return result;
  }
  result.entries = read.entries;
  result.skipped = read.skipped;
  result.skipped_lines = std::move(read.skipped_lines);
  // A stop set while the answer was read still writes nothing: this check is the last before the
  // append.
  if (stop != nullptr && stop->load()) {
    result.stopped = true;
    return result;
  }
  HistoryAppend appended = appender.Append(read.sets);
  result.added = appended.added;
  result.held = appended.held;
  result.history_problems = std::move(appended.problems);
  result.error = std::move(appended.error);
  // Any error left at this point is Append's, so it is the history's and names the file.
  result.history_error = !result.error.empty();
  return result;
}

}  // namespace veskar1
