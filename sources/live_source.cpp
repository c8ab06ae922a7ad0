// The live sources' shared parts: decoding received bytes, reporting, the session's thread.
#include "sources/live_source.h"

#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "decoder/timestamp_frame.h"

namespace veskar1 {

namespace {

// Timestamp frames are subtracted from the frames seen: 10 frames, 4 of them timestamps, give 6.
void CountInto(const LoadStats& stats, SourceStatus& status) {
  // The timestamp frames are the receiver's own (a TNC's arrivals get one each): not counted.
  status.frames = static_cast<std::int64_t>(stats.frames - stats.timestamp_frames);
  status.records = static_cast<std::int64_t>(stats.records);
}

}  // namespace

// This uses system_clock, not steady_clock, so it follows any change to the wall clock.
std::uint64_t NowMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// With 7 records before and after and no record appended, this returns {8, 7}, which Published
// treats as empty. The whole chunk is published once, after all of its frames.
std::pair<std::int64_t, std::int64_t> LiveDecoder::Receive(Bytes data, std::uint64_t arrival_ms,
                                                           SteadyTime now) {
  const std::int64_t before = store_.RecordCount();
  deframer_.Feed(data, [&](Bytes frame) {
    // The frame is logged before it is decoded, so the log holds every frame the store has seen.
    if (log_ != nullptr) log_->Write(frame, arrival_ms, now);
    // The arrival timestamp frame goes before its frame, so the frame's records carry its arrival
    // time, as when the log is read back.
    const std::vector<std::uint8_t> stamp = ArrivalTimestampContent(arrival_ms);
    reader_.OnFrame(Bytes(stamp));
    reader_.OnFrame(frame);
  });
  store_.Publish();
  return {before + 1, store_.RecordCount()};
}

LiveSource::LiveSource(RecordStore& store, SourceCallbacks callbacks, SourceKind kind,
                       std::string name)
    : store_(store), callbacks_(std::move(callbacks)), kind_(kind), name_(std::move(name)) {}

LoadStats LiveSource::Stats() const {
  std::lock_guard lock(stats_mutex_);
  return stats_;
}

void LiveSource::SetStats(const LoadStats& stats) {
  std::lock_guard lock(stats_mutex_);
  stats_ = stats;
}

// Both exceptions come out as ENOMEM, because callers cannot tell a failed allocation from a
// failed thread or lock resource.
void LiveSource::RunUntilEnd() noexcept {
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
    status.kind = kind_;
    status.cause = SourceCause::kOutOfMemory;
    status.error = ENOMEM;
    if (callbacks_.status) callbacks_.status(status);
  } catch (...) {
    // Nothing more can be told without memory.
  }
}

WaitResult LiveSource::Wait(int fd, short events, int timeout_ms) const {
  return WaitWithStop(stop_, fd, events, timeout_ms, poll_);
}

// With no fd and no events, only the stop or the timeout can end the wait.
bool LiveSource::WaitForStop(std::chrono::milliseconds timeout) const {
  return Wait(-1, 0, static_cast<int>(timeout.count())).end == WaitEnd::kStopped;
}

// Without a status callback it returns early, before taking the stats lock.
void LiveSource::Report(SourceStatus status) {
  if (!callbacks_.status) return;
  status.kind = kind_;
  status.name = name_;
  CountInto(Stats(), status);
  FillLog(status);
  callbacks_.status(status);
}

void LiveSource::Report(SourceState state, SourceCause cause, int error) {
  SourceStatus status;
  status.state = state;
  status.cause = cause;
  status.error = error;
  Report(std::move(status));
}

// With seconds 3, it reports 3, 2 and 1, one second apart. With seconds 0 or less, it reports
// nothing and returns false.
bool LiveSource::RetryCountdown(SourceStatus why, int seconds) {
  why.state = SourceState::kRetrying;
  for (int left = seconds; left > 0; --left) {
    why.retry_seconds = left;
    Report(why);
    if (WaitForStop(std::chrono::seconds(1))) return true;
  }
  return false;
}

void LiveSource::Published(std::pair<std::int64_t, std::int64_t> range) {
  // An empty range such as {8, 7} reaches no callback.
  if (range.first <= range.second && callbacks_.records) {
    callbacks_.records(range.first, range.second);
  }
}

LiveSession::LiveSession(std::unique_ptr<ReceiverLog> log, std::unique_ptr<LiveSource> source)
    : log_(std::move(log)), source_(std::move(source)) {}

LiveSession::~LiveSession() { Stop(); }

void LiveSession::Start() {
  if (thread_.joinable()) return;
  try {
    // The raw pointer outlives the thread because the destructor's Stop joins it before source_ is
    // destroyed.
    thread_ = std::thread([source = source_.get()] { source->RunUntilEnd(); });
  } catch (const std::system_error&) {
    // A thread that cannot be created is reported on the calling thread.
    source_->ReportOutOfMemory();
  }
}

void LiveSession::FillCounts(SourceStatus& status) const {
  CountInto(source_->Stats(), status);
  if (log_ != nullptr) status.unlogged = log_->FramesNotLogged();
}

// The stop comes before the join so that the source's waits end. The join comes before Close so
// that the source's thread no longer writes to the log.
void LiveSession::Stop() {
  source_->RequestStop();
  if (thread_.joinable()) thread_.join();
  // Whole and synced, whatever ended the session.
  if (log_) log_->Close();
}

}  // namespace veskar1
