// Live sources: a TNC over TCP or a serial port, or a log another program is writing. Each runs on
// a thread a LiveSession owns, feeds the same path as files (deframer, log reader, store), appends
// to a RecordStore and publishes, and reports its state as data through callbacks that run on its
// thread. POSIX only; the waits block in poll() so that a source without traffic uses no
// processor time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "decoder/kiss_deframer.h"
#include "decoder/log_reader.h"
#include "decoder/record_store.h"
#include "sources/receiver_log.h"
#include "sources/source_status.h"
#include "sources/stop_wait.h"

namespace veskar1 {

struct SourceCallbacks {
  std::function<void(const SourceStatus&)> status;
  // Records first..last have been published (appended to the store and readable).
  std::function<void(std::int64_t first, std::int64_t last)> records;
  // The receiver log's changes: writing to a file, or not and why.
  std::function<void(const LogStatus&)> logging;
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

// What a source does on its thread; a LiveSession owns that thread, so a source never has to
// stop itself in its destructor (by then the thread has been joined).
class LiveSource {
 public:
  LiveSource(RecordStore& store, SourceCallbacks callbacks, SourceKind kind, std::string name);
  virtual ~LiveSource() = default;
  LiveSource(const LiveSource&) = delete;
  LiveSource& operator=(const LiveSource&) = delete;

  SourceKind Kind() const { return kind_; }
  // "localhost:8001", "/dev/ttyUSB0" or the followed file.
  const std::string& Name() const { return name_; }
  // The counts since the source started (a followed file: since it was last read from its start);
  // safe from any thread.
  LoadStats Stats() const;
  // The poll to use in place of the system's (before the thread starts): a stand-in that fails
  // shows how a source ends on a wait it cannot make.
  void SetPoll(PollFunction poll) { poll_ = std::move(poll); }

  // Ends the waits of the source's thread, which then reports kStopped and returns. Any thread.
  void RequestStop() { stop_.Notify(); }
  // Runs the source on the calling thread until it ends: out of memory is reported as kFailed
  // with ENOMEM, never std::terminate.
  void RunUntilEnd() noexcept;
  void ReportOutOfMemory() noexcept;

 protected:
  virtual void Run() = 0;
  // Waits for fd (-1: none), the stop or the timeout (-1: none), with the poll set by SetPoll.
  WaitResult Wait(int fd, short events, int timeout_ms) const;
  // Waits until the stop or the timeout; true when stopping.
  bool WaitForStop(std::chrono::milliseconds timeout) const;
  bool Stopping() const { return stop_.Notified(); }
  // Tells the state with the source's name, kind and counts filled in.
  void Report(SourceStatus status);
  void Report(SourceState state, SourceCause cause = SourceCause::kNone, int error = 0);
  // Waits seconds before a retry, telling why and the seconds left once a second as they count
  // down; true when stopping.
  bool RetryCountdown(SourceStatus why, int seconds);
  void Published(std::pair<std::int64_t, std::int64_t> range);
  // The counts as they are now, for Stats() on other threads and for the next status.
  void SetStats(const LoadStats& stats);
  // The receiver log's state and its frames not logged, told with every status from now on.
  virtual void FillLog(SourceStatus&) const {}

  RecordStore& store_;
  SourceCallbacks callbacks_;

 private:
  SourceKind kind_;
  std::string name_;
  Waker stop_;
  PollFunction poll_;
  mutable std::mutex stats_mutex_;
  LoadStats stats_;
};

// A source and the thread it runs on, with the receiver log it writes (if any): a stop ends the
// thread, then the log is closed, then the source goes, in that order whatever ends the session.
class LiveSession {
 public:
  // log is the one source writes to, or null.
  LiveSession(std::unique_ptr<ReceiverLog> log, std::unique_ptr<LiveSource> source);
  // Stop(): the thread is joined before the source it runs is destroyed.
  ~LiveSession();
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  // Starts the source's thread; a session starts once.
  void Start();
  // Ends the source (it reports kStopped unless it had ended) and waits for its thread, which a
  // source ends within milliseconds in every state; closes the receiver log. Safe to call twice.
  void Stop();

  LiveSource& Source() { return *source_; }
  const LiveSource& Source() const { return *source_; }
  // The receiver log, or null. Its files and counts are read after Stop() (the source's thread
  // writes them until then); PathFor of a daily log and FramesNotLogged at any time.
  const ReceiverLog* Log() const { return log_.get(); }
  // The counts as they are now, on any thread: the frames received, the records, the frames the
  // receiver log could not take. A status is reported only when the state changes.
  void FillCounts(SourceStatus& status) const;

 private:
  std::unique_ptr<ReceiverLog> log_;  // declared first: destroyed after the source
  std::unique_ptr<LiveSource> source_;
  std::thread thread_;
};

}  // namespace veskar1
