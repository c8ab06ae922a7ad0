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

// The resolver's list, freed however the copying of it ends (out of memory included).
struct FreeAddrinfo {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddrinfoList = std::unique_ptr<addrinfo, FreeAddrinfo>;

Resolution ResolveWith(const HostPort& address, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  Resolution out;
  if (const int e = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &list);
      e != 0) {
    out.error = e == EAI_SYSTEM ? ErrnoText(errno) : gai_strerror(e);
    return out;
  }
  const AddrinfoList found(list);
  for (const addrinfo* a = found.get(); a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress s;
    s.family = a->ai_family;
    s.type = a->ai_socktype;
    s.protocol = a->ai_protocol;
    std::memcpy(&s.address, a->ai_addr, a->ai_addrlen);
    s.length = a->ai_addrlen;
    out.addresses.push_back(s);
  }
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
                           SourceKind kind, std::string name, bool until_closed)
    : LiveSource(store, std::move(callbacks), kind, std::move(name)),
      log_(log),
      decoder_(store, log),
      until_closed_(until_closed) {
  if (log_ != nullptr) log_->on_change = callbacks_.logging;
  if (callbacks_.frames) decoder_.ObserveFrames(callbacks_.frames);
}

void StreamSource::FillLog(SourceStatus& status) const {
  status.reached = reached_;
  if (log_ == nullptr) return;
  status.log = log_->Status();
  status.unlogged = log_->FramesNotLogged();
}

void StreamSource::Run() {
  Backoff backoff;
  for (;;) {
    Report(SourceState::kConnecting);
    OpenFailure failure;
    UniqueFd fd = Open(failure);
    if (Stopping()) break;
    if (!fd.Valid()) {
      SourceStatus why;
      why.cause = SourceCause::kCannotOpen;
      why.error = failure.error;
      why.detail = std::move(failure.detail);
      if (until_closed_) {
        why.state = SourceState::kFailed;
        Report(std::move(why));
        return;
      }
      if (RetryCountdown(std::move(why), backoff.Next())) break;
      continue;
    }
    backoff.Reset();
    decoder_.Reconnected();
    reached_ = true;
    Report(SourceState::kConnected);
    bool closed_by_peer = false;
    SourceStatus why = Pump(fd.Get(), closed_by_peer);
    fd.Reset();
    // Everything received is on disk before the wait.
    if (log_ != nullptr) log_->Close();
    if (why.cause == SourceCause::kNone) break;
    if (until_closed_ && closed_by_peer) {
      why.state = SourceState::kClosed;
      Report(std::move(why));
      return;
    }
    if (RetryCountdown(std::move(why), backoff.Next())) break;
  }
  if (log_ != nullptr) log_->Close();
  Report(SourceState::kStopped);
}

SourceStatus StreamSource::Pump(int fd, bool& closed_by_peer) {
  SourceStatus why;
  const auto lost = [&why](int err) {
    why.cause = SourceCause::kConnectionLost;
    why.error = err;
    return why;
  };
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kReadSize]);
  for (;;) {
    int timeout_ms = -1;  // no traffic, no sync due: sleep until something happens
    if (log_ != nullptr && log_->SyncDue()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *log_->SyncDue() - std::chrono::steady_clock::now());
      timeout_ms = left.count() < 0 ? 0 : static_cast<int>(left.count());
    }
    const WaitResult wait = Wait(fd, POLLIN, timeout_ms);
    const auto now = std::chrono::steady_clock::now();
    if (log_ != nullptr) log_->SyncIfDue(now);
    if (wait.end == WaitEnd::kStopped) return why;
    if (wait.end == WaitEnd::kFailed) return lost(wait.error);
    if (wait.end == WaitEnd::kTimeout) continue;
    const ssize_t n = read(fd, buffer.get(), kReadSize);
    if (n > 0) {
      Published(decoder_.Receive(Bytes(buffer.get(), static_cast<std::size_t>(n)), NowMs(), now));
      SetStats(decoder_.Stats());
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n == 0) {
      closed_by_peer = true;
      why.cause = SourceCause::kPeerClosed;
      return why;
    }
    if (errno == ECONNRESET) {
      // Data that came before the reset has been read already: the kernel hands it out first.
      closed_by_peer = true;
      why.cause = SourceCause::kPeerReset;
      return why;
    }
    // A serial adapter unplugged reads EIO (a pseudo-terminal whose other side closed too).
    closed_by_peer = errno == EIO;
    return lost(errno);
  }
}

