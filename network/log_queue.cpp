// The logs' frames into the outbox.
#include "network/log_queue.h"

#include <vector>

#include "loading/log_files.h"
#include "network/sids.h"

namespace veskar1 {

namespace {

// True only when a stop flag is given and set; a null pointer means no one can stop the run from
// outside.
bool Stopping(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

}  // namespace

LogQueueRun QueueLogs(std::span<const std::filesystem::path> paths, Outbox& outbox,
                      const std::atomic<bool>* stop, const LogQueueNotes& notes) {
  LogQueueRun run;
  std::vector<SharedFrame> batch;
  batch.reserve(kLogQueueBatch);
  // Commits the batch in one transaction and adds its counts to the run's. Once the outbox has
  // refused a batch, later calls return at once, so the first refusal ends all queueing. The run
  // keeps its first error, which may be a log's.
  auto flush = [&] {
    if (batch.empty() || !run.outbox_error.empty()) return;
    QueueCounts counts;
    if (outbox.Queue(batch, counts, run.outbox_error)) {
      run.counts.queued += counts.queued;
      run.counts.already_waiting += counts.already_waiting;
      run.counts.shared_before += counts.shared_before;
      run.counts.rejected_before += counts.rejected_before;
      if (notes.batch) notes.batch(counts);
    } else if (run.error.empty()) {
      run.error = run.outbox_error;
    }
    batch.clear();
  };
  // The walk of a log ends at the stop or at the outbox's failure.
  std::atomic<bool> walk_stop{false};
  // Called before each log and after each frame, so the walk sees a stop or an outbox failure once
  // the current block ends.
  auto check_stop = [&] {
    if (Stopping(stop) || !run.outbox_error.empty()) walk_stop = true;
  };
  for (const std::filesystem::path& path : paths) {
    check_stop();
    if (walk_stop) break;
    LogQueueFile file;
    file.path = path;
    const FrameVisit visit = VisitLogFrames(
        path,
        [&](Bytes frame, std::string_view timestamp) {
          check_stop();  // the walk looks at it after each block
          SharedFrame shared;
          switch (JudgeFrame(frame, timestamp, shared)) {
            case ShareVerdict::kNotOurs:
              return;
            case ShareVerdict::kUntimed:
              ++file.untimed;
              return;
            case ShareVerdict::kShare:
              ++file.frames;
              batch.push_back(std::move(shared));
              // A full batch is committed at once. After a stop is seen, frames keep gathering
              // until the block ends, and the flush after the walk commits them.
              if (batch.size() >= kLogQueueBatch && !walk_stop) flush();
              return;
          }
        },
        &walk_stop);
    flush();  // what was read before a stop is kept
    check_stop();
    file.opened = visit.opened;
    // A log that did not open, or broke off part way, keeps its own error.
    if (!visit.opened || !visit.error.empty()) {
      file.error = visit.error;
      if (run.error.empty()) run.error = visit.error;
    }
    if (notes.file) notes.file(file);
  }
  // Only the caller's stop counts here; a run ended by the outbox's refusal shows it through
  // outbox_error, not stopped.
  run.stopped = Stopping(stop);
  return run;
}

}  // namespace veskar1
