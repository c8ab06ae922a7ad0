// Waiting in poll() for a descriptor, a timeout or a stop from another thread, with a signal's
// interruption handled in this one place. A source without traffic sleeps here and uses no
// processor time; a stop ends every wait at once.
#pragma once

#include <poll.h>

#include <functional>

#include "sources/unique_fd.h"

namespace veskar1 {

// A pipe whose read end becomes readable when Notify() is called: the way to end a wait in
// poll() from another thread or a signal handler (write() is async-signal-safe).
class Waker {
 public:
  // Throws std::system_error when the pipe cannot be made (no descriptors left): a stop that
  // could never be seen must not go unnoticed.
  Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  void Notify();
  int fd() const { return read_.Get(); }
  bool Notified() const;

 private:
  UniqueFd read_;
  UniqueFd write_;
};

// poll() itself, or a stand-in that fails on purpose.
using PollFunction = std::function<int(pollfd* fds, nfds_t count, int timeout_ms)>;

enum class WaitEnd {
  kReady,    // the descriptor has one of the events asked for, or an error or hang-up to read
  kTimeout,  // the time passed first
  kStopped,  // the stop was notified
  kFailed,   // poll() failed or the descriptor is not open: error says why
};

struct WaitResult {
  WaitEnd end = WaitEnd::kTimeout;
  short revents = 0;  // the descriptor's, with kReady
  int error = 0;      // errno, with kFailed
};

// Waits until fd (-1 for none) has one of events, stop is notified, or timeout_ms pass (-1: no
// timeout). The stop wins over a ready descriptor. A signal's EINTR waits again for the time
// left. poll_function empty: the system's poll().
WaitResult WaitWithStop(const Waker& stop, int fd, short events, int timeout_ms,
                        const PollFunction& poll_function = {});

}  // namespace veskar1
