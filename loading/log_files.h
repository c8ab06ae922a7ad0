// Loading log files into the store: one file, or a list of them in order, with progress, a way
// to stop, and a result per file. Both front ends load through here.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/frame_walker.h"
#include "decoder/log_reader.h"
#include "decoder/record_store.h"

namespace veskar1 {

struct LoadProgress {
  std::size_t file_index = 0;  // the file being read, from 0, of LoadLogFiles' list
  std::uint64_t bytes_read = 0;
  std::uint64_t bytes_total = 0;  // 0 when unknown
  std::uint64_t records = 0;      // records this file has appended so far
  std::string_view timestamp;     // the timestamp text in force
};

struct LoadOptions {
  // Called after every block read (about kBlockSize bytes); return false to stop the load.
  // Records appended until then stay in the store.
  std::function<bool(const LoadProgress&)> progress;
};

struct LoadResult {
  bool opened = false;   // false: the file could not be read at all; error says why
  bool stopped = false;  // the progress callback asked to stop
  std::string error;     // empty when the file was read to its end
  LoadStats stats;
  bool frame_dump = false;             // read as a frame dump (loading/frame_dump.h)
  std::uint64_t lines_not_frames = 0;  // a dump's lines that held no frame, skipped
  bool ok() const { return opened && error.empty(); }
};

// Reading block size of LoadLogFile.
inline constexpr std::size_t kBlockSize = std::size_t{1} << 20;

// Reads one KISS log file, or a frame dump (a file that LooksLikeFrameDump), and appends its
// telemetry records to the store. The records read,
// all of them or those before a stop or a failure, are published when it returns.
LoadResult LoadLogFile(const std::filesystem::path& path, RecordStore& store,
                       const LoadOptions& options = {});

struct FileLoad {
  std::filesystem::path path;
  LoadResult result;
};

struct FilesLoad {
  std::vector<FileLoad> files;      // one per file started, in order
  std::filesystem::path last_read;  // the last file actually read; exports are named after it
  bool stopped = false;             // the progress callback asked to stop
  bool ok() const;                  // every file read to its end
};

struct LoadFilesOptions {
  // Called after every block read; return false to stop the whole load.
  std::function<bool(const LoadProgress&)> progress;
  // Called after each file, once its records are published.
  std::function<void(const FileLoad&)> file_done;
  // When given and set (from any thread), the load stops before the next file or after the block
  // being read: a list of small files has no block boundary for progress to stop at.
  const std::atomic<bool>* stop = nullptr;
};

// Reads log files in the order given into one run of records. A file that cannot be read is
// reported in its result and the next one is read; a stop ends the load after the records read
// so far.
FilesLoad LoadLogFiles(const std::vector<std::filesystem::path>& paths, RecordStore& store,
                       const LoadFilesOptions& options = {});

struct FrameVisit {
  bool opened = false;
  bool stopped = false;
  std::string error;  // empty when the file was read to its end
  bool frame_dump = false;
  std::uint64_t frames = 0;  // frames visited (timestamp frames are not)
  bool ok() const { return opened && error.empty(); }
};

// Visits every frame of a KISS log or a frame dump with the timestamp text in force, as
// LoadLogFile would read them, without a store: for work on the frames themselves. A stop set
// from any thread ends the walk after the block being read.
FrameVisit VisitLogFrames(const std::filesystem::path& path, const FrameWalker::Visitor& visitor,
                          const std::atomic<bool>* stop = nullptr);

}  // namespace veskar1
