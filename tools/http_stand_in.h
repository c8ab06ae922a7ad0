// An HTTP/1.1 server on 127.0.0.1 for the network tests and benchmarks, answering each request as the test's
// script says: a status with headers and body, after a delay, or a connection reset in the
// middle. Optionally over TLS with a certificate the test made. Keeps connections alive.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veskar1::tools {

struct HttpRequest {
  std::string method;
  std::string target;  // path and query
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  int connection = 0;  // which connection carried it, from 1
};

struct ScriptedAnswer {
  enum class Action { kAnswer, kReset, kCutBody };
  Action action = Action::kAnswer;
  int status = 201;
  std::vector<std::string> headers;  // whole lines without CR LF
  std::string body;
  std::chrono::milliseconds delay{0};  // before the answer (or the reset)
};

class HttpStandIn {
 public:
  // script(request, n): the answer to the n-th request (from 1). TLS when cert_file is given.
  using Script = std::function<ScriptedAnswer(const HttpRequest&, int n)>;
  explicit HttpStandIn(Script script, std::string cert_file = {}, std::string key_file = {});
  ~HttpStandIn();
  HttpStandIn(const HttpStandIn&) = delete;
  HttpStandIn& operator=(const HttpStandIn&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::vector<HttpRequest> Requests() const;
  int Connections() const { return connections_; }

 private:
  void Accept();
  void Serve(int fd, int connection);

  Script script_;
  std::string cert_file_, key_file_;
  void* tls_context_ = nullptr;  // SSL_CTX*
  int listen_fd_ = -1;
  int port_ = 0;
  int stop_pipe_[2] = {-1, -1};
  std::atomic<int> connections_{0};
  std::atomic<int> request_count_{0};
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// A port on 127.0.0.1 where nothing listens (bound, then closed).
int UnusedLoopbackPort();

// Makes a test CA and a certificate for 127.0.0.1 signed by it, with the openssl command, in dir:
// ca.pem, server.pem, server.key. False when openssl fails.
bool MakeTestCertificates(const std::string& dir);

}  // namespace veskar1::tools
