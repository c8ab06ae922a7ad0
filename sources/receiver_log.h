// The receiver log: every frame a live source receives, as the TNC sent it, preceded by a
// timestamp frame of its arrival, appended to one KISS log per UTC day. It opens in this program
// exactly as a receiver's log does. POSIX only (write, fsync).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "decoder/kiss_deframer.h"
#include "sources/source_status.h"
#include "sources/unique_fd.h"

namespace veskar1 {

using SteadyTime = std::chrono::steady_clock::time_point;

// "veskar1_YYYYMMDD.kss" of the UTC day holding ms_since_1970.
std::string DailyLogName(std::uint64_t ms_since_1970);

// The KISS content of the timestamp frame written before a frame that arrived at ms_since_1970:
// command byte 9, then "YYYY-MM-DD HH:MM:SS.mmm0 UTC", which reads back as exactly that text.
std::vector<std::uint8_t> ArrivalTimestampContent(std::uint64_t ms_since_1970);

// The per-user folder of daily logs when conf.ini names none, as the window's
// QStandardPaths::AppDataLocation gives it on Linux: $XDG_DATA_HOME (or ~/.local/share), then
// "veskar1-decoder/logs". Empty when neither variable is set.
std::filesystem::path DefaultReceiverLogFolder();

class ReceiverLog {
 public:
  // Daily files "veskar1_YYYYMMDD.kss" in folder; create_folder makes the folder (and its
  // parents) when missing, as for the per-user default; a folder the user named must exist.
  static ReceiverLog Daily(std::filesystem::path folder, bool create_folder);
  // Every frame into one file, whatever the day.
  static ReceiverLog SingleFile(std::filesystem::path file);

  ReceiverLog(ReceiverLog&&) noexcept;
  ReceiverLog& operator=(ReceiverLog&&) = delete;
  ~ReceiverLog();  // Close()

  // Appends the timestamp frame and the frame (KISS content, command byte first) in one write,
  // opening the day's file first when the day changed or the log was not writing. Only a regular
  // file (or none yet) is written to, opened without waiting. A frame the file could not take is
  // counted, reported through on_change and never stops the caller.
  void Write(Bytes frame, std::uint64_t arrival_ms, SteadyTime now);
  // When the last frames written still wait for fsync: the time it is due (at most once a
  // second, so a power cut loses at most the last second); none when all is on disk.
  std::optional<SteadyTime> SyncDue() const { return sync_due_; }
  // Syncs when due by now.
  void SyncIfDue(SteadyTime now);
  // Syncs and closes the file; a later Write opens it again.
  void Close();

  bool Logging() const { return status_.Logging(); }
  // Writing to a file, or not and why.
  const LogStatus& Status() const { return status_; }
  // "not logging: <reason>" while frames cannot be written, else empty.
  std::string Problem() const;
  // The file written last, or that the next frame of a day would go to before any is written.
  const std::filesystem::path& CurrentPath() const { return path_; }
  // The file a frame arriving at ms_since_1970 goes to.
  std::filesystem::path PathFor(std::uint64_t ms_since_1970) const {
    return folder_.empty() ? path_ : folder_ / DailyLogName(ms_since_1970);
  }
  // Every file written to, in the order first written.
  const std::vector<std::filesystem::path>& FilesWritten() const { return written_; }
  // Frames that could not be written (none of their bytes are in any file).
  // Safe to read on any thread while the source's thread writes.
  std::int64_t FramesNotLogged() const { return frames_not_logged_.load(std::memory_order_relaxed); }

  // Told when a file is opened (at the start and when logging resumes) and when writing fails
  // (a new reason each time); runs on the writing thread.
  std::function<void(const LogStatus&)> on_change;

 private:
  ReceiverLog(std::filesystem::path folder, std::filesystem::path file, bool create_folder);
  bool OpenFor(std::uint64_t arrival_ms);
  void Fail(LogProblem problem, int error);
  void Sync(SteadyTime now);

  std::filesystem::path folder_;  // empty for a single file
  std::filesystem::path path_;
  bool create_folder_ = false;
  std::string day_;  // the day file open, "" for none
  UniqueFd fd_;
  LogStatus status_;
  bool announce_ = true;  // "logging to" is told after the first frame written
  std::optional<SteadyTime> sync_due_;
  std::optional<SteadyTime> last_sync_;
  std::vector<std::filesystem::path> written_;
  std::atomic<std::int64_t> frames_not_logged_{0};
  std::vector<std::uint8_t> buffer_;
};

}  // namespace veskar1
