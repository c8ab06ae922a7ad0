// Fetching the network's frames of the satellite from SatNOGS DB: the telemetry list, page after
// page as the Link header names them, with the API token; then the frames as a frame dump that
// opens like any log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "network/http_client.h"
#include "network/sharer.h"
#include "settings/station.h"

namespace veskar1 {

struct FetchLimits {
  ShareTiming timing;  // time-outs and the backoff between tries
  int max_tries_per_page = 8;
  // A page bigger than this is refused: a server gone wrong must not fill the memory.
  std::size_t max_page_bytes = std::size_t{16} << 20;
  int max_pages = 10'000;
};

struct FetchResult {
  std::vector<SharedFrame> frames;  // sorted by time then bytes, each frame and time once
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

// GET {SATNOGS_DB_URL}/api/telemetry/?satellite=N&start=FROM&end=TO and the pages after it.
// A next page is followed only on the same scheme, host and port as SATNOGS_DB_URL, so the token
// never goes anywhere else.
FetchResult FetchSatnogsFrames(const Station& station, const std::string& token,
                               std::string_view from, std::string_view to,
                               const FetchLimits& limits, const std::atomic<bool>* stop,
                               const FetchRetryNote& on_retry = {});

// The entries of one page's JSON text, appended to result (frames unsorted); false with
// result.error set when the text is not a JSON list.
bool ReadTelemetryPage(std::string_view json, FetchResult& result);

// Milliseconds since 1970 of an ISO 8601 UTC time as the server writes it:
// "2026-12-13T04:55:00Z", with a fraction, or with "+00:00".
std::optional<std::int64_t> ParseServerTime(std::string_view text);

// "veskar1_satnogs_FROM_TO.txt" with every ":" left out of FROM and TO.
std::string SatnogsDumpName(std::string_view from, std::string_view to);

// The frame dump's text: "YYYY-MM-DD HH:MM:SS|HEX" lines (".mmm" after the seconds when the time
// has milliseconds), in the order given.
std::string FrameDumpText(const std::vector<SharedFrame>& frames);

// scheme://host[:port] of an http or https address, lower-cased, or empty.
std::string UrlOrigin(std::string_view url);

}  // namespace veskar1
