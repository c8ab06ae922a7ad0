// Following a growing log.
#include "sources/follow_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/inotify.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "decoder/text_trim.h"

namespace veskar1 {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 20;
// Without inotify the file is looked at this often: a slow poll, not a busy loop.
constexpr int kLookEveryMs = 1000;
// This many of the first bytes and of the bytes before the read position are kept. A file
// rewritten in place (cp new.kss followed.kss) can be longer than the read position by the time
// it is looked at; its bytes at the start or before that position tell it from an append. The
// first bytes of a receiver log are a timestamp frame with milliseconds.
constexpr std::size_t kRememberedBytes = 4096;
// A frame dump's first line shows "|" within 40 characters of its start (a KISS log starts with
// FEND): this many bytes without a line end are enough to tell.
constexpr std::size_t kFormatDecidedBytes = 64;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

#if defined(__linux__)
constexpr std::uint32_t kFileEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kFolderEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
#endif

// Whether the first bytes of a file tell its format yet.
bool FormatKnown(std::string_view head) {
  if (head.size() >= kRememberedBytes) return true;
  if (head.size() < kUtf8Bom.size() && kUtf8Bom.starts_with(head)) return false;
  if (head.starts_with(kUtf8Bom)) head.remove_prefix(kUtf8Bom.size());
  head = TrimmedFront(head, kLineBlanks);
  if (head.empty()) return false;
  return head.front() == static_cast<char>(kFend) || head.find('\n') != std::string_view::npos ||
         head.size() >= kFormatDecidedBytes;
}

}  // namespace

FollowSource::FollowSource(RecordStore& store, SourceCallbacks callbacks,
                           std::filesystem::path path)
    : LiveSource(store, std::move(callbacks), SourceKind::kFollow, path.string()),
      path_(std::move(path)) {}

UniqueFd FollowSource::OpenRegular(SourceCause& cause, int& error) const {
  cause = SourceCause::kCannotOpen;
  error = 0;
  // Looked at before the open: opening a FIFO waits for a writer, and /dev/zero never ends.
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0) {
    error = errno;
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    cause = SourceCause::kNotRegular;
    return {};
  }
  UniqueFd fd(open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) {
    error = errno;
    return {};
  }
  // Replaced between the look and the open: the open file is what counts.
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    cause = SourceCause::kNotRegular;
    return {};
  }
  return fd;
}

void FollowSource::Feed(Bytes data) {
  if (format_ == Format::kUndecided) {
    undecided_.append(reinterpret_cast<const char*>(data.data()), data.size());
    if (!FormatKnown(undecided_)) return;
    if (LooksLikeFrameDump(undecided_)) {
      format_ = Format::kDump;
      dump_ = std::make_unique<FrameDumpReader>(store_);
      if (callbacks_.frames) dump_->ObserveFrames(callbacks_.frames);
    } else {
      format_ = Format::kKiss;
      kiss_ = std::make_unique<LogReader>(store_);
      if (callbacks_.frames) kiss_->ObserveFrames(callbacks_.frames);
    }
    const std::string first = std::move(undecided_);
    undecided_.clear();
    Feed(Bytes(reinterpret_cast<const std::uint8_t*>(first.data()), first.size()));
    return;
  }
  // A dump's last line without its line end waits in the reader for the rest.
  if (dump_) {
    dump_->Feed(data);
  } else {
    kiss_->Feed(data);
  }
}

void FollowSource::Remember(Bytes data) {
  const auto* bytes = reinterpret_cast<const char*>(data.data());
  if (head_.size() < kRememberedBytes) {
    head_.append(bytes, std::min(data.size(), kRememberedBytes - head_.size()));
  }
  const std::size_t take = std::min(data.size(), kRememberedBytes);
  tail_.append(bytes + data.size() - take, take);
  if (tail_.size() > kRememberedBytes) tail_.erase(0, tail_.size() - kRememberedBytes);
}

bool FollowSource::SameContent() const {
  std::string now;
  const auto same_at = [&](const std::string& kept, std::uint64_t at) {
    if (kept.empty()) return true;
    now.resize(kept.size());
    const ssize_t n = pread(fd_.Get(), now.data(), now.size(), static_cast<off_t>(at));
    return n == static_cast<ssize_t>(kept.size()) && now == kept;
  };
  return same_at(head_, 0) && same_at(tail_, offset_ - tail_.size());
}

bool FollowSource::ReadToEnd() {
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kReadSize]);
  for (;;) {
    // A first read of a big log takes seconds: a stop ends it between two pieces.
    if (Stopping()) return false;
    const ssize_t n = read(fd_.Get(), buffer.get(), kReadSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Report(SourceState::kNotice, SourceCause::kReadError, errno);
      return false;
    }
    if (n == 0) break;
    // Looked at after the read: a writer that rewrites the file from its start has changed its
    // first bytes before any byte past the read position, so what was just read is new content
    // only while the bytes read before are still there.
    if (offset_ > 0 && !SameContent()) {
      lseek(fd_.Get(), 0, SEEK_SET);
      Restart(SourceCause::kTruncated);
      continue;
    }
    const Bytes data(buffer.get(), static_cast<std::size_t>(n));
    offset_ += data.size();
    Remember(data);
    const std::int64_t before = store_.RecordCount();
    Feed(data);
    store_.Publish();
    if (kiss_) SetStats(kiss_->Stats());
    if (dump_) SetStats(dump_->Stats());
    Published({before + 1, store_.RecordCount()});
  }
  return true;
}

