// Following a growing log.
#include "sources/follow_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/inotify.h>
#endif

#include <array>
#include <cerrno>
#include <system_error>

#include "decoder/file_error.h"

namespace veskar1 {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 20;
// Without inotify the file is looked at this often: a slow poll, not a busy loop.
constexpr int kLookEveryMs = 1000;

}  // namespace

FollowSource::FollowSource(RecordStore& store, SourceCallbacks callbacks,
                           std::filesystem::path path)
    : LiveSource(store, std::move(callbacks)), path_(std::move(path)) {}

LoadStats FollowSource::Stats() const {
  std::lock_guard lock(stats_mutex_);
  return stats_;
}

bool FollowSource::ReadToEnd() {
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kReadSize]);
  for (;;) {
    const ssize_t n = read(fd_, buffer.get(), kReadSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Report(SourceState::kNotice, FileError(path_, "read error", errno));
      return false;
    }
    if (n == 0) break;
    offset_ += static_cast<std::uint64_t>(n);
    const std::int64_t before = store_.RecordCount();
    reader_->Feed(Bytes(buffer.get(), static_cast<std::size_t>(n)));
    if (walker_) walker_->Feed(Bytes(buffer.get(), static_cast<std::size_t>(n)));
    store_.Publish();
    {
      std::lock_guard lock(stats_mutex_);
      stats_ = reader_->Stats();
    }
    Published({before + 1, store_.RecordCount()});
  }
  return true;
}

void FollowSource::NewReaders() {
  reader_ = std::make_unique<LogReader>(store_);
  if (callbacks_.frames) walker_ = std::make_unique<FrameWalker>(callbacks_.frames);
}

void FollowSource::Restart(std::string why) {
  Report(SourceState::kNotice, path_.string() + " " + why + "; reading it again from its start");
  offset_ = 0;
  // A new reader: the file starts again with no timestamp in force; the records read so far stay.
  NewReaders();
}

void FollowSource::Check() {
  struct stat now {};
  if (stat(path_.c_str(), &now) != 0) {
    if (!gone_) {
      Report(SourceState::kNotice, FileError(path_, "gone", errno) + "; waiting for it");
      gone_ = true;
    }
    return;
  }
  struct stat open_file {};
  fstat(fd_, &open_file);
  if (now.st_dev != open_file.st_dev || now.st_ino != open_file.st_ino) {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;  // not readable yet; the next change looks again
    close(fd_);
    fd_ = fd;
    gone_ = false;
    Restart("was replaced");
  } else if (static_cast<std::uint64_t>(now.st_size) < offset_) {
    lseek(fd_, 0, SEEK_SET);
    Restart("was truncated");
  }
  gone_ = false;
  ReadToEnd();
}

void FollowSource::Run() {
  Report(SourceState::kConnecting, "Opening " + path_.string());
  fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    Report(SourceState::kFailed, FileError(path_, "cannot open", errno));
    return;
  }
  NewReaders();
#if defined(__linux__)
  // The folder is watched, not the file: a replaced file (written beside and renamed over it,
  // or deleted and made again) shows there under the same name.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  const std::filesystem::path folder =
      path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
  if (watch >= 0) {
    inotify_add_watch(watch, folder.c_str(),
                      IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_MOVED_TO |
                          IN_MOVED_FROM | IN_DELETE);
  }
  const int timeout_ms = watch >= 0 ? -1 : kLookEveryMs;
#else
  const int watch = -1;
  const int timeout_ms = kLookEveryMs;
#endif
  Report(SourceState::kConnected, "Following " + path_.string());
  ReadToEnd();
  const std::string name = path_.filename().string();
  for (;;) {
    std::array<pollfd, 2> fds{{{stop_.fd(), POLLIN, 0}, {watch, POLLIN, 0}}};
    const int r = poll(fds.data(), watch >= 0 ? 2 : 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (fds[0].revents != 0) break;
    bool ours = r == 0;  // a timeout (no inotify): look anyway
#if defined(__linux__)
    if (watch >= 0 && fds[1].revents != 0) {
      alignas(inotify_event) char events[4096];
      ssize_t n;
      while ((n = read(watch, events, sizeof events)) > 0) {
        for (char* p = events; p < events + n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(p);
          if ((e->mask & IN_Q_OVERFLOW) != 0 || (e->len > 0 && name == e->name)) ours = true;
          p += sizeof(inotify_event) + e->len;
        }
      }
    }
#endif
    if (ours) Check();
  }
  if (watch >= 0) close(watch);
  close(fd_);
  fd_ = -1;
  Report(SourceState::kStopped, "Stopped following " + path_.string());
}

}  // namespace veskar1
