// Sharing a live source's frames as they arrive: the source's thread queues each frame in the
// outbox (durable before anything is sent) and a thread of its own sends what waits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "decoder/kiss_deframer.h"
#include "network/outbox.h"
#include "network/sharer.h"

namespace veskar1 {

class LiveSharer {
 public:
  // Told of each frame's fate and of outbox failures ("" for none); runs on the sending thread,
  // or on the source's thread for a failure to queue.
  struct Callbacks {
    std::function<void(const ShareEvent&)> event;
    std::function<void(const std::string&)> problem;
  };

  LiveSharer(Outbox& outbox, const Station& station, const ShareTiming& timing,
             Callbacks callbacks);
  ~LiveSharer();  // Stop()
  LiveSharer(const LiveSharer&) = delete;
  LiveSharer& operator=(const LiveSharer&) = delete;

  // Starts the sending thread, which first sends what earlier runs left waiting.
  void Start();
  // A received frame (KISS content, command byte first) with its timestamp text: queued when it
  // is the satellite's and has a time. Called from the source's thread.
  void OnFrame(Bytes kiss_content, std::string_view timestamp);
  // Frames were queued in the outbox by other means (a log shared): send them.
  void Wake();
  // Ends the sending promptly; what waits stays in the outbox.
  void Stop();

  std::uint64_t Shared() const { return shared_; }
  // Frames received again that were shared before (a followed log read from its start).
  std::uint64_t SharedBefore() const { return shared_before_; }
  std::uint64_t Rejected() const { return rejected_; }
  std::uint64_t Untimed() const { return untimed_; }

 private:
  void Run();

  Outbox& outbox_;
  Callbacks callbacks_;
  std::atomic<bool> stop_{false};
  Sharer sharer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = true;  // frames may wait: those of earlier runs at the start
  std::atomic<std::uint64_t> shared_{0}, shared_before_{0}, rejected_{0}, untimed_{0};
  std::thread thread_;
};

}  // namespace veskar1
