// The live modes' standard output on a thread of its own.
#include "cli/line_writer.h"

#if !defined(_WIN32)

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace veskar1::cli {

namespace {

// Sent to the writing thread to end a write that a reader never lets finish. Its default action
// is to do nothing, so one sent from outside is as harmless as before.
constexpr int kInterruptSignal = SIGURG;
// One write takes at most this much, so that progress is seen often.
constexpr std::size_t kWriteSize = 64 * 1024;
constexpr auto kFinishPoll = std::chrono::milliseconds(2);

extern "C" void InterruptWrite(int) {}

void CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = InterruptWrite;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the write returns EINTR
  sigaction(kInterruptSignal, &action, nullptr);
}

bool Writable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLOUT) != 0;
}

std::int64_t Lines(std::string_view text) { return std::ranges::count(text, '\n'); }

std::chrono::steady_clock::rep Now() {
  return std::chrono::steady_clock::now().time_since_epoch().count();
}

}  // namespace

LineWriter::LineWriter(int fd, std::function<void(int)> on_error)
    : fd_(fd), on_error_(std::move(on_error)) {
  CatchInterrupt();
  thread_ = std::thread([this] { Run(); });
}

LineWriter::~LineWriter() { Finish(kPatience); }

void LineWriter::AddRecordLine(std::string_view line) {
  std::lock_guard lock(mutex_);
  ++record_lines_queued_;
  if (finishing_ || error_ != 0 || queued_.size() + line.size() > kQueueBytes) {
    ++record_lines_dropped_;
    return;
  }
  const bool was_empty = queued_.empty();
  queued_.append(line);
  if (was_empty) wake_.notify_one();
}

void LineWriter::AddClosing(std::string_view text) {
  std::lock_guard lock(mutex_);
  closing_lines_queued_ += Lines(text);
  if (error_ != 0 || done_) return;
  queued_.append(text);
  wake_.notify_one();
}

void LineWriter::Run() {
  // Only the stop's interrupt reaches this thread: a stop signal handled here would cut a write
  // short, which would look like progress and cost the stop its patience.
  sigset_t others;
  sigfillset(&others);
  sigdelset(&others, kInterruptSignal);
  pthread_sigmask(SIG_BLOCK, &others, nullptr);
  std::string writing;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // Idle from here until the next text is taken: a Finish meanwhile counts its patience from
      // its own start, not from the last write, however long ago that was.
      writing_ = false;
      wake_.wait(lock, [&] { return !queued_.empty() || finishing_; });
      if (queued_.empty() || abandon_ || error_ != 0) break;
      std::swap(writing, queued_);
      queued_.clear();
      writing_ = true;
      progress_at_ = Now();
    }
    const bool written = WriteAll(writing);
    writing.clear();
    if (!written) break;
  }
  done_ = true;
}

bool LineWriter::WriteAll(std::string_view text) {
  while (!text.empty()) {
    // The interrupt may end a write that had taken part of its bytes long before: that is no
    // progress, and the stop is not waited out again.
    if (abandon_) return false;
    const ssize_t n = ::write(fd_, text.data(), std::min(text.size(), kWriteSize));
    if (n > 0) {
      const auto count = static_cast<std::size_t>(n);
      lines_written_ += Lines(text.substr(0, count));
      progress_at_ = Now();
      text.remove_prefix(count);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    error_ = n < 0 ? errno : EIO;
    if (on_error_) on_error_(error_);
    return false;
  }
  return true;
}

void LineWriter::Finish(std::chrono::milliseconds patience) {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
    // Patience counts from the last progress, so that a reader that stopped reading long ago
    // costs no wait at all; from now when idle with room to write.
    if (!writing_ && Writable(fd_)) progress_at_ = Now();
  }
  wake_.notify_one();
  const auto patience_ticks =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(patience).count();
  while (!done_) {
    if (Now() - progress_at_ >= patience_ticks) {
      abandon_ = true;
      // Repeated: a signal that comes just before the write begins would leave it waiting.
      pthread_kill(thread_.native_handle(), kInterruptSignal);
    }
    std::this_thread::sleep_for(kFinishPoll);
  }
  thread_.join();
}

std::int64_t LineWriter::ClosingLinesNotWritten() const {
  const std::int64_t record_lines = record_lines_queued_ - record_lines_dropped_;
  return std::max<std::int64_t>(0, record_lines + closing_lines_queued_ - lines_written_.load());
}

std::int64_t LineWriter::RecordLinesNotWritten() const {
  // Record lines come before every closing line, so the first lines written are record lines.
  const std::int64_t queued = record_lines_queued_ - record_lines_dropped_;
  return record_lines_dropped_ + queued - std::min(queued, lines_written_.load());
}

}  // namespace veskar1::cli

#endif
