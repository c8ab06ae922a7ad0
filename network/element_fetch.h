// The satellite's newest element sets from SatNOGS DB, added to the element history: a file of
// three-line sets that only grows, since it is what keeps the orbit of old records accurate. A
// set is added when the history holds no set of its catalogue number and epoch; what is there is
// never rewritten, and a failed write leaves the file as it was.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "network/satnogs_fetch.h"
#include "orbit/element_set.h"
#include "settings/station.h"

namespace veskar1 {

struct ElementFetchLimits {
  ShareTiming timing;  // time-outs and the backoff between tries
  int max_tries = 8;
  // The answer holds a few sets; a bigger one is refused: a server gone wrong must not fill the
  // memory.
  std::size_t max_answer_bytes = std::size_t{1} << 20;
};

// Entries reported one by one; after these, one line tells how many more were skipped.
inline constexpr std::size_t kMaxSkippedEntryLines = 100;

// An entry of the answer that passed the checks: its set, and its three lines as the server gave
// them, each ending "\n", for the history.
struct FetchedElementSet {
  ElementSet set;
  std::string text;
};

struct TleAnswer {
  std::vector<FetchedElementSet> sets;  // in the order of the answer
  std::uint64_t entries = 0;
  std::uint64_t skipped = 0;
  std::vector<std::string> skipped_lines;  // "SatNOGS DB entry K: reason"
  std::string error;                       // the answer is no JSON list; empty otherwise
};

// Reads the answer of /api/tle/: a JSON list of objects whose "tle0", "tle1" and "tle2" are the
// title line and the two element lines. An entry is skipped when one is missing, is no single
// line of text, or does not read as exactly one three-line set, or when the set is of another
// catalogue number than norad_id.
TleAnswer ReadTleAnswer(std::string_view json, std::int64_t norad_id);

struct HistoryAppend {
  std::uint64_t added = 0;
  std::uint64_t held = 0;  // the history held the set already (or an earlier entry added it)
  // The history's bad lines, "file:line: reason", left as they are.
  std::vector<std::string> problems;
  std::string error;  // nothing was written; empty on success
};

// The element history at `path`, opened (and created, with its folder, when missing) to be added
// to. Opening checks it can be written and read: a regular file no larger than
// kMaxElementFileBytes, in the three-line format. Several runs at once add their sets one after
// the other.
class ElementHistoryAppender {
 public:
  explicit ElementHistoryAppender(std::filesystem::path path);
  ~ElementHistoryAppender();
  ElementHistoryAppender(const ElementHistoryAppender&) = delete;
  ElementHistoryAppender& operator=(const ElementHistoryAppender&) = delete;

  // Why the history cannot be added to (naming the file), or empty.
  const std::string& OpenError() const { return open_error_; }

  // Adds the sets the history does not hold yet, in their order, after the bytes that are there
  // (after a "\n" when the last byte is not one), in one write made durable before it returns.
  // A write that fails part-way is taken back: the file keeps its old bytes and no part of a set.
  HistoryAppend Append(const std::vector<FetchedElementSet>& sets);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool created_ = false;
  std::string open_error_;
};

struct ElementFetchResult {
  std::uint64_t entries = 0;  // entries of the answer
  std::uint64_t added = 0;
  std::uint64_t held = 0;
  std::uint64_t skipped = 0;
  std::vector<std::string> skipped_lines;     // "SatNOGS DB entry K: reason"
  std::vector<std::string> history_problems;  // "file:line: reason"
  bool stopped = false;
  bool refused = false;        // 401 or 403 with a token: the token was refused
  bool history_error = false;  // the error is the history's (and names it), not the server's
  std::string error;           // why the fetch or the append failed; empty on success
  bool ok() const { return error.empty() && !stopped; }
};

// GET {SATNOGS_DB_URL}/api/tle/?norad_cat_id=NORAD_ID, with "Authorization: Token ..." when token
// is not empty, tried again on no answer, 408, 429 and 5xx as the frame fetch is; then the sets
// the history at `history` does not hold are added to it. The history is opened before the
// question is asked, so a history that cannot be written costs no request. A failed or stopped
// fetch writes nothing.
ElementFetchResult FetchElementsToHistory(const Station& station, const std::string& token,
                                          const std::filesystem::path& history,
                                          const ElementFetchLimits& limits,
                                          const std::atomic<bool>* stop,
                                          const FetchRetryNote& on_retry = {});

// A server's refusal as one short printable line: the "detail" of a JSON object when there is
// one, else the first characters of the body.
std::string ServerMessage(std::string_view body);

}  // namespace veskar1
