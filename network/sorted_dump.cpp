// The external sort behind a fetched frame dump: sorted runs in an unlinked scratch file, merged
// a bounded number at a time.
#include "network/sorted_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "decoder/file_error.h"
#include "decoder/hex.h"
#include "decoder/timestamp_text.h"
#include "export/atomic_file.h"

namespace veskar1 {

namespace {

// Bytes buffered before a write to the scratch file or the dump, and read at once from a run.
constexpr std::size_t kIoBytes = std::size_t{64} << 10;
// A frame in the scratch file: its time, its length, then its bytes.
constexpr std::size_t kRecordHead = sizeof(std::int64_t) + sizeof(std::uint32_t);
// What the heap spends on a frame beside its bytes: the frame's own size and the allocation's.
constexpr std::size_t kHeldOverhead = sizeof(SharedFrame) + 16;
// Frames merged between two looks at the stop.
constexpr std::uint64_t kStopCheckFrames = 4096;

bool SameFrame(const SharedFrame& a, const SharedFrame& b) {
  return a.time_ms == b.time_ms && a.ax25 == b.ax25;
}

bool Stopped(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

}  // namespace

bool DumpOrder(const SharedFrame& a, const SharedFrame& b) {
  return a.time_ms != b.time_ms ? a.time_ms < b.time_ms : a.ax25 < b.ax25;
}

void AppendDumpLine(const SharedFrame& frame, std::string& out) {
  std::string iso = IsoUtcMilliseconds(frame.time_ms);  // "YYYY-MM-DDTHH:MM:SS.mmmZ"
  iso[10] = ' ';
  iso.pop_back();
  if (iso.ends_with(".000")) iso.resize(iso.size() - 4);
  out += iso;
  out.push_back('|');
  AppendHex(frame.ax25, out);
  out.push_back('\n');
}

std::string FrameDumpText(const std::vector<SharedFrame>& frames) {
  std::string text;
  for (const SharedFrame& f : frames) AppendDumpLine(f, text);
  return text;
}

// A file without a name in the dump's folder: O_TMPFILE where the system has it, else a unique
// name removed at once. Frames are appended through a buffer and read back by byte range.
class SortedDump::Scratch {
 public:
  static std::unique_ptr<Scratch> Make(const std::filesystem::path& folder, std::string& error) {
    int fd = -1;
#if defined(O_TMPFILE)
    fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
      std::string name = (folder / ".veskar1_sort.XXXXXX").string();
      fd = mkostemp(name.data(), O_CLOEXEC);
      if (fd >= 0) unlink(name.c_str());
    }
    if (fd < 0) {
      error = FileError(folder, "cannot make a scratch file for sorting the frames", errno);
      return nullptr;
    }
    return std::unique_ptr<Scratch>(new Scratch(fd, folder));
  }
  ~Scratch() { close(fd_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  int Fd() const { return fd_; }
  std::uint64_t Size() const { return written_ + buffer_.size(); }

  // A frame's length is kept in 32 bits: a page, and so a frame, is far smaller.
  bool Append(const SharedFrame& frame, std::string& error) {
    const auto size = static_cast<std::uint32_t>(frame.ax25.size());
    char head[kRecordHead];
    std::memcpy(head, &frame.time_ms, sizeof frame.time_ms);
    std::memcpy(head + sizeof frame.time_ms, &size, sizeof size);
    buffer_.append(head, sizeof head);
    buffer_.append(reinterpret_cast<const char*>(frame.ax25.data()), frame.ax25.size());
    return buffer_.size() < kIoBytes || Flush(error);
  }

  bool Flush(std::string& error) {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = pwrite(fd_, buffer_.data() + done, buffer_.size() - done,
                               static_cast<off_t>(written_ + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = FileError(folder_, "cannot write the scratch file for sorting the frames",
                          n < 0 ? errno : EIO);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    written_ += buffer_.size();
    buffer_.clear();
    return true;
  }

  // Empties the file for the next merge pass. Should the truncation fail, the runs written next
  // go over the old bytes all the same.
  void Clear() {
    buffer_.clear();
    written_ = 0;
    [[maybe_unused]] const int truncated = ftruncate(fd_, 0);
  }

  const std::filesystem::path& Folder() const { return folder_; }

 private:
  Scratch(int fd, std::filesystem::path folder) : fd_(fd), folder_(std::move(folder)) {}

  int fd_;
  std::filesystem::path folder_;
  std::string buffer_;
  std::uint64_t written_ = 0;
};

namespace {

// The frames of one run, read back in order through a small buffer.
class RunReader {
 public:
  RunReader(int fd, std::uint64_t begin, std::uint64_t end) : fd_(fd), pos_(begin), end_(end) {}

  // The next frame into frame; false at the end of the run or on a failed read (Failed()).
  bool Next(SharedFrame& frame) {
    if (pos_ == end_ && taken_ == buffer_.size()) return false;
    char head[kRecordHead];
    std::uint32_t size = 0;
    if (!Read(head, sizeof head)) return false;
    std::memcpy(&frame.time_ms, head, sizeof frame.time_ms);
    std::memcpy(&size, head + sizeof frame.time_ms, sizeof size);
    frame.ax25.resize(size);
    return Read(reinterpret_cast<char*>(frame.ax25.data()), size);
  }
  int Failed() const { return failed_; }  // an errno value, or 0

 private:
  bool Read(char* out, std::size_t n) {
    while (n > 0) {
      if (taken_ == buffer_.size() && !Fill()) return false;
      const std::size_t step = std::min(n, buffer_.size() - taken_);
      std::memcpy(out, buffer_.data() + taken_, step);
      taken_ += step;
      out += step;
      n -= step;
    }
    return true;
  }
  bool Fill() {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kIoBytes, end_ - pos_));
    if (want == 0) {
      failed_ = EIO;  // a record goes past its run: the file changed under us
      return false;
    }
    buffer_.resize(want);
    ssize_t n;
    do {
      n = pread(fd_, buffer_.data(), want, static_cast<off_t>(pos_));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      failed_ = n < 0 ? errno : EIO;
      buffer_.clear();
      return false;
    }
    buffer_.resize(static_cast<std::size_t>(n));
    taken_ = 0;
    pos_ += static_cast<std::uint64_t>(n);
    return true;
  }

  int fd_;
  std::uint64_t pos_, end_;
  std::string buffer_;
  std::size_t taken_ = 0;
  int failed_ = 0;
};

enum class MergeEnd { kDone, kStopped, kFailed };

// Merges sorted runs of fd, handing each frame and time once to emit (which returns false to end
// the merge); error is set when a run cannot be read.
template <typename Emit>
MergeEnd MergeRuns(int fd, const std::filesystem::path& folder,
                   const std::vector<std::pair<std::uint64_t, std::uint64_t>>& runs, Emit&& emit,
                   const std::atomic<bool>* stop, std::string& error) {
  struct Source {
    RunReader reader;
    SharedFrame frame;
    bool live = false;
  };
  std::vector<Source> sources;
  sources.reserve(runs.size());
  for (const auto& [begin, end] : runs) sources.push_back({RunReader(fd, begin, end), {}, false});
  auto advance = [&](Source& s) {
    s.live = s.reader.Next(s.frame);
    if (!s.live && s.reader.Failed() != 0) {
      error = FileError(folder, "cannot read the scratch file for sorting the frames",
                        s.reader.Failed());
      return false;
    }
    return true;
  };
  for (Source& s : sources) {
    if (!advance(s)) return MergeEnd::kFailed;
  }
  SharedFrame last;
  bool any = false;
  for (std::uint64_t n = 1;; ++n) {
    if (n % kStopCheckFrames == 0 && Stopped(stop)) return MergeEnd::kStopped;
    Source* first = nullptr;
    for (Source& s : sources) {
      if (s.live && (first == nullptr || DumpOrder(s.frame, first->frame))) first = &s;
    }
    if (first == nullptr) return MergeEnd::kDone;
    if (!any || !SameFrame(last, first->frame)) {
      if (!emit(first->frame)) return MergeEnd::kFailed;
      any = true;
      std::swap(last, first->frame);  // the reader refills the old buffer of `last`
    }
    if (!advance(*first)) return MergeEnd::kFailed;
  }
}

}  // namespace

SortedDump::SortedDump(std::filesystem::path dump, SortedDumpLimits limits)
    : dump_(std::move(dump)), limits_(limits) {
  limits_.merge_ways = std::max<std::size_t>(limits_.merge_ways, 2);
}

SortedDump::~SortedDump() = default;

bool SortedDump::Add(SharedFrame frame) {
  if (!error_.empty()) return false;
  held_bytes_ += frame.ax25.size() + kHeldOverhead;
  held_.push_back(std::move(frame));
  return held_bytes_ < limits_.run_bytes || SpillRun();
}

bool SortedDump::SpillRun() {
  if (scratch_ == nullptr) {
    std::filesystem::path folder = dump_.parent_path();
    if (folder.empty()) folder = ".";
    scratch_ = Scratch::Make(folder, error_);
    if (scratch_ == nullptr) return false;
  }
  std::sort(held_.begin(), held_.end(), DumpOrder);
  held_.erase(std::unique(held_.begin(), held_.end(), SameFrame), held_.end());
  Run run;
  run.begin = scratch_->Size();
  for (const SharedFrame& f : held_) {
    if (!scratch_->Append(f, error_)) return false;
  }
  if (!scratch_->Flush(error_)) return false;
  run.end = scratch_->Size();
  runs_.push_back(run);
  held_.clear();
  held_bytes_ = 0;
  return true;
}

SortedDumpResult SortedDump::Commit(const std::atomic<bool>* stop) {
  SortedDumpResult result;
  if (Stopped(stop)) {
    result.stopped = true;
    return result;
  }
  auto fail = [&](MergeEnd end) {
    if (end == MergeEnd::kStopped) {
      result.stopped = true;
    } else {
      result.error = error_;
    }
    return result;
  };
  if (!error_.empty()) return fail(MergeEnd::kFailed);
  if (!runs_.empty() && !held_.empty() && !SpillRun()) return fail(MergeEnd::kFailed);
  result.runs = runs_.size();
  using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

  // Passes over the scratch files until few enough runs are left to merge into the dump.
  std::unique_ptr<Scratch> other;
  while (runs_.size() > limits_.merge_ways) {
    if (other == nullptr) {
      other = Scratch::Make(scratch_->Folder(), error_);
      if (other == nullptr) return fail(MergeEnd::kFailed);
    }
    other->Clear();
    std::vector<Run> merged;
    for (std::size_t i = 0; i < runs_.size(); i += limits_.merge_ways) {
      Ranges group;
      for (std::size_t j = i; j < std::min(runs_.size(), i + limits_.merge_ways); ++j) {
        group.emplace_back(runs_[j].begin, runs_[j].end);
      }
      Run run;
      run.begin = other->Size();
      const MergeEnd end = MergeRuns(
          scratch_->Fd(), scratch_->Folder(), group,
          [&](const SharedFrame& f) { return other->Append(f, error_); }, stop, error_);
      if (end != MergeEnd::kDone || !other->Flush(error_)) return fail(end);
      run.end = other->Size();
      merged.push_back(run);
    }
    runs_ = std::move(merged);
    std::swap(scratch_, other);
  }

  AtomicFile file(dump_);
  std::string text;
  auto write_line = [&](const SharedFrame& f) {
    AppendDumpLine(f, text);
    ++result.frames;
    if (text.size() < kIoBytes) return true;
    const bool written = file.Write(text);
    text.clear();
    return written;
  };
  if (runs_.empty()) {
    std::sort(held_.begin(), held_.end(), DumpOrder);
    held_.erase(std::unique(held_.begin(), held_.end(), SameFrame), held_.end());
    for (const SharedFrame& f : held_) {
      if (!write_line(f)) break;
    }
    held_.clear();
    held_bytes_ = 0;
  } else {
    Ranges all;
    for (const Run& r : runs_) all.emplace_back(r.begin, r.end);
    const MergeEnd end =
        MergeRuns(scratch_->Fd(), scratch_->Folder(), all, write_line, stop, error_);
    if (end == MergeEnd::kStopped || !error_.empty()) return fail(end);
  }
  file.Write(text);
  const WriteResult written = file.Commit();
  if (!written.ok()) {
    result.error = written.error;
    result.frames = 0;
  }
  return result;
}

}  // namespace veskar1
