// Fetching pages of frames from SatNOGS DB into a sorted frame dump.
#include "network/satnogs_fetch.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <vector>

#include "decoder/hex.h"
#include "decoder/program.h"
#include "decoder/timestamp_text.h"
#include "loading/frame_dump.h"
#include "network/sids.h"

namespace veskar1 {

namespace {

// The two answers that mean SatNOGS DB refused the token: FetchSatnogsToDump ends the fetch at
// either with result.refused set instead of reporting a plain HTTP error.
constexpr long kUnauthorized = 401;
constexpr long kForbidden = 403;

std::string StatusText(long status) { return "HTTP " + std::to_string(status); }

// FROM or TO as typed: an ISO 8601 UTC date or date-time ("Z" allowed at the end).
std::optional<std::int64_t> FetchTime(std::string_view text) {
  // One trailing "Z" is dropped, so a date-time ending in Z reaches TypedUtcMilliseconds in the
  // same form as one without it.
  if (text.ends_with('Z')) text.remove_suffix(1);
  // Text holding a space, a slash or a backslash is refused before it is parsed at all.
  if (text.find_first_of(" /\\") != std::string_view::npos) return std::nullopt;
  return TypedUtcMilliseconds(text);
}

// A URL scheme: a letter, then letters, digits, "+", "-" and ".".
bool IsScheme(std::string_view text) {
  // Empty text is never a scheme. A first character that is a digit or a sign fails, so a link
  // such as "1x:y" is read as a relative path by ResolveUrl.
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

// A path with its "." and ".." segments taken out, as a browser reads it.
std::string RemoveDotSegments(std::string_view path) {
  // Segments are kept as views into path, so path must outlive kept until out is built. For
  // example, "/a/b/../c/./d" keeps a, c, d and gives "/a/c/d".
  std::vector<std::string_view> kept;
  bool ends_in_folder = false;
  // A leading slash is skipped so the first segment is not an empty one; a trailing slash still
  // yields an empty last segment, which keeps "/a/" as "/a/".
  std::size_t start = path.starts_with('/') ? 1 : 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    // When no slash is left, slash - start is huge and substr takes the rest of the path as the
    // last segment.
    const std::string_view segment = path.substr(start, slash - start);
    const bool last = slash == std::string_view::npos;
    // Only a final "." or ".." makes the result end in a folder: "/a/b/.." gives "/a/".
    ends_in_folder = last && (segment == "." || segment == "..");
    if (segment == "..") {
      // A ".." with nothing left to remove is dropped, so "/../x" gives "/x" and never climbs
      // above the root.
      if (!kept.empty()) kept.pop_back();
    } else if (segment != ".") {
      kept.push_back(segment);
    }
    if (last) break;
    start = slash + 1;
  }
  std::string out;
  for (std::string_view s : kept) {
    out.push_back('/');
    out.append(s);
  }
  // When every segment is removed, as in "/a/..", the result is "/" rather than an empty path.
  if (ends_in_folder || out.empty()) out.push_back('/');
  return out;
}

// The entries of a telemetry page as the parser meets them, so a page never stands in memory as
// a tree: a list of objects whose "frame" and "timestamp" are strings (when a key comes twice,
// the last one counts). Anything inside an entry's other values is passed over.
class PageReader {
 public:
  using Json = nlohmann::json;
  // The reader keeps a reference to take, so the function object must outlive it;
  // ReadTelemetryPage uses the reader only within one parse.
  explicit PageReader(const std::function<void(SharedFrame&&)>& take) : take_(take) {}

  bool IsList() const { return list_; }
  void AddCounts(FetchResult& result) const {
    result.entries += entries_;
    result.not_hex += not_hex_;
    result.bad_entry += bad_entry_;
  }

