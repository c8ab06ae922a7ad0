// The scripted HTTP/1.1 stand-in: a thread per connection, requests parsed by Content-Length.
#include "tools/http_stand_in.h"

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "tools/loopback_listener.h"

namespace veskar1::tools {

namespace {

// One connection's bytes, plain or through TLS.
struct Channel {
  // The connected socket; with TLS, ssl reads and writes through it.
  int fd;
  SSL* ssl = nullptr;
  // The read end of the server's stop pipe; a byte written there ends every Read that is waiting.
  int stop_fd;

  // Waits for bytes or the stop; <= 0 at the end.
  long Read(char* buffer, std::size_t size) {
    // Poll only when TLS holds no decrypted bytes already. Those bytes would not make the socket
    // readable, so polling first could block while data waits inside SSL.
    if (ssl == nullptr || SSL_pending(ssl) == 0) {
      pollfd p[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      // A poll failure or a readable stop pipe returns -1 even when the socket also has data, so
      // the stop wins over a pending request. Nothing reads the stop byte, so once stopped every
      // later Read fails at once.
      if (poll(p, 2, -1) <= 0 || (p[1].revents & POLLIN) != 0) return -1;
    }
    if (ssl != nullptr) return SSL_read(ssl, buffer, static_cast<int>(size));
    return recv(fd, buffer, size, 0);
  }
  // Loops until every byte is sent, because send and SSL_write may take only part of the data.
  // Returns false on the first error or zero-byte write, leaving the rest unsent. MSG_NOSIGNAL
  // makes a send to a closed peer an error instead of a SIGPIPE.
  bool Write(const std::string& data) {
    std::size_t at = 0;
    while (at < data.size()) {
      const long n = ssl != nullptr ? SSL_write(ssl, data.data() + at,
                                                static_cast<int>(data.size() - at))
                                    : send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
};

// Lower-cases byte by byte through unsigned char, so bytes above 127 never reach tolower as
// negative values. Header names are stored this way, so a lookup such as content-length matches
// any spelling the client used.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Gives the reason phrase for the status line; any status not listed gets the generic word, e.g.
// 404 yields "HTTP/1.1 404 Status".
std::string Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

// Sets up TLS only when a certificate file is given, and keeps the context as void* until the
// destructor frees it. The stop pipe must exist before the acceptor thread starts, since Accept
// polls it. ListenOnLoopback fills port_, which Url and Port report.
HttpStandIn::HttpStandIn(Script script, std::string cert_file, std::string key_file)
    : script_(std::move(script)), cert_file_(std::move(cert_file)), key_file_(std::move(key_file)) {
  if (!cert_file_.empty()) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx, cert_file_.c_str());
    SSL_CTX_use_PrivateKey_file(ctx, key_file_.c_str(), SSL_FILETYPE_PEM);
    tls_context_ = ctx;
  }
  // Without the pipe the threads could not be stopped, so the process aborts.
  if (pipe(stop_pipe_) != 0) std::abort();
  listen_fd_ = ListenOnLoopback(16, port_);
  acceptor_ = std::thread([this] { Accept(); });
}

HttpStandIn::~HttpStandIn() {
  (void)!write(stop_pipe_[1], "x", 1);
  // The acceptor is joined first, so threads_ no longer grows while it is iterated.
  acceptor_.join();
  for (std::thread& t : threads_) t.join();
  close(listen_fd_);
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
  if (tls_context_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
}

std::string HttpStandIn::Url(const std::string& path) const {
  return std::string(tls_context_ != nullptr ? "https" : "http") + "://127.0.0.1:" +
         std::to_string(port_) + path;
}

std::vector<HttpRequest> HttpStandIn::Requests() const {
  // Returns a copy under the lock, because connection threads append at the same time.
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpStandIn::Accept() {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    // Same stop rule as Channel::Read: the stop wins over a connection that is waiting to be
    // accepted.
    if (poll(p, 2, -1) <= 0 || (p[1].revents & POLLIN) != 0) return;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Connections are numbered from 1 in accept order, and that number is stamped on each request
    // the connection carries.
    const int connection = ++connections_;
    // Only this thread touches threads_ until the destructor has joined it.
    threads_.emplace_back([this, fd, connection] { Serve(fd, connection); });
  }
}

// Serves requests one after another on one connection: the head up to the blank line, then exactly
// Content-Length body bytes. Bytes beyond that stay in `in` for the next request. Ends on end of
// input, the stop, a reset or cut action, or a failed write.
void HttpStandIn::Serve(int fd, int connection) {
  Channel channel{fd, nullptr, stop_pipe_[0]};
  if (tls_context_ != nullptr) {
    channel.ssl = SSL_new(static_cast<SSL_CTX*>(tls_context_));
    SSL_set_fd(channel.ssl, fd);
    // A failed handshake drops the connection before any request is recorded.
    if (SSL_accept(channel.ssl) <= 0) {  // a client that refused the certificate
      SSL_free(channel.ssl);
      close(fd);
      return;
    }
  }
  std::string in;
  char buffer[65536];
  bool open = true;
  while (open) {
    std::size_t head_end;
    // Bytes read past an earlier request may already be here; they count toward this head.
    while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
      const long n = channel.Read(buffer, sizeof buffer);
      if (n <= 0) {
        open = false;
        break;
      }
      in.append(buffer, static_cast<std::size_t>(n));
    }
    if (!open) break;
    HttpRequest request;
    request.connection = connection;
    const std::string head = in.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    request.method = first.substr(0, first.find(' '));
    // For "GET /a?b HTTP/1.1" the method is GET and the target is the text between the first and
    // the last space, /a?b.
    request.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
    // Each pass takes the line after the CR LF at line_end. The head stops before the blank line,
    // so its last line has no CR LF; next is then npos and substr takes the rest.
    while (line_end != std::string::npos && line_end < head.size()) {
      const std::size_t next = head.find("\r\n", line_end + 2);
      const std::string line = head.substr(line_end + 2, next - line_end - 2);
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        // Only leading blanks are removed. A line without a colon is ignored, and a repeated name
        // keeps its last value.
        value.erase(0, value.find_first_not_of(' '));
        request.headers[Lower(line.substr(0, colon))] = value;
      }
      line_end = next;
    }
    const auto length_header = request.headers.find("content-length");
    const std::size_t length =
        length_header != request.headers.end() ? std::stoul(length_header->second) : 0;
    // Drops the head and its four-byte blank line, leaving body bytes at the front.
    in.erase(0, head_end + 4);
    while (in.size() < length) {
      const long n = channel.Read(buffer, sizeof buffer);
      if (n <= 0) {
        open = false;
        break;
      }
      in.append(buffer, static_cast<std::size_t>(n));
    }
    if (!open) break;
    request.body = in.substr(0, length);
    in.erase(0, length);
    // The count runs across all connections from 1; the script receives it as n.
    const int n = ++request_count_;
    {
      std::lock_guard lock(mutex_);
      // The request is recorded before the script runs, so Requests lists it even when the answer
      // is a reset.
      requests_.push_back(request);
    }
    const ScriptedAnswer answer = script_(request, n);
    if (answer.delay.count() > 0) {
      pollfd p{stop_pipe_[0], POLLIN, 0};
      // The stop pipe cuts the delay short, so destruction never waits out a long delay.
      poll(&p, 1, static_cast<int>(answer.delay.count()));
    }
    if (answer.action == ScriptedAnswer::Action::kReset) {
      linger reset{1, 0};  // close with RST, as a peer that vanished
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      // Leaves the loop with a zero linger time, so the close below sends RST instead of an
      // orderly shutdown.
      break;
    }
    // Content-Length always gives the full body size, even for kCutBody, so the client sees a body
    // that ends early. The script's headers follow verbatim.
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                      "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n";
    for (const std::string& h : answer.headers) out += h + "\r\n";
    out += "\r\n";
    if (answer.action == ScriptedAnswer::Action::kCutBody) {
      // Sends half the body, e.g. 5 of 11 bytes, and then the connection closes.
      out += answer.body.substr(0, answer.body.size() / 2);
      channel.Write(out);
      break;
    }
    out += answer.body;
    if (!channel.Write(out)) break;
  }
  if (channel.ssl != nullptr) SSL_free(channel.ssl);
  close(fd);
}

int UnusedLoopbackPort() {
  int port = 0;
  // A backlog of 1 is enough, since the socket only serves to learn a port the system picked.
  const int fd = ListenOnLoopback(1, port);
  close(fd);
  return port;
}

bool MakeTestCertificates(const std::string& dir) {
  // The folder is wrapped in single quotes for the shell.
  const std::string d = "'" + dir + "'";
  const std::string commands =
      "cd " + d + " && "
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
      "-subj '/CN=VESKAR-1 test CA' && "
      "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
      "-subj '/CN=127.0.0.1' && "
      "printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > server.ext && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
      "-out server.pem -days 2 -extfile server.ext";
  // Output of the subshell is discarded; the result is true only when every step of the && chain
  // exits with 0.
  return std::system(("(" + commands + ") >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace veskar1::tools
