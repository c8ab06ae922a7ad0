// A listening TCP socket on 127.0.0.1 at a free port, for tests and benchmarks that stand in for a
// TNC (POSIX only).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace veskar1::tools {

// Returns the listening descriptor (or -1) and sets port to the port the system chose.
inline int ListenOnLoopback(int backlog, int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

// A TNC that never answers: a loopback listener that accepts nothing, its backlog filled by
// connections of its own, so the kernel drops further SYNs and a connect() to it stays in
// progress (as one to a host that has gone silent) without any address but 127.0.0.1.
class UnansweringListener {
 public:
  UnansweringListener() {
    listen_fd_ = ListenOnLoopback(0, port_);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    for (int i = 0; i < kFillers; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      (void)!connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers_.push_back(fd);
    }
    // The handshakes of the fillers that fit complete at once on loopback.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~UnansweringListener() {
    for (int fd : fillers_) close(fd);
    close(listen_fd_);
  }
  UnansweringListener(const UnansweringListener&) = delete;
  UnansweringListener& operator=(const UnansweringListener&) = delete;
  int port() const { return port_; }

 private:
  static constexpr int kFillers = 4;  // more than a backlog of 0 admits
  int listen_fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

}  // namespace veskar1::tools
