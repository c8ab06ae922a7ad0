// Fetching pages of frames from SatNOGS DB and writing them as a frame dump.
#include "network/satnogs_fetch.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "loading/frame_dump.h"
#include "network/sids.h"

namespace veskar1 {

namespace {

constexpr long kUnauthorized = 401;
constexpr long kForbidden = 403;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool DecodeHex(std::string_view hex, std::vector<std::uint8_t>& out) {
  if (hex.empty() || hex.size() % 2 != 0) return false;
  out.clear();
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexValue(hex[i]);
    const int low = HexValue(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

std::string StatusText(long status) { return "HTTP " + std::to_string(status); }

}  // namespace

std::optional<std::int64_t> ParseServerTime(std::string_view text) {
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
  const auto host_end = url.find_first_of("/?#", scheme_end + 3);
  std::string origin(url.substr(0, host_end));
  std::transform(origin.begin(), origin.end(), origin.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (!origin.starts_with("http://") && !origin.starts_with("https://")) return {};
  if (origin.find('@') != std::string::npos) return {};  // no user part: it could hide the host
  return origin;
}

bool ReadTelemetryPage(std::string_view json, FetchResult& result) {
  const nlohmann::json page = nlohmann::json::parse(json, nullptr, false);
  if (page.is_discarded()) {
    result.error = "the answer is not valid JSON (cut off or damaged)";
    return false;
  }
  if (!page.is_array()) {
    result.error = "the answer is not a list of frames";
    return false;
  }
  SharedFrame frame;
  for (const nlohmann::json& entry : page) {
    ++result.entries;
    if (!entry.is_object()) {
      ++result.bad_entry;
      continue;
    }
    const auto hex = entry.find("frame");
    const auto time = entry.find("timestamp");
    if (hex == entry.end() || !hex->is_string() || time == entry.end() || !time->is_string()) {
      ++result.bad_entry;
      continue;
    }
    const auto ms = ParseServerTime(time->get_ref<const std::string&>());
    if (!ms) {
      ++result.bad_entry;
      continue;
    }
    if (!DecodeHex(hex->get_ref<const std::string&>(), frame.ax25)) {
      ++result.not_hex;
      continue;
    }
    frame.time_ms = *ms;
    result.frames.push_back(frame);
  }
  return true;
}

FetchResult FetchSatnogsFrames(const Station& station, const std::string& token,
                               std::string_view from, std::string_view to,
                               const FetchLimits& limits, const std::atomic<bool>* stop,
                               const FetchRetryNote& on_retry) {
  FetchResult result;
  HttpClient client(limits.timing.http, station.ca_file, stop);
  if (!client.SetupError().empty()) {
    result.error = client.SetupError();
    return result;
  }
  std::string base = station.satnogs_db_url;
  while (base.ends_with('/')) base.pop_back();
  const std::string origin = UrlOrigin(base);
  std::string url = base + "/api/telemetry/?satellite=" + std::to_string(station.norad_id) +
                    "&start=" + FormEncode(from) + "&end=" + FormEncode(to);
  const std::vector<std::string> headers = {"Authorization: Token " + token,
                                            "Accept: application/json"};
  std::set<std::string> visited;
  while (!url.empty()) {
    if (result.pages >= static_cast<std::uint64_t>(limits.max_pages)) {
      result.error = "more than " + std::to_string(limits.max_pages) + " pages";
      return result;
    }
    if (!visited.insert(url).second) {
      result.error = "page " + std::to_string(result.pages + 1) + " names an earlier page as next";
      return result;
    }
    const std::string page_name = "page " + std::to_string(result.pages + 1);
    ShareBackoff backoff(limits.timing);
    HttpAnswer answer;
    for (int tries = 1;; ++tries) {
      answer = client.Get(url, headers, limits.max_page_bytes);
      if (answer.stopped) {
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
      if (!ShouldRetry(answer)) break;
      const std::string reason =
          answer.Answered() ? StatusText(answer.status) : answer.transport_error;
      if (tries >= limits.max_tries_per_page) {
        result.error = page_name + ": " + reason + " after " + std::to_string(tries) + " tries";
        return result;
      }
      const auto wait = backoff.Next(answer.retry_after_seconds);
      if (on_retry) on_retry(answer.Answered() ? answer.status : 0, reason, wait);
      if (WaitUnlessStopped(wait, stop)) {
        result.stopped = true;
        return result;
      }
    }
    if (answer.status < 200 || answer.status > 299) {
      result.error = page_name + ": " + StatusText(answer.status);
      return result;
    }
    if (!ReadTelemetryPage(answer.body, result)) {
      result.error = page_name + ": " + result.error;
      return result;
    }
    ++result.pages;
    url = answer.next_link;
    if (!url.empty() && UrlOrigin(url) != origin) {
      result.error = page_name + ": the next page is on another server (" + UrlOrigin(url) +
                     "); the token is only sent to " + origin;
      return result;
    }
  }
  std::sort(result.frames.begin(), result.frames.end(),
            [](const SharedFrame& a, const SharedFrame& b) {
              return a.time_ms != b.time_ms ? a.time_ms < b.time_ms : a.ax25 < b.ax25;
            });
  result.frames.erase(std::unique(result.frames.begin(), result.frames.end(),
                                  [](const SharedFrame& a, const SharedFrame& b) {
                                    return a.time_ms == b.time_ms && a.ax25 == b.ax25;
                                  }),
                      result.frames.end());
  return result;
}

std::string SatnogsDumpName(std::string_view from, std::string_view to) {
  std::string name = "veskar1_satnogs_";
  for (char c : from) {
    if (c != ':') name.push_back(c);
  }
  name.push_back('_');
  for (char c : to) {
    if (c != ':') name.push_back(c);
  }
  return name + ".txt";
}

std::string FrameDumpText(const std::vector<SharedFrame>& frames) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const SharedFrame& f : frames) {
    std::string iso = IsoUtcMilliseconds(f.time_ms);  // "YYYY-MM-DDTHH:MM:SS.mmmZ"
    iso[10] = ' ';
    iso.pop_back();
    if (iso.ends_with(".000")) iso.resize(iso.size() - 4);
    text += iso;
    text.push_back('|');
    for (std::uint8_t b : f.ax25) {
      text.push_back(kHex[b >> 4]);
      text.push_back(kHex[b & 0xF]);
    }
    text.push_back('\n');
  }
  return text;
}

}  // namespace veskar1
