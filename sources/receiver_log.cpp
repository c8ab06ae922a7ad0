// Appending received frames to the daily receiver log.
#include "sources/receiver_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "decoder/program.h"
#include "decoder/timestamp_frame.h"
#include "settings/user_folders.h"
#include "sources/status_text.h"

namespace veskar1 {

// The per-user folders carry the program's name, written in the settings floor of its own.
static_assert(kUserFolderName == kAppName);

namespace {

constexpr auto kSyncInterval = std::chrono::seconds(1);
constexpr std::string_view kLogsFolder = "logs";
constexpr std::string_view kUtcSuffix = " UTC";

}  // namespace

std::string DailyLogName(std::uint64_t ms_since_1970) {
  const std::string text = UtcMillisecondsText(ms_since_1970);  // YYYY-MM-DD ...
  return std::string(kFileNamePrefix) + text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2) +
         ".kss";
}

std::vector<std::uint8_t> ArrivalTimestampContent(std::uint64_t ms_since_1970) {
  // A reader keeps the 25 characters before "UTC". With a four-digit fraction those are exactly
  // the date, the time and the blank, so the command byte stays out of the text read back. The
  // fourth digit, tenths of a millisecond, is always 0: arrivals are timed to the millisecond.
  const std::string text = UtcMillisecondsText(ms_since_1970);  // "YYYY-MM-DD HH:MM:SS.mmm UTC"
  const std::string_view date_time(text.data(), text.size() - kUtcSuffix.size());
  std::vector<std::uint8_t> content;
  content.reserve(1 + text.size() + 1);
  content.push_back(kTimestampCommand);
  content.insert(content.end(), date_time.begin(), date_time.end());
  content.push_back('0');
  content.insert(content.end(), kUtcSuffix.begin(), kUtcSuffix.end());
  return content;
}

std::filesystem::path DefaultReceiverLogFolder() {
  const std::filesystem::path data = UserDataFolder();
  return data.empty() ? data : data / kLogsFolder;
}

ReceiverLog ReceiverLog::Daily(std::filesystem::path folder, bool create_folder) {
  return ReceiverLog(std::move(folder), {}, create_folder);
}

ReceiverLog ReceiverLog::SingleFile(std::filesystem::path file) {
  return ReceiverLog({}, std::move(file), false);
}

ReceiverLog::ReceiverLog(std::filesystem::path folder, std::filesystem::path file,
                         bool create_folder)
    : folder_(std::move(folder)), path_(std::move(file)), create_folder_(create_folder) {}

ReceiverLog::ReceiverLog(ReceiverLog&& other) noexcept
    : on_change(std::move(other.on_change)),
      folder_(std::move(other.folder_)),
      path_(std::move(other.path_)),
      create_folder_(other.create_folder_),
      day_(std::move(other.day_)),
      fd_(std::move(other.fd_)),
      status_(std::move(other.status_)),
      announce_(other.announce_),
      sync_due_(other.sync_due_),
      last_sync_(other.last_sync_),
      written_(std::move(other.written_)),
      frames_not_logged_(other.FramesNotLogged()) {}

ReceiverLog::~ReceiverLog() { Close(); }

std::string ReceiverLog::Problem() const {
  return Logging() ? std::string() : LoggingText(status_, StatusTarget::kBatchTool);
}

bool ReceiverLog::OpenFor(std::uint64_t arrival_ms) {
  const std::string day = folder_.empty() ? std::string("single") : DailyLogName(arrival_ms);
  if (fd_.Valid() && day == day_) return true;
  Close();  // the previous day's file: a new file at UTC midnight
  if (!folder_.empty()) path_ = folder_ / day;
  if (create_folder_) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
  }
  // Appended to, never truncated: a day file that exists already keeps what it holds.
  // O_NONBLOCK because only a regular file is a log: opening a FIFO would wait for a reader (or
  // fail with ENXIO without one), and writes to it or to a device could wait for ever.
  fd_.Reset(open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644));
  if (!fd_.Valid()) {
    const int err = errno;
    struct stat existing {};
    if (stat(path_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
      Fail(LogProblem::kNotRegular, 0);
    } else {
      Fail(LogProblem::kCannotOpen, err);
    }
    return false;
  }
  struct stat opened {};
  if (fstat(fd_.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
    Fail(LogProblem::kNotRegular, 0);
    return false;
  }
  // A regular file: writes that wait for the disk are the ones wanted (a full disk fails them).
  (void)fcntl(fd_.Get(), F_SETFL, fcntl(fd_.Get(), F_GETFL) & ~O_NONBLOCK);
  day_ = day;
  announce_ = true;
  return true;
}

void ReceiverLog::Write(Bytes frame, std::uint64_t arrival_ms, SteadyTime now) {
  if (!OpenFor(arrival_ms)) {
    ++frames_not_logged_;
    return;
  }
  buffer_.clear();
  const std::vector<std::uint8_t> stamp = ArrivalTimestampContent(arrival_ms);
  AppendKissFrame(buffer_, Bytes(stamp));
  AppendKissFrame(buffer_, frame);
  struct stat before {};
  const bool sized = fstat(fd_.Get(), &before) == 0;
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_.Get(), buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      // A frame half written would read as a broken frame; the file goes back to what it held.
      if (done > 0 && sized) (void)ftruncate(fd_.Get(), before.st_size);
      Fail(LogProblem::kCannotWrite, err);
      ++frames_not_logged_;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  if (std::find(written_.begin(), written_.end(), path_) == written_.end()) {
    written_.push_back(path_);
  }
  if (!status_.Logging() || announce_) {
    status_ = {LogProblem::kNone, path_, 0};
    announce_ = false;
    if (on_change) on_change(status_);
  }
  if (!last_sync_ || now - *last_sync_ >= kSyncInterval) {
    Sync(now);
  } else if (!sync_due_) {
    sync_due_ = *last_sync_ + kSyncInterval;
  }
}

void ReceiverLog::SyncIfDue(SteadyTime now) {
  if (sync_due_ && now >= *sync_due_) Sync(now);
}

void ReceiverLog::Sync(SteadyTime now) {
  sync_due_.reset();
  last_sync_ = now;
  if (fd_.Valid() && fsync(fd_.Get()) != 0 && errno != EINVAL) Fail(LogProblem::kCannotSync, errno);
}

void ReceiverLog::Close() {
  if (!fd_.Valid()) return;
  if (sync_due_) fsync(fd_.Get());
  sync_due_.reset();
  fd_.Reset();
  day_.clear();
}

void ReceiverLog::Fail(LogProblem problem, int error) {
  fd_.Reset();
  day_.clear();
  sync_due_.reset();
  const LogStatus failed{problem, path_, error};
  // Told once per reason: a full disk fails every frame the same way.
  if (failed.problem != status_.problem || failed.path != status_.path ||
      failed.error != status_.error) {
    status_ = failed;
    if (on_change) on_change(status_);
  }
}

}  // namespace veskar1
