// The TCP and serial TNC sources.
#include "sources/stream_source.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <initializer_list>
#include <memory>
#include <system_error>
#include <utility>

namespace veskar1 {

namespace {

// One read takes at most this much; a frame of any length still arrives whole in pieces.
constexpr std::size_t kReadSize = 64 * 1024;
// A TNC that accepts no connection within this time counts as not there.
constexpr int kConnectTimeoutMs = 10'000;

std::string ErrnoText(int err) { return std::generic_category().message(err); }

// Joins texts; spelled out because GCC 12 warns falsely on chains of string operator+.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

struct Speed {
  int baud;
  speed_t code;
};
constexpr std::array<Speed, 9> kSpeeds{{{1200, B1200},
                                        {2400, B2400},
                                        {4800, B4800},
                                        {9600, B9600},
                                        {19200, B19200},
                                        {38400, B38400},
                                        {57600, B57600},
                                        {115200, B115200},
                                        {230400, B230400}}};

const Speed* FindSpeed(int baud) {
  for (const Speed& s : kSpeeds) {
    if (s.baud == baud) return &s;
  }
  return nullptr;
}

}  // namespace

std::string HostPort::Text() const {
  if (host.find(':') != std::string::npos) return Join({"[", host, "]:", port});
  return Join({host, ":", port});
}

std::optional<HostPort> ParseHostPort(std::string_view text, std::string& error) {
  HostPort out;
  std::string_view port;
  if (text.starts_with('[')) {
    const auto close = text.find("]:");
    if (close == std::string_view::npos) {
      error = Join({"\"", text, "\" is not [IPv6 address]:PORT"});
      return std::nullopt;
    }
    out.host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
      error = Join({"\"", text, "\" is not HOST:PORT"});
      return std::nullopt;
    }
    out.host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  int number = 0;
  const auto r = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || r.ec != std::errc() || r.ptr != port.data() + port.size() || number < 1 ||
      number > 65535 || out.host.empty()) {
    error = Join({"\"", text, "\" is not HOST:PORT with a port from 1 to 65535"});
    return std::nullopt;
  }
  out.port = port;
  return out;
}

std::optional<SerialPort> ParseSerialPort(std::string_view text, std::string& error) {
  SerialPort out;
  out.device = text;
  const auto colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view speed = text.substr(colon + 1);
    int baud = 0;
    const auto r = std::from_chars(speed.data(), speed.data() + speed.size(), baud);
    if (r.ec != std::errc() || r.ptr != speed.data() + speed.size() || FindSpeed(baud) == nullptr) {
      error = Join({"\"", speed, "\" is not a serial speed (1200 to 230400 baud)"});
      return std::nullopt;
    }
    out.device = text.substr(0, colon);
    out.baud = baud;
  }
  if (out.device.empty()) {
    error = "no serial device given";
    return std::nullopt;
  }
  return out;
}

StreamSource::StreamSource(RecordStore& store, ReceiverLog* log, SourceCallbacks callbacks,
                           bool until_closed)
    : LiveSource(store, std::move(callbacks)),
      log_(log),
      decoder_(store, log),
      until_closed_(until_closed) {
  if (log_ != nullptr) log_->on_change = callbacks_.logging;
  if (callbacks_.frames) decoder_.ObserveFrames(callbacks_.frames);
}

void StreamSource::Run() {
  Backoff backoff;
  for (;;) {
    Report(SourceState::kConnecting, "Connecting to " + Name());
    std::string reason;
    const int fd = Open(reason);
    if (Stopping()) {
      if (fd >= 0) close(fd);
      break;
    }
    if (fd < 0) {
      if (until_closed_) {
        Report(SourceState::kFailed, CannotOpenText() + Name() + ": " + reason);
        return;
      }
      const int wait = backoff.Next();
      Report(SourceState::kRetrying,
             CannotOpenText() + Name() + ": " + reason + "; retrying in " + std::to_string(wait) +
                 " s",
             wait);
      if (WaitForStop(std::chrono::seconds(wait))) break;
      continue;
    }
    backoff.Reset();
    decoder_.Reconnected();
    Report(SourceState::kConnected, "Connected to " + Name());
    bool closed_by_peer = false;
    reason = Pump(fd, closed_by_peer);
    close(fd);
    // Everything received is on disk before the wait.
    if (log_ != nullptr) log_->Close();
    if (reason.empty()) break;
    if (until_closed_ && closed_by_peer) {
      Report(SourceState::kClosed, reason);
      return;
    }
    const int wait = backoff.Next();
    Report(SourceState::kRetrying, reason + "; retrying in " + std::to_string(wait) + " s", wait);
    if (WaitForStop(std::chrono::seconds(wait))) break;
  }
  if (log_ != nullptr) log_->Close();
  Report(SourceState::kStopped, "Disconnected from " + Name());
}

