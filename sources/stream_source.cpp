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
#include <cstring>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace veskar1 {

namespace {

// One read takes at most this much; a frame of any length still arrives whole in pieces.
constexpr std::size_t kReadSize = 64 * 1024;
// A TNC that accepts no connection within this time counts as not there.
constexpr int kConnectTimeoutMs = 10'000;
// A host name the resolver has not answered for within this time counts as not found; the lookup
// goes on, and the next attempt waits for it rather than starting another.
constexpr int kResolveTimeoutMs = 10'000;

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

Resolution ResolveWith(const HostPort& address, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  Resolution out;
  if (const int e = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
      e != 0) {
    out.error = e == EAI_SYSTEM ? ErrnoText(errno) : gai_strerror(e);
    return out;
  }
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress s;
    s.family = a->ai_family;
    s.type = a->ai_socktype;
    s.protocol = a->ai_protocol;
    std::memcpy(&s.address, a->ai_addr, a->ai_addrlen);
    s.length = a->ai_addrlen;
    out.addresses.push_back(s);
  }
  freeaddrinfo(found);
  if (out.addresses.empty()) out.error = "no address";
  return out;
}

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

Resolution SystemResolve(const HostPort& address) { return ResolveWith(address, 0); }

std::optional<SerialPort> ParseSerialPort(std::string_view text, std::string& error) {
  SerialPort out;
  out.device = text;
  // udev's stable names hold colons ("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"):
  // the text after the last colon is a speed only when it is all digits and the whole text names
  // no existing file.
  const auto colon = text.rfind(':');
  const std::string_view speed =
      colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  const bool digits = !speed.empty() && speed.find_first_not_of("0123456789") == speed.npos;
  std::error_code ec;
  if (digits && !std::filesystem::exists(std::filesystem::path(text), ec)) {
    int baud = 0;
    const auto r = std::from_chars(speed.data(), speed.data() + speed.size(), baud);
    if (r.ec != std::errc() || FindSpeed(baud) == nullptr) {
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
      if (RetryCountdown(CannotOpenText() + Name() + ": " + reason, backoff.Next())) break;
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
    if (RetryCountdown(reason, backoff.Next())) break;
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
    if (errno == ECONNRESET) {
      // Data that came before the reset has been read already: the kernel hands it out first.
      closed_by_peer = true;
      return Name() + " reset the connection";
    }
    // A serial adapter unplugged reads EIO (a pseudo-terminal whose other side closed too).
    closed_by_peer = errno == EIO;
    return "Connection to " + Name() + " lost: " + ErrnoText(errno);
  }
}

TcpSource::TcpSource(RecordStore& store, ReceiverLog* log, SourceCallbacks callbacks,
                     HostPort address, bool until_closed)
    : StreamSource(store, log, std::move(callbacks), until_closed), address_(std::move(address)) {}

struct TcpSource::Lookup {
  std::mutex mutex;
  bool done = false;
  Resolution result;
  Waker finished;
};

std::optional<std::vector<SocketAddress>> TcpSource::Resolve(std::string& reason) {
  // A numeric address needs no resolver and never blocks.
  Resolution numeric = ResolveWith(address_, AI_NUMERICHOST | AI_NUMERICSERV);
  if (!numeric.addresses.empty()) return std::move(numeric.addresses);
  if (!pending_) {
    auto lookup = std::make_shared<Lookup>();
    try {
      // Detached: getaddrinfo cannot be interrupted, so a stop leaves the lookup to finish on
      // its own; it owns what it writes to through the shared pointer.
      std::thread([lookup, resolve = resolve_, address = address_] {
        Resolution result;
        try {
          result = resolve(address);
        } catch (const std::exception& e) {  // out of memory: nothing may leave a thread
          result.addresses.clear();
          result.error = e.what();
        }
        {
          std::lock_guard lock(lookup->mutex);
          lookup->result = std::move(result);
          lookup->done = true;
        }
        lookup->finished.Notify();
      }).detach();
    } catch (const std::system_error& e) {
      reason = e.what();
      return std::nullopt;
    }
    pending_ = std::move(lookup);
  }
  std::array<pollfd, 2> fds{{{stop_.fd(), POLLIN, 0}, {pending_->finished.fd(), POLLIN, 0}}};
  int r;
  do {
    r = poll(fds.data(), fds.size(), kResolveTimeoutMs);
  } while (r < 0 && errno == EINTR);
  if (fds[0].revents != 0) return std::nullopt;
  Resolution result;
  {
    std::lock_guard lock(pending_->mutex);
    if (!pending_->done) {
      reason = "no answer from the name resolver";
      return std::nullopt;
    }
    result = std::move(pending_->result);
  }
  pending_.reset();
  if (result.addresses.empty()) {
    reason = result.error;
    return std::nullopt;
  }
  return std::move(result.addresses);
}

int TcpSource::Open(std::string& reason) {
  const auto addresses = Resolve(reason);
  if (!addresses) return -1;
  return ConnectTo(*addresses, reason);
}

int TcpSource::ConnectTo(const std::vector<SocketAddress>& addresses, std::string& reason) {
  for (const SocketAddress& a : addresses) {
    const int fd = socket(a.family, a.type | SOCK_NONBLOCK | SOCK_CLOEXEC, a.protocol);
    if (fd < 0) {
      reason = ErrnoText(errno);
      continue;
    }
    int err = 0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0) {
      err = errno;
      if (err == EINPROGRESS) {
        // The connection is made in the background; the stop ends the wait at once.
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
