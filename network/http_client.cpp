// libcurl behind HttpClient.
#include "network/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>

#include "decoder/program.h"
#include "decoder/text_trim.h"

namespace veskar1 {

namespace {

constexpr int kMaxRetryAfterSeconds = 3600;

// A header's value: its optional white space before, its white space and line end after.
std::string_view HeaderValue(std::string_view s) {
  return TrimmedFront(TrimmedBack(s, kLineBlanks), kLayoutBlanks);
}

bool StartsWithIgnoringCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return false;
  out = text.str();
  return true;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Context {
  HttpAnswer* answer;
  std::size_t limit;
  bool cut_quietly;  // keep the first bytes and read on, rather than end the transfer
  const std::atomic<bool>* stop;
  const std::function<void(std::string_view)>* piece_hook;
  // Why a callback ended the transfer (it failed to keep a piece), said by the caller.
  const char* failure = nullptr;
};

constexpr const char* kOutOfMemory = "out of memory while reading the answer";

// Nothing may be thrown through libcurl, which is C: a callback that fails ends the transfer
// with the abort value and leaves the reason in the context.
template <typename Keep>
std::size_t KeepPiece(Context* c, const char* data, std::size_t n, Keep keep) {
  try {
    if (*c->piece_hook) (*c->piece_hook)(std::string_view(data, n));
    return keep();
  } catch (const std::bad_alloc&) {
    c->failure = kOutOfMemory;
  } catch (...) {
    c->failure = "cannot keep the answer";
  }
  return n == 0 ? 1 : 0;  // anything but n ends the transfer
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* c = static_cast<Context*>(user);
  const std::size_t n = size * count;
  return KeepPiece(c, data, n, [&]() -> std::size_t {
    if (c->answer->body.size() + n > c->limit) {
      if (c->cut_quietly) {
        c->answer->body.append(data, std::min(n, c->limit - c->answer->body.size()));
        return n;
      }
      c->answer->body_too_large = true;
      return 0;  // ends the transfer: nothing past the limit is read
    }
    c->answer->body.append(data, n);
    return n;
  });
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* c = static_cast<Context*>(user);
  const std::size_t n = size * count;
  return KeepPiece(c, data, n, [&] {
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {  // a new answer (after 100 Continue): forget the last one's
      c->answer->retry_after_seconds.reset();
      c->answer->next_link.clear();
    } else if (StartsWithIgnoringCase(line, "retry-after:")) {
      c->answer->retry_after_seconds = RetryAfterSeconds(HeaderValue(line.substr(12)));
    } else if (StartsWithIgnoringCase(line, "link:")) {
      std::string next = NextLink(HeaderValue(line.substr(5)));
      if (!next.empty()) c->answer->next_link = std::move(next);
    }
    return n;
  });
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  const auto* c = static_cast<Context*>(user);
  return c->stop != nullptr && c->stop->load(std::memory_order_relaxed) ? 1 : 0;
}

// curl_slist_append gives the list back with the line, or null (out of memory) leaving the list
// as it was.
bool AppendHeader(HttpClient::HeaderList& list, const char* line) {
  curl_slist* longer = curl_slist_append(list.get(), line);
  if (longer == nullptr) return false;
  static_cast<void>(list.release());
  list.reset(longer);
  return true;
}

HttpAnswer HeadersFailed() {
  HttpAnswer answer;
  answer.transport_error = "out of memory for the request's headers";
  return answer;
}

}  // namespace

std::string NextLink(std::string_view header) {
  // Link: <https://a/?page=2>; rel="next", <https://a/?page=1>; rel="prev"
  while (!header.empty()) {
    const auto open = header.find('<');
    if (open == std::string_view::npos) return {};
    const auto close = header.find('>', open);
    if (close == std::string_view::npos) return {};
    const std::string_view url = header.substr(open + 1, close - open - 1);
    const auto next_link = header.find('<', close);
    const std::string_view params = header.substr(close + 1, next_link == std::string_view::npos
                                                                 ? std::string_view::npos
                                                                 : next_link - close - 1);
    for (std::string_view p : {"rel=\"next\"", "rel=next"}) {
      if (params.find(p) != std::string_view::npos) return std::string(url);
    }
    if (next_link == std::string_view::npos) return {};
    header.remove_prefix(next_link);
  }
  return {};
}

std::optional<int> RetryAfterSeconds(std::string_view value) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  // Digits too many for an int are still a delay: the longest one taken.
  int seconds = kMaxRetryAfterSeconds;
  const auto r = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (r.ec == std::errc::result_out_of_range) return kMaxRetryAfterSeconds;
  return std::min(seconds, kMaxRetryAfterSeconds);
}