  // The parser's calls.
  bool null() { return Value(nullptr); }
  // Every value that is not a string goes through Value with no text. A number, true or null under
  // "frame" or "timestamp" therefore marks that field as not a string, and the entry is counted
  // bad.
  bool boolean(bool) { return Value(nullptr); }
  bool number_integer(Json::number_integer_t) { return Value(nullptr); }
  bool number_unsigned(Json::number_unsigned_t) { return Value(nullptr); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return Value(nullptr); }
  bool string(Json::string_t& text) { return Value(&text); }
  bool binary(Json::binary_t&) { return Value(nullptr); }
  // An object directly in the list starts a new entry and clears both fields. Any other object
  // counts as a value at the depth where it opens, for example a non-string value of "frame".
  bool start_object(std::size_t) {
    if (depth_ == kEntryDepth && list_) {
      in_entry_ = true;
      frame_ = time_ = {};
    } else {
      Value(nullptr);
    }
    ++depth_;
    return true;
  }
  // Only keys directly inside an entry choose a field. Any other name there clears field_, so its
  // value is skipped; keys nested deeper leave field_ untouched.
  bool key(Json::string_t& name) {
    if (in_entry_ && depth_ == kFieldDepth) {
      field_ = name == "frame" ? &frame_ : name == "timestamp" ? &time_ : nullptr;
    }
    return true;
  }
  bool end_object() {
    // The depth is lowered first, so closing an entry's object brings it back to kEntryDepth,
    // where the entry ends.
    --depth_;
    if (in_entry_ && depth_ == kEntryDepth) {
      in_entry_ = false;
      EndEntry();
    }
    return true;
  }
  bool start_array(std::size_t) {
    // Only an array at the top makes the page a list. A nested array counts as a value: at depth 1
    // it is a bad entry, and inside an entry it is a non-string field.
    if (depth_ == 0) {
      list_ = true;
    } else {
      Value(nullptr);
    }
    ++depth_;
    return true;
  }
  bool end_array() {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    // Returning false makes sax_parse stop and return false, which ReadTelemetryPage reports as
    // JSON that is not valid.
    return false;
  }

 private:
  static constexpr int kEntryDepth = 1;  // inside the list
  static constexpr int kFieldDepth = 2;  // inside an entry

  struct Field {
    bool text = false;  // the last value given was a string
    std::string value;
  };

  // A value, or the start of an object or a list, where the parser is: an entry that is not an
  // object, or the value of an entry's key.
  bool Value(Json::string_t* text) {
    // A scalar or a list standing directly in the list is an entry that is not an object: it
    // counts both as an entry and as a bad one.
    if (list_ && depth_ == kEntryDepth) {
      ++entries_;
      ++bad_entry_;
    } else if (in_entry_ && depth_ == kFieldDepth && field_ != nullptr) {
      field_->text = text != nullptr;
      // The parser's string is moved out rather than copied. Clearing field_ afterwards means only
      // the one value that follows a key is taken for it.
      if (text != nullptr) field_->value = std::move(*text);
      field_ = nullptr;
    }
    return true;
  }

  // Every entry is counted once, and at most one problem is counted for it. The time is checked
  // before the frame, so an entry with both a bad time and bad hex counts only as a bad entry.
  void EndEntry() {
    ++entries_;
    if (!frame_.text || !time_.text) {
      ++bad_entry_;
      return;
    }
    const auto ms = ParseServerTime(time_.value);
    if (!ms) {
      ++bad_entry_;
      return;
    }
    SharedFrame frame;
    // An empty frame string counts as not hex. A frame that fails part way is discarded with
    // whatever bytes AppendHexBytes had already appended.
    if (frame_.value.empty() || !AppendHexBytes(frame_.value, frame.ax25)) {
      ++not_hex_;
      return;
    }
    frame.time_ms = *ms;
    take_(std::move(frame));
  }

