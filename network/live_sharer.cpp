// The live sharer's memory queue, its queueing thread and its sending thread.
#include "network/live_sharer.h"

#include <algorithm>
#include <chrono>
#include <iterator>

namespace veskar1 {

namespace {

// Frames moved into the outbox by one transaction, at most.
constexpr std::size_t kWriteBatch = 4096;
// The wait before the outbox is tried again after a failure (each try already waits up to the
// outbox's busy time-out for another program's lock).
constexpr std::chrono::milliseconds kOutboxRetry{200};

std::size_t Cost(const SharedFrame& frame) {
  return frame.ax25.size() + LiveSharer::kFrameOverheadBytes;
}

}  // namespace

LiveSharer::LiveSharer(Outbox& outbox, const Station& station, const ShareTiming& timing,
                       Callbacks callbacks)
    : station_(station),
      timing_(timing),
      outbox_path_(outbox.Path()),
      outbox_(&outbox),
      callbacks_(std::move(callbacks)),
      sharer_(std::make_unique<Sharer>(outbox, station, timing, &stop_)) {
  outbox_->SetCancel(&stop_);
  CopyTally();
}

LiveSharer::LiveSharer(std::filesystem::path outbox_path, const Station& station,
                       const ShareTiming& timing, Callbacks callbacks)
    : station_(station),
      timing_(timing),
      outbox_path_(std::move(outbox_path)),
      callbacks_(std::move(callbacks)) {}

LiveSharer::~LiveSharer() {
  Stop();
  if (own_outbox_ == nullptr && outbox_ != nullptr) outbox_->SetCancel(nullptr);
}

void LiveSharer::Start() {
  writer_ = std::thread([this] { Write(); });
  sender_ = std::thread([this] { SendThread(); });
}

bool LiveSharer::OpenOwnOutbox() {
  std::string error;
  std::unique_ptr<Outbox> box = Outbox::Open(outbox_path_, error, &stop_);
  if (box != nullptr) sharer_ = std::make_unique<Sharer>(*box, station_, timing_, &stop_);
  {
    std::lock_guard lock(frames_mutex_);
    own_outbox_ = std::move(box);
    outbox_ = own_outbox_.get();
    outbox_failed_ = outbox_ == nullptr;
  }
  open_failed_ = outbox_ == nullptr;
  frames_ready_.notify_one();
  if (outbox_ == nullptr && callbacks_.problem) callbacks_.problem(error);
  if (outbox_ != nullptr) CopyTally();
  return outbox_ != nullptr;
}

void LiveSharer::SendThread() {
  const bool own = sharer_ == nullptr;
  if (own && !OpenOwnOutbox()) return;
  Send();
  if (!own) return;
  // The queueing thread may still use the outbox (it ends at the stop): it closes after.
  std::unique_lock lock(frames_mutex_);
  writer_ended_.wait(lock, [this] { return writer_done_; });
  outbox_ = nullptr;
  lock.unlock();
  sharer_.reset();
  own_outbox_.reset();  // the claims released, with the stop's short grace for a locked file
}

void LiveSharer::WriterDone() {
  {
    std::lock_guard lock(frames_mutex_);
    writer_done_ = true;
  }
  writer_ended_.notify_all();
}

void LiveSharer::CopyTally() {
  const OutboxTally t = outbox_->LastTally();
  tally_waiting_ = t.waiting;
  tally_shared_ = t.shared;
  tally_rejected_ = t.rejected;
}

OutboxTally LiveSharer::Tally() const {
  return {tally_waiting_.load(std::memory_order_relaxed),
          tally_shared_.load(std::memory_order_relaxed),
          tally_rejected_.load(std::memory_order_relaxed)};
}

void LiveSharer::NoteQueued(std::uint64_t frames) {
  std::lock_guard lock(frames_mutex_);
  if (outbox_ == nullptr) return;
  outbox_->NoteQueuedElsewhere(frames);
  tally_waiting_ += static_cast<std::int64_t>(frames);
}

void LiveSharer::OnFrame(Bytes kiss_content, std::string_view timestamp) {
  SharedFrame frame;
  switch (JudgeFrame(kiss_content, timestamp, frame)) {
    case ShareVerdict::kNotOurs:
      return;
    case ShareVerdict::kUntimed:
      ++untimed_;
      return;
    case ShareVerdict::kShare:
      break;
  }
  bool say_full = false;
  {
    std::lock_guard lock(frames_mutex_);
    if (stop_ || outbox_failed_) {
      // After the stop, or with an outbox that never opened (whose queueing thread has ended):
      // the receiver log has it.
      ++not_queued_;
    } else if (frames_bytes_ + Cost(frame) > kQueueBytes) {
      ++not_queued_;
      say_full = !full_said_;
      full_said_ = true;
    } else {
      frames_bytes_ += Cost(frame);
      frames_.push_back(std::move(frame));
    }
  }
  frames_ready_.notify_one();
  if (say_full && callbacks_.problem) {
    callbacks_.problem(outbox_path_.string() +
                       ": the outbox is behind: frames are not queued for sharing while " +
                       std::to_string(kQueueBytes >> 20) +
                       " MB of them wait in memory; the receiver log keeps them, to be shared "
                       "from it");
  }
}

void LiveSharer::Wake() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  wake_.notify_one();
}

