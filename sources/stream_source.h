// KISS from a TNC over a byte stream: a TCP connection (Dire Wolf, soundmodem, gr-satellites) or a
// serial port (hardware TNCs). Reconnects with backoff when the TNC is not there or goes away,
// keeping every record received. The serial port is set up with POSIX termios rather than Qt
// Serial Port, so that the batch tool needs no Qt.
#pragma once

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/live_source.h"
#include "sources/unique_fd.h"

namespace veskar1 {

struct HostPort {
  std::string host;
  std::string port;
  std::string Text() const;  // "host:port", an IPv6 host in brackets
};
// "HOST:PORT" or "[IPv6]:PORT"; on failure says why.
std::optional<HostPort> ParseHostPort(std::string_view text, std::string& error);

// One address a host name stands for, as socket() and connect() take it.
struct SocketAddress {
  int family = 0;
  int type = 0;
  int protocol = 0;
  sockaddr_storage address{};
  socklen_t length = 0;
};
struct Resolution {
  std::vector<SocketAddress> addresses;
  std::string error;  // why there are none
};
// Looks a host name up; may block for as long as the system's resolver takes.
using ResolveFunction = std::function<Resolution(const HostPort&)>;
// The system's resolver (getaddrinfo).
Resolution SystemResolve(const HostPort& address);

struct SerialPort {
  std::string device;
  int baud = 9600;  // the common default of hardware TNCs
};
// "DEVICE" or "DEVICE:BAUD" with a speed termios offers; on failure says why.
std::optional<SerialPort> ParseSerialPort(std::string_view text, std::string& error);

// Why a stream could not be opened: an errno, or the resolver's own words.
struct OpenFailure {
  int error = 0;
  std::string detail;
};

class StreamSource : public LiveSource {
 public:
  // log may be null (no receiver log). until_closed: the TNC closing the connection, or not
  // being there at the start, ends the source instead of a retry.
  StreamSource(RecordStore& store, ReceiverLog* log, SourceCallbacks callbacks, SourceKind kind,
               std::string name, bool until_closed);

 protected:
  // A non-blocking descriptor of the stream, or none with the reason (none and no reason: the
  // stop came first).
  virtual UniqueFd Open(OpenFailure& failure) = 0;
  void Run() override;
  void FillLog(SourceStatus& status) const override;

 private:
  // Reads until the end of the stream, an error or the stop; returns why it ended (kNone: stop).
  // A reset counts as a close: a TNC that ends its sending with RST has sent everything.
  SourceStatus Pump(int fd, bool& closed_by_peer);

  ReceiverLog* log_;
  LiveDecoder decoder_;
  bool until_closed_;
  bool reached_ = false;  // connected once in this session
};

class TcpSource : public StreamSource {
 public:
  TcpSource(RecordStore& store, ReceiverLog* log, SourceCallbacks callbacks, HostPort address,
            bool until_closed = false);
  // The resolver to use in place of the system's (before Start): a stand-in that stalls shows
  // that a stop does not wait for a lookup.
  void SetResolver(ResolveFunction resolve) { resolve_ = std::move(resolve); }

  struct Lookup;  // a lookup running on its own thread

 protected:
  UniqueFd Open(OpenFailure& failure) override;

 private:
  // The addresses of the host, looked up off this thread so that a stop never waits for the
  // resolver; nothing when stopped or when the lookup failed (failure says why).
  std::optional<std::vector<SocketAddress>> Resolve(OpenFailure& failure);
  // A connected non-blocking socket to one of addresses, or none.
  UniqueFd ConnectTo(const std::vector<SocketAddress>& addresses, OpenFailure& failure);

  HostPort address_;
  ResolveFunction resolve_ = SystemResolve;
  // A lookup that outlived its wait: the next attempt waits for it instead of starting another.
  std::shared_ptr<Lookup> pending_;
};

class SerialSource : public StreamSource {
 public:
  SerialSource(RecordStore& store, ReceiverLog* log, SourceCallbacks callbacks, SerialPort port,
               bool until_closed = false);

 protected:
  UniqueFd Open(OpenFailure& failure) override;

 private:
  SerialPort port_;
};

}  // namespace veskar1
