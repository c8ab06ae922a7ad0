// Standard output of the live modes: lines go through a bounded queue to a thread of their own, so
// that reception and the receiver log never wait on a reader that does not read. POSIX only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace veskar1::cli {

class LineWriter {
 public:
  // At most this many bytes wait to be written (about 12,000 record lines); while the writing
  // thread is in a write, as many again may wait behind it.
  static constexpr std::size_t kQueueBytes = std::size_t{1} << 20;

  // Writes to fd. on_error runs once, on the writing thread, with the errno of a write that
  // failed (EPIPE when the reader has gone); the lines queued after that are dropped. Throws
  // std::system_error when the thread cannot start.
  LineWriter(int fd, std::function<void(int)> on_error);
  ~LineWriter();  // Finish(kPatience)
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Queues one record line ('\n' included); a line that does not fit is dropped and counted.
  // Never waits for the writing thread's write. Any thread.
  void AddRecordLine(std::string_view line);
  // Queues closing text (summaries, files written) whatever the bound: it is short and comes
  // after every record line.
  void AddClosing(std::string_view text);
  // Writes what is queued while the writes make progress, giving up once patience has passed
  // without any (at once when a write has waited that long already); then ends the writing
  // thread. Safe to call twice.
  void Finish(std::chrono::milliseconds patience);

  // After Finish: record lines not written, because they did not fit, stdout stalled at the end or
  // a write failed.
  std::int64_t RecordLinesNotWritten() const;
  // After Finish: closing lines not written, because stdout stalled at the end or a write failed.
  std::int64_t ClosingLinesNotWritten() const;
  // The errno of the write that failed, 0 when none did.
  int Error() const { return error_; }

  // Long enough for a writing thread that a busy machine has not run for a while, short enough
  // that a reader that has only just stopped reading holds the end up little (one that stopped
  // earlier costs nothing).
  static constexpr std::chrono::milliseconds kPatience{500};

 private:
  void Run();
  // Writes text; false when given up on (the stop's interrupt) or failed.
  bool WriteAll(std::string_view text);

  const int fd_;
  std::function<void(int)> on_error_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string queued_;
  std::int64_t record_lines_queued_ = 0;  // every record line ever queued
  std::int64_t record_lines_dropped_ = 0;
  std::int64_t closing_lines_queued_ = 0;  // '\n's of every closing text
  bool finishing_ = false;
  std::atomic<bool> abandon_{false};
  std::atomic<bool> done_{false};
  std::atomic<int> error_{0};
  std::atomic<std::int64_t> lines_written_{0};  // '\n's written, record lines first
  bool writing_ = false;  // text taken and being written (false while idle); guarded by mutex_
  // When the writes last moved on (or one began): a write that has waited longer than patience
  // is given up on at once.
  std::atomic<std::chrono::steady_clock::rep> progress_at_{0};
  std::thread thread_;
};

}  // namespace veskar1::cli