void LiveSharer::Stop() {
  {
    std::scoped_lock lock(mutex_, frames_mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  frames_ready_.notify_one();
  if (sender_.joinable()) sender_.join();
  if (writer_.joinable()) writer_.join();
}

void LiveSharer::ReportOutbox(bool ok, const std::string& error) {
  std::string said;
  {
    std::lock_guard lock(report_mutex_);
    if (ok == !outbox_failing_) return;
    outbox_failing_ = !ok;
    said = ok ? outbox_path_.string() + ": the outbox answers again"
              : error + "; frames are kept and the outbox is tried again";
  }
  if (callbacks_.problem) callbacks_.problem(said);
}

void LiveSharer::Write() {
  {
    std::unique_lock lock(frames_mutex_);
    frames_ready_.wait(lock, [this] { return outbox_ != nullptr || outbox_failed_ || stop_; });
    if (outbox_ == nullptr) {  // never opened: what came never reaches it
      not_queued_ += frames_.size();
      frames_.clear();
      frames_bytes_ = 0;
      lock.unlock();
      WriterDone();
      return;
    }
  }
  std::vector<SharedFrame> batch;
  for (;;) {
    if (batch.empty()) {
      std::unique_lock lock(frames_mutex_);
      // Asleep until a frame comes or the stop: no processor time while nothing arrives.
      frames_ready_.wait(lock, [this] { return !frames_.empty() || stop_; });
      if (frames_.empty()) {  // stopped with everything in the outbox
        lock.unlock();
        WriterDone();
        return;
      }
      const std::size_t n = std::min(frames_.size(), kWriteBatch);
      batch.assign(std::make_move_iterator(frames_.begin()),
                   std::make_move_iterator(frames_.begin() + static_cast<std::ptrdiff_t>(n)));
      frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(n));
      for (const SharedFrame& f : batch) frames_bytes_ -= Cost(f);
      if (frames_.empty()) full_said_ = false;
    }
    QueueCounts counts;
    std::string error;
    if (outbox_->Queue(batch, counts, error)) {
      CopyTally();
      ReportOutbox(true, {});
      shared_before_ += counts.shared_before;
      rejected_before_ += counts.rejected_before;
      batch.clear();
      if (counts.queued > 0) Wake();
      continue;
    }
    ReportOutbox(false, error);
    std::unique_lock lock(frames_mutex_);
    if (!stop_) {
      frames_ready_.wait_for(lock, kOutboxRetry, [this] { return stop_.load(); });
      continue;  // after a stop, once more with the outbox's short grace
    }
    // The outbox stayed locked through the stop's grace: what is left never reaches it.
    const std::uint64_t left = batch.size() + frames_.size();
    not_queued_ += left;
    frames_.clear();
    frames_bytes_ = 0;
    lock.unlock();
    if (callbacks_.problem) {
      callbacks_.problem(std::to_string(left) + " frames not queued for sharing at the end: " +
                         error + "; the receiver log keeps them, to be shared from it");
    }
    WriterDone();
    return;
  }
}

void LiveSharer::Send() {
  for (;;) {
    {
      // Asleep until a frame is queued or the stop: no processor time while nothing arrives.
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return pending_ || stop_; });
      if (stop_) return;
      pending_ = false;
    }
    const ShareRun run = sharer_->SendWaiting([this](const ShareEvent& event) {
      if (event.kind == ShareEvent::Kind::kShared) ++shared_;
      if (event.kind == ShareEvent::Kind::kRejected) ++rejected_;
      CopyTally();  // after the commit that marked the frame
      if (callbacks_.event) callbacks_.event(event);
    });
    CopyTally();
    if (run.stopped) return;
    if (run.halted_status != 0) {
      // Frames go on being queued; they wait for a run with the address put right.
      halted_status_ = run.halted_status;
      return;
    }
    ReportOutbox(run.error.empty(), run.error);
    if (!run.error.empty()) {
      std::unique_lock lock(mutex_);
      if (wake_.wait_for(lock, kOutboxRetry, [this] { return stop_.load(); })) return;
      pending_ = true;
    }
  }
}

}  // namespace veskar1