HttpClient::HttpClient(HttpTiming timing, std::string ca_file, const std::atomic<bool>* stop)
    : timing_(timing), stop_(stop) {
  GlobalInit();
  // A proxy from the environment is used as curl does, but never for this machine's own
  // addresses: a station's server on loopback is reached directly.
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') {
      no_proxy_ = std::string(value) + ",";
      break;
    }
  }
  no_proxy_ += "localhost,127.0.0.1,::1";
  curl_.reset(curl_easy_init());
  if (curl_ == nullptr) {
    setup_error_ = "cannot start libcurl";
    return;
  }
  if (!ca_file.empty()) {
    // A CA blob takes the place of the bundle file, so the blob carries both.
    char* system_bundle = nullptr;
    curl_easy_getinfo(curl_.get(), CURLINFO_CAINFO, &system_bundle);
    if (system_bundle != nullptr) ReadWholeFile(system_bundle, ca_bundle_);
    std::string own;
    if (!ReadWholeFile(ca_file, own)) {
      setup_error_ = "SIDS_CA_FILE " + ca_file + ": cannot read";
      return;
    }
    ca_bundle_ += "\n" + own;
  }
}

HttpClient::~HttpClient() = default;

void HttpClient::CurlCleanup::operator()(CURL* curl) const { curl_easy_cleanup(curl); }
void HttpClient::HeaderListFree::operator()(curl_slist* list) const { curl_slist_free_all(list); }

HttpAnswer HttpClient::Perform(std::size_t body_limit, bool cut_quietly,
                               const HeaderList& headers) {
  CURL* curl = curl_.get();
  HttpAnswer answer;
  Context context{&answer, body_limit, cut_quietly, stop_, &piece_hook_};
  error_buffer_[0] = '\0';
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer_);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);  // verbose output would show the token
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_bundle_.empty()) {
    curl_blob blob{ca_bundle_.data(), ca_bundle_.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timing_.connect.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timing_.request.count()));
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, no_proxy_.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent().c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &context);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &context);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  if (context.failure != nullptr) {
    answer = HttpAnswer{};  // what was kept is not the whole answer
    answer.transport_error = context.failure;
  } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
    answer.stopped = true;
  } else if (rc == CURLE_WRITE_ERROR && answer.body_too_large) {
    // An answer that came, only too big: its status stands.
  } else if (rc != CURLE_OK) {
    answer.transport_error = error_buffer_[0] != '\0' ? error_buffer_ : curl_easy_strerror(rc);
    answer.status = 0;
  }
  return answer;
}

HttpAnswer HttpClient::PostForm(const std::string& url, std::string_view body,
                                std::size_t body_limit) {
  return Post(url, {"Content-Type: application/x-www-form-urlencoded"}, body, body_limit);
}

HttpAnswer HttpClient::Post(const std::string& url, const std::vector<std::string>& lines,
                            std::string_view body, std::size_t body_limit) {
  CURL* curl = curl_.get();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 0L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  HeaderList headers;
  for (const std::string& line : lines) {
    if (!AppendHeader(headers, line.c_str())) return HeadersFailed();
  }
  if (!AppendHeader(headers, "Expect:")) return HeadersFailed();
  return Perform(body_limit, true, headers);
}

HttpAnswer HttpClient::Get(const std::string& url, const std::vector<std::string>& lines,
                           std::size_t body_limit) {
  CURL* curl = curl_.get();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  HeaderList headers;
  for (const std::string& line : lines) {
    if (!AppendHeader(headers, line.c_str())) return HeadersFailed();
  }
  return Perform(body_limit, false, headers);
}

}  // namespace veskar1