  const std::function<void(SharedFrame&&)>& take_;
  int depth_ = 0;
  bool list_ = false;
  bool in_entry_ = false;
  Field frame_, time_;
  Field* field_ = nullptr;  // the entry's key whose value comes next
  std::uint64_t entries_ = 0, not_hex_ = 0, bad_entry_ = 0;
};

}  // namespace

// Empty means both ends are valid. FROM is checked before TO, so only the first bad one is named.
// Equal ends pass, since only a start later than the end is refused.
std::string FetchRangeError(std::string_view from, std::string_view to) {
  const std::optional<std::int64_t> start = FetchTime(from);
  const std::optional<std::int64_t> end = FetchTime(to);
  for (auto [text, ms] : {std::pair{from, start}, std::pair{to, end}}) {
    if (!ms) {
      return "\"" + std::string(text) +
             "\" is not a UTC date or date-time such as 2026-12-01 or 2026-12-01T06:00:00";
    }
  }
  if (*start > *end) {
    return "FROM " + std::string(from) + " is later than TO " + std::string(to);
  }
  return {};
}

std::optional<std::int64_t> ParseServerTime(std::string_view text) {
  // At most one UTC offset suffix is removed. Any other offset stays in the text for ParseDumpTime
  // to judge.
  for (std::string_view utc : {"+00:00", "+0000"}) {
    if (text.ends_with(utc)) {
      text.remove_suffix(utc.size());
      break;
    }
  }
  const auto ms = ParseDumpTime(text);
  if (!ms) return std::nullopt;
  return static_cast<std::int64_t>(*ms);
}

std::string UrlOrigin(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  // With no "/", "?" or "#" after the host, host_end is npos and the whole URL is taken.
  const auto host_end = url.find_first_of("/?#", scheme_end + 3);
  std::string origin(url.substr(0, host_end));
  // The URL is lowercased before the scheme test, so an upper-case scheme or host still yields a
  // lowercase origin and compares equal to the same origin typed in lower case.
  std::transform(origin.begin(), origin.end(), origin.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (!origin.starts_with("http://") && !origin.starts_with("https://")) return {};
  if (origin.find('@') != std::string::npos) return {};  // no user part: it could hide the host
  return origin;
}

std::string ResolveUrl(std::string_view page, std::string_view link) {
  const auto colon = link.find(':');
  // A link with its own scheme is returned unchanged, and so is any link when the page has no
  // "://".
  if (colon != std::string_view::npos && IsScheme(link.substr(0, colon))) return std::string(link);
  const auto scheme_end = page.find("://");
  if (scheme_end == std::string_view::npos) return std::string(link);
  if (link.starts_with("//")) {
    // A link starting with "//" keeps the page's scheme and its colon, and takes the rest from the
    // link.
    return std::string(page.substr(0, scheme_end + 1)) + std::string(link);
  }
  const auto path_start = page.find_first_of("/?#", scheme_end + 3);
  const std::string server(page.substr(0, path_start));  // scheme://host:port
  const std::string_view rest =
      path_start == std::string_view::npos ? std::string_view() : page.substr(path_start);
  const std::string_view page_path = rest.substr(0, rest.find_first_of("?#"));
  if (link.empty() || link.starts_with('#')) {
    // An empty link, or one that is only a fragment, keeps the page with its query and replaces
    // only the fragment.
    return std::string(page.substr(0, page.find('#'))) + std::string(link);
  }
  // A query-only link keeps the page's path: a page at "/api/telemetry/" with the link "?page=2"
  // gives server + "/api/telemetry/?page=2".
  if (link.starts_with('?')) return server + std::string(page_path) + std::string(link);
  const auto query = link.find_first_of("?#");
  const std::string_view link_path = link.substr(0, query);
  const std::string_view link_query =
      query == std::string_view::npos ? std::string_view() : link.substr(query);
  std::string path;
  if (link_path.starts_with('/')) {
    path = link_path;
  } else {
    const auto folder_end = page_path.rfind('/');
    // A page with no path resolves relative links against "/". Otherwise the part after the last
    // slash of the page path is dropped: with page "/api/a", the link "x/../y" gives "/api/y".
    path = folder_end == std::string_view::npos ? "/"
                                                : std::string(page_path.substr(0, folder_end + 1));
    path += link_path;
  }
  return server + RemoveDotSegments(path) + std::string(link_query);
}

bool ReadTelemetryPage(std::string_view json, FetchResult& result,
                       const std::function<void(SharedFrame&&)>& take) {
  PageReader reader(take);
  if (!nlohmann::json::sax_parse(json, &reader)) {
    result.error = "the answer is not valid JSON (cut off or damaged)";
    return false;
  }
  if (!reader.IsList()) {
    result.error = "the answer is not a list of frames";
    return false;
  }
  // Counts are added only for a page read to its end. Frames of a failed page may already have
  // reached take, but FetchSatnogsToDump then returns without committing them.
  reader.AddCounts(result);
  return true;
}

TriedGet GetTryingAgain(HttpClient& client, const std::string& url,
                        const std::vector<std::string>& headers, std::size_t body_limit,
                        const ShareTiming& timing, int max_tries, const std::atomic<bool>* stop,
                        const FetchRetryNote& on_retry) {
  TriedGet tried;
  ShareBackoff backoff(timing);
  for (int tries = 1;; ++tries) {
    tried.answer = client.Get(url, headers, body_limit);
    const HttpAnswer& answer = tried.answer;
    if (answer.stopped) {
      tried.stopped = true;
      return tried;
    }
    // An answer too large, or one ShouldRetry does not accept, is returned as it is, for the
    // caller to judge by its status.
    if (answer.body_too_large || !ShouldRetry(answer)) return tried;
    const std::string reason =
        answer.Answered() ? StatusText(answer.status) : answer.transport_error;
    // With max_tries 3, the first two retryable answers each lead to a wait, and the third gives
    // up with, for example, "HTTP 503 after 3 tries".
    if (tries >= max_tries) {
      tried.gave_up = reason + " after " + std::to_string(tries) + " tries";
      return tried;
    }
    // However long Retry-After asks, a request waits no longer than the longest backoff.
    const auto wait = std::min(backoff.Next(answer.retry_after_seconds), timing.max_backoff);
    // on_retry receives 0 as the status when no HTTP answer came, and then the transport error as
    // the reason.
    if (on_retry) on_retry(answer.Answered() ? answer.status : 0, reason, wait);
    // A true result from WaitUnlessStopped is taken as a stop during the wait.
    if (WaitUnlessStopped(wait, stop)) {
      tried.stopped = true;
      return tried;
    }
  }
}

FetchResult FetchSatnogsToDump(const Station& station, const std::string& token,
                               std::string_view from, std::string_view to,
                               const std::filesystem::path& dump, const FetchLimits& limits,
                               const std::atomic<bool>* stop, const FetchRetryNote& on_retry) {
  FetchResult result;
  HttpClient client(limits.timing.http, station.ca_file, stop);
  if (!client.SetupError().empty()) {
    result.error = client.SetupError();
    return result;
  }
  std::string base = station.satnogs_db_url;
  while (base.ends_with('/')) base.pop_back();
  // Every next-page address must have this origin, because the token header goes with each
  // request.
  const std::string origin = UrlOrigin(base);
  std::string url = base + "/api/telemetry/?satellite=" + std::to_string(station.norad_id) +
                    "&start=" + FormEncode(from) + "&end=" + FormEncode(to);
  const std::vector<std::string> headers = {"Authorization: Token " + token,
                                            "Accept: application/json"};
  // Frames gather in the sorted dump and are written only by Commit after the last page. Each
  // earlier return therefore leaves the dump file uncommitted.
  SortedDump sorted(dump, limits.sort);
  // Each page read, by a hash of its address: a loop is known, and the page it goes back to
  // named, in memory that does not grow with the length of the addresses a server makes up.
  std::unordered_map<std::size_t, std::uint64_t> page_of_address;
  const std::hash<std::string> address_hash;
  while (!url.empty()) {
    // The cap is checked only when another page is named: with max_pages 10, ten pages pass, and
    // an eleventh fails before it is requested.
    if (result.pages >= static_cast<std::uint64_t>(limits.max_pages)) {
      result.error = "more than " + std::to_string(limits.max_pages) +
                     " pages, the most one fetch follows; nothing written: ask for a shorter "
                     "time range";
      return result;
    }
    const std::uint64_t page = result.pages + 1;
    page_of_address.emplace(address_hash(url), page);
    const std::string page_name = "page " + std::to_string(page);
    const TriedGet tried = GetTryingAgain(client, url, headers, limits.max_page_bytes,
                                          limits.timing, limits.max_tries_per_page, stop, on_retry);
    const HttpAnswer& answer = tried.answer;
    if (tried.stopped) {
      result.stopped = true;
      return result;
    }
    if (answer.Answered() && (answer.status == kUnauthorized || answer.status == kForbidden)) {
      result.refused = true;
      result.error = "SatNOGS DB refused the token (" + std::to_string(answer.status) + ")";
      return result;
    }
    if (answer.body_too_large) {
      result.error = page_name + ": the answer is larger than " +
                     std::to_string(limits.max_page_bytes >> 20) + " MB";
      return result;
    }
    if (!tried.gave_up.empty()) {
      result.error = page_name + ": " + tried.gave_up;
      return result;
    }
    if (answer.status < 200 || answer.status > 299) {
      result.error = page_name + ": " + StatusText(answer.status);
      return result;
    }
    const bool page_read = ReadTelemetryPage(
        answer.body, result, [&sorted](SharedFrame&& frame) { sorted.Add(std::move(frame)); });
    if (!page_read) {
      result.error = page_name + ": " + result.error;
      return result;
    }
    // SortedDump reports its own failures through Error rather than through Add, so they are
    // checked after each page.
    if (!sorted.Error().empty()) {
      result.error = sorted.Error();
      return result;
    }
    ++result.pages;
    if (answer.next_link.empty()) break;
    // A relative next link is resolved against the address of the page just read.
    const std::string next = ResolveUrl(url, answer.next_link);
    if (const std::string next_origin = UrlOrigin(next); next_origin != origin) {
      result.error =
          page_name +
          (next_origin.empty()
               ? std::string(": the next page's address is not a plain http or https one")
               : ": the next page is on another server (" + next_origin + ")") +
          "; the token is only sent to " + origin;
      return result;
    }
    if (const auto seen = page_of_address.find(address_hash(next)); seen != page_of_address.end()) {
      result.error = page_name + " names page " + std::to_string(seen->second) +
                     " as the next page: the pages go round in a loop";
      return result;
    }
    url = next;
  }
  // On reaching here, result.error is replaced by Commit's error, and the frame count comes from
  // what was written.
  const SortedDumpResult written = sorted.Commit(stop);
  result.frames = written.frames;
  result.stopped = written.stopped;
  result.error = written.error;
  return result;
}

std::string SatnogsDumpName(std::string_view from, std::string_view to) {
  std::string name = std::string(kFileNamePrefix) + "satnogs_";
  // Colons are left out of both ends, so a time such as 06:00:00 appears as 060000 in the file
  // name.
  for (char c : from) {
    if (c != ':') name.push_back(c);
  }
  name.push_back('_');
  for (char c : to) {
    if (c != ':') name.push_back(c);
  }
  return name + ".txt";
}

}  // namespace veskar1
