// Long network work for a front end that must not wait on it (the window): each job runs on a
// thread it owns, with a stop of its own that it hands to whatever may wait (the outbox's busy
// wait, the HTTP client, the walk of a log). Its owner stops it and destroys it; the destructor
// stops the job and waits for its thread, which ends within about half a second of the stop.
// The job's end is told once, on the job's thread, whatever happened (an exception included).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "network/log_queue.h"
#include "network/element_fetch.h"
#include "network/satnogs_fetch.h"
#include "settings/station.h"

namespace veskar1 {

// A thread with one owner and a stop.
class JobThread {
 public:
  using Work = std::function<void(const std::atomic<bool>& stop)>;
  // Starts the work; throws std::system_error when no thread can be made. The work must catch
  // what it throws.
  explicit JobThread(Work work);
  ~JobThread();  // Stop(), then waits for the thread
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  void Stop() { stop_ = true; }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Queues the satellite's frames of logs over a connection to the outbox of its own, opened and
// closed on its thread.
class LogQueueJob {
 public:
  struct Callbacks {
    std::function<void(const QueueCounts&)> batch;  // each batch committed
    std::function<void(const LogQueueRun&)> done;   // once, at the end
  };
  LogQueueJob(std::filesystem::path outbox, std::vector<std::filesystem::path> logs,
              Callbacks callbacks);
  void Stop() { thread_.Stop(); }

 private:
  JobThread thread_;
};

// Fetches a time range of SatNOGS DB's frames into a frame dump (its folder made when missing).
class FetchJob {
 public:
  struct Request {
    Station station;
    std::string token;
    std::string from, to;
    std::filesystem::path dump;
    FetchLimits limits;
  };
  FetchJob(Request request, std::function<void(const FetchResult&)> done);
  void Stop() { thread_.Stop(); }

 private:
  JobThread thread_;
};

// Fetches the satellite's newest element sets into the element history on a thread of its own.
class ElementFetchJob {
 public:
  struct Request {
    Station station;
    std::string token;  // may be empty: the list is asked for without one
    std::filesystem::path history;
    ElementFetchLimits limits;
  };
  ElementFetchJob(Request request, std::function<void(const ElementFetchResult&)> done);
  void Stop() { thread_.Stop(); }

 private:
  JobThread thread_;
};

}  // namespace veskar1
