// The lock held by a connection of its own, as another program would.
#include "tools/outbox_lock.h"

#include <sqlite3.h>

namespace veskar1::tools {

namespace {
constexpr int kTakeTimeoutMs = 10'000;
}  // namespace

OutboxLock::OutboxLock(const std::filesystem::path& database, std::chrono::milliseconds most) {
  // Waits for the owner's own short transactions, as another program would.
  ok_ = sqlite3_open(database.c_str(), &db_) == SQLITE_OK &&
        sqlite3_busy_timeout(db_, kTakeTimeoutMs) == SQLITE_OK &&
        sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  holder_ = std::thread([this, most] {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, most, [this] { return release_; });
    released_ = true;
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  });
}

OutboxLock::~OutboxLock() {
  Release();
  sqlite3_close(db_);
}

void OutboxLock::Release() {
  {
    std::lock_guard lock(mutex_);
    release_ = true;
  }
  changed_.notify_all();
  if (holder_.joinable()) holder_.join();
}

bool OutboxLock::Released() {
  std::lock_guard lock(mutex_);
  return released_;
}

}  // namespace veskar1::tools