void FollowSource::Restart(SourceCause why) {
  Report(SourceState::kNotice, why);
  offset_ = 0;
  head_.clear();
  tail_.clear();
  // A new reader: the file starts again with no timestamp in force, and its format is told
  // again; the records read so far stay.
  format_ = Format::kUndecided;
  undecided_.clear();
  kiss_.reset();
  dump_.reset();
}

void FollowSource::Check() {
  struct stat now {};
  if (stat(path_.c_str(), &now) != 0) {
    if (!gone_) {
      Report(SourceState::kNotice, SourceCause::kGone, errno);
      gone_ = true;
    }
    return;
  }
  if (!S_ISREG(now.st_mode)) {
    // Replaced by a FIFO, a device or a folder: the follow ends, the records read so far stay.
    ended_ = true;
    Report(SourceState::kFailed, SourceCause::kNotRegular);
    return;
  }
  struct stat open_file {};
  fstat(fd_.Get(), &open_file);
  if (now.st_dev != open_file.st_dev || now.st_ino != open_file.st_ino) {
    SourceCause cause = SourceCause::kNone;
    int error = 0;
    UniqueFd fd = OpenRegular(cause, error);
    if (!fd.Valid() && cause == SourceCause::kNotRegular) {
      ended_ = true;
      Report(SourceState::kFailed, cause);
      return;
    }
    if (!fd.Valid()) return;  // not readable yet; the next change looks again
    fd_ = std::move(fd);
    gone_ = false;
    Watch();
    Restart(SourceCause::kReplaced);
  } else if (static_cast<std::uint64_t>(now.st_size) < offset_ || !SameContent()) {
    lseek(fd_.Get(), 0, SEEK_SET);
    Restart(SourceCause::kTruncated);
  }
  gone_ = false;
  ReadToEnd();
}

void FollowSource::Watch() {
#if defined(__linux__)
  if (!inotify_.Valid()) return;
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::canonical(path_, ec);
  const auto folder_of = [](const std::filesystem::path& p) {
    return p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  };
  if (folder_wd_ < 0) {
    name_ = path_.filename().string();
    folder_wd_ = inotify_add_watch(inotify_.Get(), folder_of(path_).c_str(), kFolderEvents);
  }
  // The file that is read, whatever name or link leads to it: through /proc its open descriptor
  // names the very file, even one replaced since the name was looked at.
  if (file_wd_ >= 0) inotify_rm_watch(inotify_.Get(), file_wd_);
  const std::string open_file = "/proc/self/fd/" + std::to_string(fd_.Get());
  file_wd_ = inotify_add_watch(inotify_.Get(), open_file.c_str(), kFileEvents);
  if (file_wd_ < 0) file_wd_ = inotify_add_watch(inotify_.Get(), path_.c_str(), kFileEvents);
  // A symbolic link's target may be renamed over in its own folder.
  if (target_folder_wd_ >= 0 && target_folder_wd_ != folder_wd_) {
    inotify_rm_watch(inotify_.Get(), target_folder_wd_);
  }
  target_folder_wd_ = -1;
  target_name_.clear();
  if (!ec) {
    target_name_ = target.filename().string();
    target_folder_wd_ = inotify_add_watch(inotify_.Get(), folder_of(target).c_str(), kFolderEvents);
  }
#endif
}

bool FollowSource::OurEvent(int wd, const char* name) const {
  if (wd == file_wd_) return true;
  if (name == nullptr || name[0] == '\0') return false;
  return (wd == folder_wd_ && name_ == name) ||
         (wd == target_folder_wd_ && !target_name_.empty() && target_name_ == name);
}

void FollowSource::Run() {
  Report(SourceState::kConnecting);
  SourceCause cause = SourceCause::kNone;
  int error = 0;
  fd_ = OpenRegular(cause, error);
  if (!fd_.Valid()) {
    Report(SourceState::kFailed, cause, error);
    return;
  }
#if defined(__linux__)
  inotify_.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  Watch();
  const int timeout_ms = inotify_.Valid() ? -1 : kLookEveryMs;
#else
  const int timeout_ms = kLookEveryMs;
#endif
  Report(SourceState::kConnected);
  ReadToEnd();
  while (!ended_) {
    const WaitResult wait = Wait(inotify_.Get(), POLLIN, timeout_ms);
    if (wait.end == WaitEnd::kStopped) break;
    if (wait.end == WaitEnd::kFailed) {
      // Waiting again would fail again at once: the follow ends, the records read so far stay.
      ended_ = true;
      Report(SourceState::kFailed, SourceCause::kWaitFailed, wait.error);
      break;
    }
    bool ours = wait.end == WaitEnd::kTimeout;  // no inotify: look anyway
#if defined(__linux__)
    if (wait.end == WaitEnd::kReady) {
      alignas(inotify_event) char events[4096];
      ssize_t n;
      while ((n = read(inotify_.Get(), events, sizeof events)) > 0) {
        for (char* p = events; p < events + n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(p);
          if ((e->mask & IN_Q_OVERFLOW) != 0 || OurEvent(e->wd, e->len > 0 ? e->name : nullptr)) {
            ours = true;
          }
          p += sizeof(inotify_event) + e->len;
        }
      }
    }
#endif
    if (ours) Check();
  }
  inotify_.Reset();
  fd_.Reset();
  if (!ended_) Report(SourceState::kStopped);
}

}  // namespace veskar1
