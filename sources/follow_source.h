// Following a growing log, like tail -f: the file is read, then what another program appends to
// it. A file that is truncated, rewritten in place or replaced is read again from its start, and
// the status says so. KISS logs and SatNOGS frame dumps are told apart as Open tells them. On
// Linux the waits block on inotify (no processor time without appends); elsewhere the file is
// looked at once a second.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "loading/frame_dump.h"
#include "sources/live_source.h"
#include "sources/unique_fd.h"

namespace veskar1 {

class FollowSource : public LiveSource {
 public:
  FollowSource(RecordStore& store, SourceCallbacks callbacks, std::filesystem::path path);

 protected:
  void Run() override;

 private:
  enum class Format { kUndecided, kKiss, kDump };

  // Opens the path when it names a regular file, never blocking (a FIFO would wait for a writer,
  // a device could stream for ever); none with the cause (kCannotOpen or kNotRegular) and error.
  UniqueFd OpenRegular(SourceCause& cause, int& error) const;
  // Reads from the current position to the end; false on a read error (reported) or the stop.
  bool ReadToEnd();
  void Feed(Bytes data);
  // Remembers the first and the latest bytes read, by which a rewrite is told from an append.
  void Remember(Bytes data);
  // Whether the file still holds the bytes read from it where they were read.
  bool SameContent() const;
  // Looks at the file after a change: reopens a replaced file, rewinds a truncated or rewritten
  // one, ends on something that is no regular file.
  void Check();
  void Restart(SourceCause why);
  // inotify watches: the file itself (appends through any name or link), the folder of the name
  // given and the folder of the file it leads to (replacement of either).
  void Watch();
  bool OurEvent(int wd, const char* name) const;

  std::filesystem::path path_;
  UniqueFd fd_;
  std::uint64_t offset_ = 0;
  bool gone_ = false;
  bool ended_ = false;  // the path is no regular file any more
  Format format_ = Format::kUndecided;
  std::string undecided_;  // the first bytes, until they tell the format
  std::string head_;       // the first bytes of the file read
  std::string tail_;       // the bytes just before offset_
  std::unique_ptr<LogReader> kiss_;
  std::unique_ptr<FrameDumpReader> dump_;
  UniqueFd inotify_;
  int file_wd_ = -1;
  int folder_wd_ = -1;
  int target_folder_wd_ = -1;
  std::string name_;         // the file name given
  std::string target_name_;  // the file name the path leads to (through symbolic links)
};

}  // namespace veskar1
