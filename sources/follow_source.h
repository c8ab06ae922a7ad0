// Following a growing log, like tail -f: the file is read, then what another program appends to
// it. A file that is truncated or replaced is read again from its start, and the status says so.
// On Linux the waits block on inotify (no processor time without appends); elsewhere the file is
// looked at once a second.
#pragma once

#include <filesystem>
#include <memory>

#include "decoder/frame_walker.h"
#include "sources/live_source.h"

namespace veskar1 {

class FollowSource : public LiveSource {
 public:
  FollowSource(RecordStore& store, SourceCallbacks callbacks, std::filesystem::path path);
  ~FollowSource() override { Stop(); }
  // The followed file's counts since it was last read from its start.
  LoadStats Stats() const;

 protected:
  void Run() override;

 private:
  // Reads from the current position to the end; false on a read error (reported).
  bool ReadToEnd();
  // Looks at the file after a change: reopens a replaced file, rewinds a truncated one.
  void Check();
  void Restart(std::string why);
  // Readers for a file read from its start: no timestamp in force.
  void NewReaders();

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t offset_ = 0;
  bool gone_ = false;
  std::unique_ptr<LogReader> reader_;
  // Walks the same bytes for SourceCallbacks::frames, when it is set.
  std::unique_ptr<FrameWalker> walker_;
  mutable std::mutex stats_mutex_;
  LoadStats stats_;
};

}  // namespace veskar1