TcpSource::TcpSource(RecordStore& store, ReceiverLog* log, SourceCallbacks callbacks,
                     HostPort address, bool until_closed)
    : StreamSource(store, log, std::move(callbacks), SourceKind::kTcp, address.Text(),
                   until_closed),
      address_(std::move(address)) {}

struct TcpSource::Lookup {
  std::mutex mutex;
  bool done = false;
  Resolution result;
  Waker finished;
};

std::optional<std::vector<SocketAddress>> TcpSource::Resolve(OpenFailure& failure) {
  // A numeric address needs no resolver and never blocks.
  Resolution numeric = ResolveWith(address_, AI_NUMERICHOST | AI_NUMERICSERV);
  if (!numeric.addresses.empty()) return std::move(numeric.addresses);
  if (!pending_) {
    std::shared_ptr<Lookup> lookup;
    try {
      lookup = std::make_shared<Lookup>();  // its Waker throws when no descriptor is left
      // Detached: getaddrinfo cannot be interrupted, so a stop leaves the lookup to finish on
      // its own; it owns what it writes to through the shared pointer, and outlives the source
      // and its session if it must.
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
      failure.detail = e.what();
      return std::nullopt;
    }
    pending_ = std::move(lookup);
  }
  if (Wait(pending_->finished.fd(), POLLIN, kResolveTimeoutMs).end == WaitEnd::kStopped) {
    return std::nullopt;
  }
  Resolution result;
  {
    std::lock_guard lock(pending_->mutex);
    if (!pending_->done) {
      failure.detail = "no answer from the name resolver";
      return std::nullopt;
    }
    result = std::move(pending_->result);
  }
  pending_.reset();
  if (result.addresses.empty()) {
    failure.detail = result.error;
    return std::nullopt;
  }
  return std::move(result.addresses);
}

UniqueFd TcpSource::Open(OpenFailure& failure) {
  const auto addresses = Resolve(failure);
  if (!addresses) return {};
  return ConnectTo(*addresses, failure);
}

UniqueFd TcpSource::ConnectTo(const std::vector<SocketAddress>& addresses, OpenFailure& failure) {
  for (const SocketAddress& a : addresses) {
    UniqueFd fd(socket(a.family, a.type | SOCK_NONBLOCK | SOCK_CLOEXEC, a.protocol));
    if (!fd.Valid()) {
      failure = {errno, {}};
      continue;
    }
    int err = 0;
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&a.address), a.length) != 0) {
      err = errno;
      if (err == EINPROGRESS) {
        // The connection is made in the background; the stop ends the wait at once.
        const WaitResult wait = Wait(fd.Get(), POLLOUT, kConnectTimeoutMs);
        socklen_t len = sizeof err;
        if (wait.end == WaitEnd::kStopped) {
          return {};
        } else if (wait.end == WaitEnd::kTimeout) {
          err = ETIMEDOUT;
        } else if (wait.end == WaitEnd::kFailed) {
          err = wait.error;
        } else if (getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
          err = errno;
        }
      }
    }
    if (err == 0) {
      // A TNC that vanishes without closing (a cable pulled) is noticed within minutes.
      int on = 1;
      setsockopt(fd.Get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#if defined(TCP_KEEPIDLE)
      int idle = 60, interval = 10, count = 6;
      setsockopt(fd.Get(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
      setsockopt(fd.Get(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
      setsockopt(fd.Get(), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
      return fd;
    }
    failure = {err, {}};
  }
  return {};
}

SerialSource::SerialSource(RecordStore& store, ReceiverLog* log, SourceCallbacks callbacks,
                           SerialPort port, bool until_closed)
    : StreamSource(store, log, std::move(callbacks), SourceKind::kSerial, port.device,
                   until_closed),
      port_(std::move(port)) {}

UniqueFd SerialSource::Open(OpenFailure& failure) {
  UniqueFd fd(open(port_.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) {
    failure.error = errno;
    return {};
  }
  termios tio{};
  if (tcgetattr(fd.Get(), &tio) != 0) {
    failure.error = errno;
    return {};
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
      tcsetattr(fd.Get(), TCSANOW, &tio) != 0) {
    failure.error = errno;
    return {};
  }
  return fd;
}

}  // namespace veskar1
