// Live sources: a TNC over TCP or a serial port, or a log another program is writing. Each runs on
// a thread of its own, feeds the same path as files (deframer, log reader, store), appends to a
// RecordStore and publishes, and reports its state through callbacks that run on its thread.
// POSIX only; the waits block in poll() so that a source without traffic uses no processor time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "decoder/kiss_deframer.h"
#include "decoder/log_reader.h"
#include "decoder/record_store.h"
#include "sources/receiver_log.h"

namespace veskar1 {

enum class SourceState {
  kConnecting,  // opening the connection, the device or the file
  kConnected,   // receiving
  kRetrying,    // not there or lost; retry_seconds until the next attempt
  kNotice,      // receiving still; something worth telling (a followed file was replaced)
  kClosed,      // the other end closed and no reconnect was asked for: the source has ended
  kFailed,      // cannot start or cannot go on (a followed path that is no regular file): ended
  kStopped,     // Stop() was called: ended
};

// Whether the source's thread has finished in this state.
inline bool Ended(SourceState s) {
  return s == SourceState::kClosed || s == SourceState::kFailed || s == SourceState::kStopped;
}

struct SourceStatus {
  SourceState state = SourceState::kConnecting;
  std::string text;       // "Connected to localhost:8001", "Connection lost, retrying in 5 s", ...
  int retry_seconds = 0;  // kRetrying: seconds left until the next attempt, told once a second
  int error = 0;          // with kFailed: ENOMEM when the source ran out of memory
};

struct SourceCallbacks {
  std::function<void(const SourceStatus&)> status;
  // Records first..last have been published (appended to the store and readable).
  std::function<void(std::int64_t first, std::int64_t last)> records;
  // The receiver log's changes: "logging to <file>" or "not logging: <reason>".
  std::function<void(const std::string&)> logging;
  // Every frame received (KISS content, command byte first) that is not a timestamp frame, with
  // the timestamp text in force: the arrival time for a TNC, the log's own for a followed file.
  // For work on the frames themselves, such as sharing them.
  std::function<void(Bytes frame, std::string_view timestamp)> frames;
};

// Backoff between attempts to reach a TNC: 1 s, doubled after each failure, at most 5 s. A TNC
// such as Dire Wolf keeps no frames for an absent client, so a long wait after it comes back
// would lose part of a pass; a connection attempt to a TNC on the same machine or network costs
// next to nothing.
class Backoff {
 public:
  static constexpr int kFirstSeconds = 1;
  static constexpr int kMaxSeconds = 5;
  int Next() {
    const int s = seconds_;
    seconds_ = seconds_ * 2 > kMaxSeconds ? kMaxSeconds : seconds_ * 2;
    return s;
  }
  void Reset() { seconds_ = kFirstSeconds; }

 private:
  int seconds_ = kFirstSeconds;
};

// The received bytes' path into the store: deframing, the receiver log, the log reader.
// Every frame gets the timestamp frame of its arrival, as the receiver log holds it, so that the
// records decoded live and those read back from the log are the same.
class LiveDecoder {
 public:
  LiveDecoder(RecordStore& store, ReceiverLog* log) : store_(store), log_(log), reader_(store) {}

  // Bytes as they came; returns the records published by them (first..last, empty when none).
  std::pair<std::int64_t, std::int64_t> Receive(Bytes data, std::uint64_t arrival_ms,
                                                SteadyTime now);
  // A new connection: a frame cut off by the old one is dropped, the records stay.
  void Reconnected() { deframer_ = KissDeframer(); }
  // Told of each frame after the log reader, as SourceCallbacks::frames.
  void ObserveFrames(LogReader::FrameObserver observer) {
    reader_.ObserveFrames(std::move(observer));
  }
  const LoadStats& Stats() const { return reader_.Stats(); }

 private:
  RecordStore& store_;
  ReceiverLog* log_;
  LogReader reader_;
  KissDeframer deframer_;
};

// Milliseconds since 1970 now.
std::uint64_t NowMs();

// A pipe whose read end becomes readable when Notify() is called: the way to end a wait in
// poll() from another thread or a signal handler (write() is async-signal-safe).
class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  void Notify();
  int fd() const { return read_fd_; }
  bool Notified() const;

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
};

// A source's thread and its stop; subclasses implement Run().
class LiveSource {
 public:
  LiveSource(RecordStore& store, SourceCallbacks callbacks);
  virtual ~LiveSource();
  LiveSource(const LiveSource&) = delete;
  LiveSource& operator=(const LiveSource&) = delete;

  void Start();
  // Ends the source (the thread reports kStopped) and waits for its thread. Safe to call twice.
  void Stop();

 protected:
  virtual void Run() = 0;
  // Waits until the stop or the timeout; true when stopping.
  bool WaitForStop(std::chrono::milliseconds timeout);
  bool Stopping() const { return stop_.Notified(); }
  void Report(SourceState state, std::string text, int retry_seconds = 0);
  // Waits seconds before a retry, telling "<reason>; retrying in N s" each second as N counts
  // down; true when stopping.
  bool RetryCountdown(const std::string& reason, int seconds);
  void Published(std::pair<std::int64_t, std::int64_t> range);

  RecordStore& store_;
  SourceCallbacks callbacks_;
  Waker stop_;

 private:
  // Run() with out of memory (or a thread that cannot start) reported as kFailed with ENOMEM,
  // never std::terminate.
  void RunReportingOutOfMemory() noexcept;
  void ReportOutOfMemory() noexcept;

  std::thread thread_;
};

}  // namespace veskar1
