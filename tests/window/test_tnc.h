// A TNC stand-in for the window's tests: listens on 127.0.0.1 and serves one connection at a
// time from the test's thread, which sends what the test says.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>
#include <QTest>
#include <QtGlobal>

#include "tools/kiss_log_writer.h"
#include "tools/loopback_listener.h"
#include "window/live_choice.h"

namespace veskar1::tools {

class TestTnc {
 public:
  explicit TestTnc(int wait_ms = 10000) : wait_ms_(wait_ms) { listen_fd_ = veskar1::tools::ListenOnLoopback(4, port_); }
  ~TestTnc() {
    Drop();
    StopListening();
  }
  QString Address() const { return QString("127.0.0.1:%1").arg(port_); }
  window::TncChoice Choice() const {
    window::TncChoice c;
    c.address = Address();
    return c;
  }
  // Waits for the window's source to connect.
  bool Accept() {
    Drop();
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, wait_ms_) <= 0) return false;
    fd_ = accept(listen_fd_, nullptr, nullptr);
    return fd_ >= 0;
  }
  void Send(const veskar1::tools::ByteVector& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) qFatal("send failed");
      done += static_cast<std::size_t>(n);
    }
  }
  // One byte per write, each given time to arrive on its own.
  void SendByteByByte(const veskar1::tools::ByteVector& bytes) {
    for (std::uint8_t b : bytes) {
      Send({b});
      QTest::qWait(1);
    }
  }
  // The connection ends from this side, as a TNC that goes away.
  void Drop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // The window's side has closed the connection (read end of stream).
  bool PeerClosed() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, wait_ms_) <= 0) return false;
    char c;
    return recv(fd_, &c, 1, 0) <= 0;
  }
  void StopListening() {
    if (listen_fd_ >= 0) close(listen_fd_);
    listen_fd_ = -1;
  }

 private:
  int listen_fd_ = -1;
  int fd_ = -1;
  int port_ = 0;
  int wait_ms_;
};

}  // namespace veskar1::tools
