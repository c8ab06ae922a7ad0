// Frames in any order into a frame dump sorted by time then bytes, each frame and time once, in
// memory that stays bounded whatever their number: frames gather in a run of bounded size, a full
// run is sorted and written to a scratch file beside the dump, and the runs are merged, a bounded
// number at a time, into the dump, which is written all or nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "network/sids.h"

namespace veskar1 {

struct SortedDumpLimits {
  // Frames held in memory (their bytes and bookkeeping) before they go to the scratch file.
  std::size_t run_bytes = std::size_t{16} << 20;
  // Runs read at once while merging; more runs are merged in passes.
  std::size_t merge_ways = 16;
};

struct SortedDumpResult {
  std::uint64_t frames = 0;  // lines in the dump: frames after duplicates were left out
  std::uint64_t runs = 0;    // runs that went to the scratch file (0: sorted in memory)
  bool stopped = false;      // the stop came first: no dump written
  std::string error;         // names the file and the reason; empty on success
  bool ok() const { return error.empty() && !stopped; }
};

class SortedDump {
 public:
  // The scratch files are made in dump's folder when the first run is full; each is unlinked as
  // soon as it is made, so no stop or crash leaves one behind.
  explicit SortedDump(std::filesystem::path dump, SortedDumpLimits limits = {});
  ~SortedDump();
  SortedDump(const SortedDump&) = delete;
  SortedDump& operator=(const SortedDump&) = delete;

  // False once a scratch file failed; Error() says why and later frames are dropped.
  bool Add(SharedFrame frame);
  const std::string& Error() const { return error_; }

  // Sorts and merges what was added into the dump, replacing it only when all is written. The
  // stop is looked at between runs of frames: a stopped merge writes nothing.
  SortedDumpResult Commit(const std::atomic<bool>* stop);

 private:
  class Scratch;
  struct Run {
    std::uint64_t begin = 0, end = 0;  // byte range in the scratch file
  };

  bool SpillRun();

  std::filesystem::path dump_;
  SortedDumpLimits limits_;
  std::vector<SharedFrame> held_;
  std::size_t held_bytes_ = 0;
  std::unique_ptr<Scratch> scratch_;  // the runs
  std::vector<Run> runs_;
  std::string error_;
};

// One dump line, "YYYY-MM-DD HH:MM:SS|HEX\n" (".mmm" after the seconds when the time has
// milliseconds), appended to out.
void AppendDumpLine(const SharedFrame& frame, std::string& out);

// The frame dump's text: a line per frame, in the order given.
std::string FrameDumpText(const std::vector<SharedFrame>& frames);

// The order of the dump: time, then the frame's bytes.
bool DumpOrder(const SharedFrame& a, const SharedFrame& b);

}  // namespace veskar1
