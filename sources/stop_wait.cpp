// The stop pipe and the one wait of the live sources.
#include "sources/stop_wait.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace veskar1 {

Waker::Waker() {
  // Non-blocking, so that Notify() in a signal handler never waits on a full pipe.
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot make the stop pipe");
  }
  read_.Reset(fds[0]);
  write_.Reset(fds[1]);
}

void Waker::Notify() {
  const char byte = 1;
  // A full pipe already wakes the reader; nothing is lost when this write fails.
  (void)!write(write_.Get(), &byte, 1);
}

bool Waker::Notified() const {
  pollfd p{read_.Get(), POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

WaitResult WaitWithStop(const Waker& stop, int fd, short events, int timeout_ms,
                        const PollFunction& poll_function) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  std::array<pollfd, 2> fds{{{stop.fd(), POLLIN, 0}, {fd, events, 0}}};
  const nfds_t count = fd >= 0 ? 2 : 1;
  int wait_ms = timeout_ms;
  for (;;) {
    fds[0].revents = fds[1].revents = 0;
    const int r = poll_function ? poll_function(fds.data(), count, wait_ms)
                                : poll(fds.data(), count, wait_ms);
    if (r < 0) {
      const int err = errno;
      if (err != EINTR) return {WaitEnd::kFailed, 0, err};
      if (timeout_ms >= 0) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        wait_ms = left < 0 ? 0 : static_cast<int>(left);
      }
      continue;
    }
    if (fds[0].revents != 0) return {WaitEnd::kStopped, 0, 0};
    if (r == 0) return {WaitEnd::kTimeout, 0, 0};
    // A descriptor closed under the wait would be reported as ready for ever: a loop round the
    // wait would spin.
    if ((fds[1].revents & POLLNVAL) != 0) return {WaitEnd::kFailed, 0, EBADF};
    return {WaitEnd::kReady, fds[1].revents, 0};
  }
}

}  // namespace veskar1
