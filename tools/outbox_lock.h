// Another program's write transaction on an SQLite database (the outbox), for the tests and the
// benchmark of sharing beside a locked outbox: taken at once, held until Release() or for at most
// the time given, then committed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

struct sqlite3;

namespace veskar1::tools {

class OutboxLock {
 public:
  // Ok() tells whether the lock was taken.
  OutboxLock(const std::filesystem::path& database, std::chrono::milliseconds most);
  ~OutboxLock();  // Release()
  OutboxLock(const OutboxLock&) = delete;
  OutboxLock& operator=(const OutboxLock&) = delete;

  bool Ok() const { return ok_; }
  void Release();
  // Whether the lock has been let go (asked, or its time was up).
  bool Released();

 private:
  sqlite3* db_ = nullptr;
  bool ok_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool release_ = false, released_ = false;
  std::thread holder_;
};

}  // namespace veskar1::tools
