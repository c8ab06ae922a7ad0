// HTTP over libcurl for sharing and fetching: one handle kept for a run of requests so its
// connection stays alive, certificate checks always on (the system's CA bundle, plus a CA the
// station names), time-outs, bounded answer bodies, and a stop that ends a request promptly.
// Redirects are not followed, so a token is only ever sent to the address the settings name.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct curl_slist;
typedef void CURL;  // as <curl/curl.h> declares it

namespace veskar1 {

struct HttpTiming {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds request{30'000};
};

struct HttpAnswer {
  // The request got no answer (refused, reset, timed out, TLS failure); says why.
  std::string transport_error;
  bool stopped = false;  // the stop flag ended the request
  long status = 0;
  std::string body;            // at most the request's body limit
  bool body_too_large = false;  // the answer went past the limit; the request was ended there
  std::optional<int> retry_after_seconds;
  std::string next_link;  // the Link header's rel="next" address, if any
  bool Answered() const { return transport_error.empty() && !stopped; }
};

class HttpClient {
 public:
  // ca_file: a PEM file of CAs trusted besides the system's, or empty. stop may be null.
  HttpClient(HttpTiming timing, std::string ca_file, const std::atomic<bool>* stop);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Why the client cannot work (libcurl could not start, the CA file cannot be read), or empty.
  const std::string& SetupError() const { return setup_error_; }

  // An answer's body past body_limit is read and dropped, so the connection stays usable.
  HttpAnswer PostForm(const std::string& url, std::string_view body, std::size_t body_limit);
  // A POST of body with whole header lines (its Content-Type among them); an answer's body past
  // body_limit is read and dropped, as for PostForm.
  HttpAnswer Post(const std::string& url, const std::vector<std::string>& headers,
                  std::string_view body, std::size_t body_limit);
  // headers: whole header lines, "Accept: application/json". An answer past body_limit ends
  // the request with body_too_large.
  HttpAnswer Get(const std::string& url, const std::vector<std::string>& headers,
                 std::size_t body_limit);

  // Tests only: called with each piece of an answer (a header line or body bytes) before it is
  // kept, on the request's thread; it may throw, as keeping the piece may (out of memory).
  void SetPieceHookForTests(std::function<void(std::string_view)> hook) {
    piece_hook_ = std::move(hook);
  }

  struct CurlCleanup {
    void operator()(CURL* curl) const;
  };
  struct HeaderListFree {
    void operator()(curl_slist* list) const;
  };
  using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

 private:
  HttpAnswer Perform(std::size_t body_limit, bool cut_quietly, const HeaderList& headers);

  std::unique_ptr<CURL, CurlCleanup> curl_;
  std::function<void(std::string_view)> piece_hook_;
  HttpTiming timing_;
  const std::atomic<bool>* stop_;
  std::string setup_error_;
  std::string ca_bundle_;
  std::string no_proxy_;  // the system's bundle and the station's CA, when one is named
  char error_buffer_[256] = {};
};

// The rel="next" address of a Link header's value, or empty.
std::string NextLink(std::string_view link_header);

// Retry-After in seconds (the delay form), at most an hour however many digits it has; none for
// a date or anything else.
std::optional<int> RetryAfterSeconds(std::string_view value);

}  // namespace veskar1
