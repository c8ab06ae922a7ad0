// The live sources' shared parts: decoding received bytes, the stop pipe and the thread.
#include "sources/live_source.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "decoder/timestamp_frame.h"

namespace veskar1 {

std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

std::pair<std::int64_t, std::int64_t> LiveDecoder::Receive(Bytes data, std::uint64_t arrival_ms,
                                                           SteadyTime now) {
  const std::int64_t before = store_.RecordCount();
  deframer_.Feed(data, [&](Bytes frame) {
    if (log_ != nullptr) log_->Write(frame, arrival_ms, now);
    const std::vector<std::uint8_t> stamp = ArrivalTimestampContent(arrival_ms);
    reader_.OnFrame(Bytes(stamp));
    reader_.OnFrame(frame);
  });
  store_.Publish();
  return {before + 1, store_.RecordCount()};
}

Waker::Waker() {
  int fds[2];
  if (pipe(fds) == 0) {
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    for (int fd : fds) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
}

Waker::~Waker() {
  if (read_fd_ >= 0) close(read_fd_);
  if (write_fd_ >= 0) close(write_fd_);
}

void Waker::Notify() {
  const char byte = 1;
  // A full pipe already wakes the reader; nothing is lost when this write fails.
  (void)!write(write_fd_, &byte, 1);
}

bool Waker::Notified() const {
  pollfd p{read_fd_, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

LiveSource::LiveSource(RecordStore& store, SourceCallbacks callbacks)
    : store_(store), callbacks_(std::move(callbacks)) {}

LiveSource::~LiveSource() { Stop(); }

void LiveSource::Start() {
  try {
    thread_ = std::thread([this] { RunReportingOutOfMemory(); });
  } catch (const std::system_error&) {
    ReportOutOfMemory();
  }
}

void LiveSource::RunReportingOutOfMemory() noexcept {
  // The records appended before stay whole: the store reserves before it writes a record.
  try {
    Run();
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory();
  } catch (const std::system_error&) {
    ReportOutOfMemory();
  }
}

void LiveSource::ReportOutOfMemory() noexcept {
  try {
    SourceStatus status;
    status.state = SourceState::kFailed;
    status.text = "out of memory";  // short enough to need no allocation
    status.error = ENOMEM;
    if (callbacks_.status) callbacks_.status(status);
  } catch (...) {
    // Nothing more can be told without memory.
  }
}

void LiveSource::Stop() {
  stop_.Notify();
  if (thread_.joinable()) thread_.join();
}

bool LiveSource::WaitForStop(std::chrono::milliseconds timeout) {
  pollfd p{stop_.fd(), POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, static_cast<int>(timeout.count()));
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

void LiveSource::Report(SourceState state, std::string text, int retry_seconds) {
  if (callbacks_.status) callbacks_.status({state, std::move(text), retry_seconds});
}

bool LiveSource::RetryCountdown(const std::string& reason, int seconds) {
  for (int left = seconds; left > 0; --left) {
    Report(SourceState::kRetrying, reason + "; retrying in " + std::to_string(left) + " s", left);
    if (WaitForStop(std::chrono::seconds(1))) return true;
  }
  return false;
}

void LiveSource::Published(std::pair<std::int64_t, std::int64_t> range) {
  if (range.first <= range.second && callbacks_.records) {
    callbacks_.records(range.first, range.second);
  }
}

}  // namespace veskar1
