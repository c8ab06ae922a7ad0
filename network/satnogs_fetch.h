// Fetching the network's frames of the satellite from SatNOGS DB into a frame dump that opens
// like any log: the telemetry list, page after page as the Link header names them, with the API
// token. Each page's frames go to the dump's sort as they come, so memory stays bounded whatever
// the number of pages; the dump is written all or nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "network/http_client.h"
#include "network/sharer.h"
#include "network/sorted_dump.h"
#include "settings/station.h"

namespace veskar1 {

// The most pages one fetch follows: past it the fetch ends, nothing written, and asks for a
// shorter time range.
inline constexpr int kMaxFetchPages = 10'000;

struct FetchLimits {
  ShareTiming timing;  // time-outs and the backoff between tries
  int max_tries_per_page = 8;
  // A page bigger than this is refused: a server gone wrong must not fill the memory.
  std::size_t max_page_bytes = std::size_t{16} << 20;
  int max_pages = kMaxFetchPages;
  SortedDumpLimits sort;  // the memory the frames may take while they are sorted
};

struct FetchResult {
  // Lines in the dump: frames sorted by time then bytes, each frame and time once.
  std::uint64_t frames = 0;
  std::uint64_t pages = 0;
  std::uint64_t entries = 0;    // list entries read
  std::uint64_t not_hex = 0;    // entries whose frame is not hexadecimal (or is empty)
  std::uint64_t bad_entry = 0;  // entries without a frame text or a usable timestamp
  bool stopped = false;
  bool refused = false;  // 401 or 403: the token was refused
  std::string error;     // why the fetch failed; empty on success
  bool ok() const { return error.empty() && !stopped; }
};

// A retry of a page: the status (0 when there was no answer), what went wrong and the wait.
using FetchRetryNote = std::function<void(long status, const std::string& reason,
                                          std::chrono::milliseconds wait)>;

// A GET tried again on no answer, 408, 429 and 5xx, after the backoff's waits (Retry-After within
// it), at most max_tries times. The answer is the last one; gave_up says why the tries ran out
// ("HTTP 502 after 8 tries"). An answer past body_limit is not tried again.
struct TriedGet {
  HttpAnswer answer;
  bool stopped = false;
  std::string gave_up;
};
TriedGet GetTryingAgain(HttpClient& client, const std::string& url,
                        const std::vector<std::string>& headers, std::size_t body_limit,
                        const ShareTiming& timing, int max_tries, const std::atomic<bool>* stop,
                        const FetchRetryNote& on_retry);

// Why FROM and TO as typed cannot be fetched, or empty: each must be an ISO 8601 UTC date or
// date-time ("2026-12-01", "2026-12-01T06:00:00", "Z" allowed at the end), and FROM not later
// than TO. The batch tool and the window both ask this.
std::string FetchRangeError(std::string_view from, std::string_view to);

// GET {SATNOGS_DB_URL}/api/telemetry/?satellite=N&start=FROM&end=TO and the pages after it, into
// the frame dump at `dump` (its folder must exist). A next page is followed only on the same
// scheme, host and port as SATNOGS_DB_URL, so the token never goes anywhere else; a relative next
// address is read against the page's own. A failed or stopped fetch writes nothing and leaves an
// earlier dump of that name as it was.
FetchResult FetchSatnogsToDump(const Station& station, const std::string& token,
                               std::string_view from, std::string_view to,
                               const std::filesystem::path& dump, const FetchLimits& limits,
                               const std::atomic<bool>* stop, const FetchRetryNote& on_retry = {});

// The entries of one page's JSON text: each frame to take, the counts into result; false with
// result.error set when the text is not a JSON list.
bool ReadTelemetryPage(std::string_view json, FetchResult& result,
                       const std::function<void(SharedFrame&&)>& take);

// Milliseconds since 1970 of an ISO 8601 UTC time as the server writes it:
// "2026-12-13T04:55:00Z", with a fraction, or with "+00:00".
std::optional<std::int64_t> ParseServerTime(std::string_view text);

// "veskar1_satnogs_FROM_TO.txt" with every ":" left out of FROM and TO.
std::string SatnogsDumpName(std::string_view from, std::string_view to);

// scheme://host[:port] of an http or https address, lower-cased, or empty.
std::string UrlOrigin(std::string_view url);

// A Link address read against the address of the page that gave it: absolute addresses as they
// are, "//host/..." with the page's scheme, "/path", "?query" and relative paths on the page's
// server.
std::string ResolveUrl(std::string_view page, std::string_view link);

}  // namespace veskar1
