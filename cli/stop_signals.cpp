// The batch tool's stop signals.
#include "cli/stop_signals.h"

#include <csignal>

#include "export/atomic_file.h"

#if !defined(_WIN32)
#include <signal.h>

#include "sources/stop_wait.h"
#endif

namespace veskar1::cli {

namespace {

constexpr int kStopSignals[] = {
    SIGINT, SIGTERM,
#if defined(SIGHUP)
    SIGHUP,
#endif
};

// The export being written leaves no temporary file, then the process ends by the signal as it
// would have without the handler.
extern "C" void RemoveTemporariesAndEnd(int signal_number) {
  RemovePendingTemporaryFiles();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

#if !defined(_WIN32)
std::atomic<bool> requested{false};
std::atomic<Waker*> waker{nullptr};

extern "C" void OnStopSignal(int) {
  requested.store(true);
  if (Waker* w = waker.load()) w->Notify();
}
#endif

}  // namespace

void EndOnStopSignals() {
  for (int s : kStopSignals) std::signal(s, RemoveTemporariesAndEnd);
}

#if !defined(_WIN32)

CaughtStopSignals::CaughtStopSignals(Waker* wake) {
  waker.store(wake);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) sigaction(s, &action, nullptr);
}

void CaughtStopSignals::Release() {
  if (!caught_) return;
  caught_ = false;
  EndOnStopSignals();
  waker.store(nullptr);
}

const std::atomic<bool>& CaughtStopSignals::Requested() { return requested; }

#endif

}  // namespace veskar1::cli
