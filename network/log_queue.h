// Queueing the satellite's frames of logs in the outbox, a batch per transaction: the one way the
// batch tool (--upload with logs) and the window (sharing the logs open) both take.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "network/outbox.h"

namespace veskar1 {

// What one log gave.
struct LogQueueFile {
  std::filesystem::path path;
  bool opened = false;
  std::uint64_t frames = 0;   // the satellite's frames with a time, offered to the outbox
  std::uint64_t untimed = 0;  // the satellite's frames without one: not shared
  std::string error;          // the log could not be read to its end
};

struct LogQueueRun {
  QueueCounts counts;
  bool stopped = false;
  std::string error;         // the first failure: a log not read, or the outbox's
  std::string outbox_error;  // the outbox refused a batch: the run ended there
  bool ok() const { return error.empty() && !stopped; }
};

struct LogQueueNotes {
  std::function<void(const LogQueueFile&)> file;        // after each log begun
  std::function<void(const QueueCounts&)> batch;        // after each batch committed
};

// Frames queued in one transaction while reading logs.
inline constexpr std::size_t kLogQueueBatch = 4096;

// Reads the logs in order and queues their satellite frames with a time. A log that cannot be
// read is noted and the next one read; a batch the outbox refuses ends the run, as the next ones
// would fail alike. A stop (from any thread) ends it after the block being read.
LogQueueRun QueueLogs(std::span<const std::filesystem::path> paths, Outbox& outbox,
                      const std::atomic<bool>* stop, const LogQueueNotes& notes = {});

}  // namespace veskar1
