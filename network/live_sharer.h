// Sharing a live source's frames as they arrive. The source's thread never waits on the outbox:
// it hands each frame to a bounded queue in memory and goes on. A queueing thread moves the
// frames into the outbox (durable before anything is sent), trying again while another program
// holds the database; a sending thread sends what waits. A frame that finds the memory queue
// full is counted and said; the receiver log still holds it, to be shared from there.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "decoder/kiss_deframer.h"
#include "network/outbox.h"
#include "network/sharer.h"

namespace veskar1 {

class LiveSharer {
 public:
  // Told of each frame's fate (on the sending thread) and of the outbox's troubles and their
  // end (on any of the three threads).
  struct Callbacks {
    std::function<void(const ShareEvent&)> event;
    std::function<void(const std::string&)> problem;
  };

  // The memory queue holds at most this many bytes of frames (each costs its bytes and
  // kFrameOverheadBytes): some 200,000 telemetry frames, half an hour of a TNC's fastest pace.
  static constexpr std::size_t kQueueBytes = std::size_t{32} << 20;
  static constexpr std::size_t kFrameOverheadBytes = 48;

  // Over the caller's outbox, which must outlive the sharer.
  LiveSharer(Outbox& outbox, const Station& station, const ShareTiming& timing,
             Callbacks callbacks);
  // Over an outbox of its own, which the sending thread opens at the start and closes at the
  // end: the caller's thread never touches the database. A failure to open it is a problem told,
  // and the frames offered are counted as not queued.
  LiveSharer(std::filesystem::path outbox_path, const Station& station, const ShareTiming& timing,
             Callbacks callbacks);
  ~LiveSharer();  // Stop()
  LiveSharer(const LiveSharer&) = delete;
  LiveSharer& operator=(const LiveSharer&) = delete;

  // Starts the threads; the sending one first sends what earlier runs left waiting.
  void Start();
  // A received frame (KISS content, command byte first) with its timestamp text: queued when it
  // is the satellite's and has a time. Called from the source's thread; never waits on the
  // outbox.
  void OnFrame(Bytes kiss_content, std::string_view timestamp);
  // Frames were queued in the outbox by other means (a log shared): send them.
  void Wake();
  // Frames another connection queued in the outbox, counted as waiting until the next claim
  // counts again. From any thread.
  void NoteQueued(std::uint64_t frames);
  // The outbox's own counts, as the sharer's threads last saw them after a commit: read without
  // a lock on the database, for a window's thread. All -1 until the outbox is open.
  OutboxTally Tally() const;
  // Ends the sending promptly and moves what the memory queue holds into the outbox (giving up
  // after a moment if another program holds the database: those frames are counted and said).
  void Stop();

  std::uint64_t Shared() const { return shared_; }
  // Frames received again that were shared before (a followed log read from its start).
  std::uint64_t SharedBefore() const { return shared_before_; }
  std::uint64_t Rejected() const { return rejected_; }
  // Frames received again that the server rejected before.
  std::uint64_t RejectedBefore() const { return rejected_before_; }
  std::uint64_t Untimed() const { return untimed_; }
  // Frames that never reached the outbox: the memory queue was full, or the outbox stayed
  // locked at the stop.
  std::uint64_t NotQueued() const { return not_queued_; }
  // The status of an answer that blamed the address or the station and stopped the sending
  // (frames are still queued), or 0.
  long HaltedStatus() const { return halted_status_; }
  // The sharer's own outbox could not be opened: nothing is shared (the problem was told).
  bool OpenFailed() const { return open_failed_.load(); }
  // The outbox has failed and not answered again since (the problem was told).
  bool OutboxFailing() const { return outbox_failing_.load(); }

 private:
  void SendThread();
  bool OpenOwnOutbox();
  void Send();
  void Write();
  void WriterDone();
  void CopyTally();
  // Says the outbox's trouble when it starts and when it ends, not at every try.
  void ReportOutbox(bool ok, const std::string& error);
  bool Stopping() const { return stop_.load(std::memory_order_relaxed); }

  Station station_;
  ShareTiming timing_;
  std::filesystem::path outbox_path_;
  std::unique_ptr<Outbox> own_outbox_;  // opened and closed by the sending thread
  Outbox* outbox_ = nullptr;            // set under frames_mutex_ once open
  bool outbox_failed_ = false;          // the own outbox could not be opened
  bool writer_done_ = false;
  std::condition_variable writer_ended_;
  Callbacks callbacks_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<Sharer> sharer_;
  std::atomic<std::int64_t> tally_waiting_{-1}, tally_shared_{-1}, tally_rejected_{-1};

  // The sending thread's wake-up.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = true;  // frames may wait: those of earlier runs at the start

  // The memory queue between the source's thread and the queueing thread.
  std::mutex frames_mutex_;
  std::condition_variable frames_ready_;
  std::deque<SharedFrame> frames_;
  std::size_t frames_bytes_ = 0;
  bool full_said_ = false;

  std::mutex report_mutex_;
  std::atomic<bool> outbox_failing_{false};  // changed under report_mutex_
  std::atomic<bool> open_failed_{false};

  std::atomic<std::uint64_t> shared_{0}, shared_before_{0}, rejected_{0}, rejected_before_{0},
      untimed_{0}, not_queued_{0};
  std::atomic<long> halted_status_{0};
  std::thread sender_, writer_;
};

}  // namespace veskar1