std::string StreamSource::Pump(int fd, bool& closed_by_peer) {
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kReadSize]);
  for (;;) {
    int timeout_ms = -1;  // no traffic, no sync due: sleep until something happens
    if (log_ != nullptr && log_->SyncDue()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *log_->SyncDue() - std::chrono::steady_clock::now());
      timeout_ms = left.count() < 0 ? 0 : static_cast<int>(left.count());
    }
    std::array<pollfd, 2> fds{{{stop_.fd(), POLLIN, 0}, {fd, POLLIN, 0}}};
    const int r = poll(fds.data(), fds.size(), timeout_ms);
    if (r < 0 && errno != EINTR) return "Connection to " + Name() + " lost: " + ErrnoText(errno);
    const auto now = std::chrono::steady_clock::now();
    if (log_ != nullptr) log_->SyncIfDue(now);
    if (fds[0].revents != 0) return {};
    if (r <= 0 || fds[1].revents == 0) continue;
    const ssize_t n = read(fd, buffer.get(), kReadSize);
    if (n > 0) {
      Published(decoder_.Receive(Bytes(buffer.get(), static_cast<std::size_t>(n)), NowMs(), now));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n == 0) {
      closed_by_peer = true;
      return EndedText();
    }
    // A serial adapter unplugged reads EIO (a pseudo-terminal whose other side closed too).
    closed_by_peer = errno == EIO;
    return "Connection to " + Name() + " lost: " + ErrnoText(errno);
  }
}

TcpSource::TcpSource(RecordStore& store, ReceiverLog* log, SourceCallbacks callbacks,
                     HostPort address, bool until_closed)
    : StreamSource(store, log, std::move(callbacks), until_closed), address_(std::move(address)) {}

int TcpSource::Open(std::string& reason) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int e = getaddrinfo(address_.host.c_str(), address_.port.c_str(), &hints, &found);
      e != 0) {
    reason = e == EAI_SYSTEM ? ErrnoText(errno) : gai_strerror(e);
    return -1;
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const int fd =
        socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      reason = ErrnoText(errno);
      continue;
    }
    int err = 0;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      err = errno;
      if (err == EINPROGRESS) {
        std::array<pollfd, 2> fds{{{stop_.fd(), POLLIN, 0}, {fd, POLLOUT, 0}}};
        int r;
        do {
          r = poll(fds.data(), fds.size(), kConnectTimeoutMs);
        } while (r < 0 && errno == EINTR);
        if (fds[0].revents != 0) {
          close(fd);
          return -1;
        }
        socklen_t len = sizeof err;
        if (r == 0) {
          err = ETIMEDOUT;
        } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
          err = errno;
        }
      }
    }
    if (err == 0) {
      // A TNC that vanishes without closing (a cable pulled) is noticed within minutes.
      int on = 1;
      setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#if defined(TCP_KEEPIDLE)
      int idle = 60, interval = 10, count = 6;
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
      return fd;
    }
    reason = ErrnoText(err);
    close(fd);
  }
  return -1;
}

SerialSource::SerialSource(RecordStore& store, ReceiverLog* log, SourceCallbacks callbacks,
                           SerialPort port, bool until_closed)
    : StreamSource(store, log, std::move(callbacks), until_closed), port_(std::move(port)) {}

int SerialSource::Open(std::string& reason) {
  const int fd = open(port_.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = ErrnoText(errno);
    return -1;
  }
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    reason = ErrnoText(errno);
    close(fd);
    return -1;
  }
  // Raw bytes: no line editing, no CR/LF translation, no flow control characters, 8N1; a read
  // returns whatever has arrived.
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = FindSpeed(port_.baud)->code;
  if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
      tcsetattr(fd, TCSANOW, &tio) != 0) {
    reason = ErrnoText(errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace veskar1
