// Helpers of the live tests: a TNC stand-in serving TCP on loopback, a recorder of a source's
// callbacks that a test can wait on, and a source run on its session's thread.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sources/live_source.h"
#include "sources/status_text.h"
#include "tools/loopback_listener.h"

namespace veskar1::testing_support {

// Listens on 127.0.0.1 on a free port; each accepted connection runs the next script, which
// writes to the connection and returns to close it.
class FakeTnc {
 public:
  using Script = std::function<void(int fd)>;
  explicit FakeTnc(std::vector<Script> scripts) : scripts_(std::move(scripts)) {
    listen_fd_ = tools::ListenOnLoopback(4, port_);
    thread_ = std::thread([this] {
      for (Script& script : scripts_) {
        const int fd = accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) return;
        script(fd);
        close(fd);
      }
    });
  }
  ~FakeTnc() {
    shutdown(listen_fd_, SHUT_RDWR);
    close(listen_fd_);
    thread_.join();
  }
  int port() const { return port_; }

  static bool Send(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  std::vector<Script> scripts_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Everything a source reported, with waits for what a test expects next.
class Recorder {
 public:
  SourceCallbacks Callbacks() {
    SourceCallbacks c;
    c.status = [this](const SourceStatus& s) {
      std::lock_guard lock(mutex_);
      statuses_.push_back(s);
      changed_.notify_all();
    };
    c.records = [this](std::int64_t, std::int64_t last) {
      std::lock_guard lock(mutex_);
      records_ = last;
      changed_.notify_all();
    };
    c.logging = [this](const LogStatus& log) {
      std::lock_guard lock(mutex_);
      logging_.push_back(LoggingText(log, StatusTarget::kBatchTool));
      changed_.notify_all();
    };
    return c;
  }

  // Waits (at most 20 s, so a fault fails instead of hanging) until pred holds.
  bool WaitFor(const std::function<bool()>& pred) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), pred);
  }
  bool WaitForRecords(std::int64_t n) {
    return WaitFor([&] { return records_ >= n; });
  }
  // Waits for the count-th status in state (from 1).
  bool WaitForState(SourceState state, int count = 1) {
    return WaitFor([&] {
      int seen = 0;
      for (const auto& s : statuses_) seen += s.state == state;
      return seen >= count;
    });
  }
  std::vector<SourceStatus> Statuses() {
    std::lock_guard lock(mutex_);
    return statuses_;
  }
  std::vector<std::string> Logging() {
    std::lock_guard lock(mutex_);
    return logging_;
  }
  std::string StatusTexts() {
    std::string all;
    for (const auto& s : Statuses()) all += Text(s) + "\n";
    return all;
  }
  // A status as the batch tool tells it.
  static std::string Text(const SourceStatus& s) {
    return StatusText(s, StatusTarget::kBatchTool);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SourceStatus> statuses_;
  std::vector<std::string> logging_;
  std::int64_t records_ = 0;
};

// A source of type Source running on its session's thread, as the front ends run it: made from
// the source's own arguments, reached through ->, stopped and joined when it goes.
template <typename Source>
class Running {
 public:
  template <typename... Args>
  explicit Running(Args&&... args)
      : Running(Made{}, std::make_unique<Source>(std::forward<Args>(args)...)) {}
  void Start() { session_.Start(); }
  void Stop() { session_.Stop(); }
  Source* operator->() { return source_; }
  LiveSession& Session() { return session_; }

 private:
  struct Made {};
  Running(Made, std::unique_ptr<Source> source)
      : source_(source.get()), session_(nullptr, std::move(source)) {}

  Source* source_;
  LiveSession session_;
};

}  // namespace veskar1::testing_support
