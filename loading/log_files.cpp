// Streaming log files through the log reader.
#include "loading/log_files.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <system_error>

#include "decoder/file_error.h"
#include "loading/frame_dump.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace veskar1 {

namespace {

// Deleter for the unique_ptr that owns an open log, so every return path closes it.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Opens a log without blocking: a file whose reads would wait (a kernel message file, a device
// behind a regular-looking name) then fails with EAGAIN instead of hanging the load. Regular files
// ignore O_NONBLOCK.
std::FILE* OpenForReading(const std::filesystem::path& path) {
  // Cleared so that a failing open reports its own errno, not one left by an earlier call.
  errno = 0;
#if defined(_WIN32)
  return _wfopen(path.c_str(), L"rb");
#else
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "rb");
  // When fdopen fails, the descriptor is closed here, and fdopen's errno is kept for the caller's
  // message.
  if (file == nullptr) {
    const int err = errno;
    close(fd);
    errno = err;
  }
  return file;
#endif
}

std::string ReadError(const std::filesystem::path& path, int err) {
  // EAGAIN comes from the non-blocking open when a read would wait; it gets its own message
  // instead of a read error.
  if (err == EAGAIN || err == EWOULDBLOCK) return FileError(path, "cannot read: would block", 0);
  return FileError(path, "read error", err);
}

// Feeds the file to reader (a LogReader or a FrameDumpReader), the first block having been read
// already to tell which.
template <typename Reader>
void ReadBlocks(const std::filesystem::path& path, std::FILE* file, std::uint8_t* block,
                std::size_t first_size, Reader& reader, const LoadOptions& options,
                LoadProgress& progress, LoadResult& result) {
  // Feeds a block, then reads another only if the last one was full, since a short block is the
  // end of the file; a file that is a whole number of blocks long ends with a read of 0 bytes,
  // which is not fed.
  Bytes data(block, first_size);
  bool full = first_size == kBlockSize;
  for (;;) {
    if (!data.empty()) reader.Feed(data);
    if (!full) return;
    // Progress is reported only between full blocks; a callback returning false stops the read
    // before the next block.
    if (options.progress) {
      progress.bytes_read = reader.Stats().bytes;
      progress.records = reader.Stats().records;
      progress.timestamp = reader.CurrentTimestamp();
      if (!options.progress(progress)) {
        result.stopped = true;
        return;
      }
    }
    errno = 0;
    const std::size_t n = std::fread(block, 1, kBlockSize, file);
    // errno is taken right after fread, before other calls can change it.
    const int err = errno;
    data = Bytes(block, n);
    full = n == kBlockSize;
    if (!full && std::ferror(file)) {
      // Bytes read before the error are still fed.
      if (n > 0) reader.Feed(data);
      result.error = ReadError(path, err);
      return;
    }
  }
}

template <typename Reader>
void ReadWith(Reader& reader, const std::filesystem::path& path, std::FILE* file,
              std::uint8_t* block, std::size_t first_size, RecordStore& store,
              const LoadOptions& options, LoadProgress& progress, LoadResult& result) {
  try {
    ReadBlocks(path, file, block, first_size, reader, options, progress, result);
  } catch (const std::bad_alloc&) {
    // The records appended so far stay; the store is whole after any failed append.
    result.error = FileError(path, "out of memory", 0);
  }
  // After a stop or an error, the records so far are published directly and the reader's Finish
  // does not run; only a clean end of file finishes the reader.
  if (result.stopped || !result.error.empty()) {
    store.Publish();
  } else {
    reader.Finish();
  }
  result.stats = reader.Stats();
}

}  // namespace

LoadResult LoadLogFile(const std::filesystem::path& path, RecordStore& store,
                       const LoadOptions& options) {
  LoadResult result;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A status error gives a status that is neither a directory nor existing, so that case and a
  // missing file fall through to the open, which reports its errno.
  if (std::filesystem::is_directory(status)) {
    result.error = FileError(path, "cannot read", EISDIR);
    return result;
  }
  // A FIFO or device would block or never end; logs are regular files.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    result.error = FileError(path, "cannot read: not a regular file", 0);
    return result;
  }
  std::unique_ptr<std::FILE, FileCloser> file(OpenForReading(path));
  if (!file) {
    result.error = FileError(path, "cannot open", errno);
    return result;
  }
  // Set once the file has opened, even if reading then fails, so LoadLogFiles can record it as the
  // last file read.
  result.opened = true;
  LoadProgress progress;
  const auto size = std::filesystem::file_size(path, ec);
  // A size that cannot be read gives a total of 0.
  progress.bytes_total = ec ? 0 : size;

  // The first block tells a frame dump from a KISS log.
  std::unique_ptr<std::uint8_t[]> head(new (std::nothrow) std::uint8_t[kBlockSize]);
  if (!head) {
    result.error = FileError(path, "out of memory", 0);
    return result;
  }
  errno = 0;
  const std::size_t n = std::fread(head.get(), 1, kBlockSize, file.get());
  // A read error in the first block skips detection: the bytes read go to a LogReader and are
  // published without Finish.
  if (n < kBlockSize && std::ferror(file.get())) {
    const int err = errno;
    LogReader reader(store);
    reader.Feed(Bytes(head.get(), n));
    store.Publish();
    result.stats = reader.Stats();
    result.error = ReadError(path, err);
    return result;
  }
  result.frame_dump =
      LooksLikeFrameDump(std::string_view(reinterpret_cast<const char*>(head.get()), n));
  if (result.frame_dump) {
    FrameDumpReader reader(store);
    // The head buffer serves as the block for every later read.
    ReadWith(reader, path, file.get(), head.get(), n, store, options, progress, result);
    result.lines_not_frames = reader.LinesNotFrames();
  } else {
    LogReader reader(store);
    ReadWith(reader, path, file.get(), head.get(), n, store, options, progress, result);
  }
  return result;
}

// True when every file loaded without error and no stop ended the run; an empty list that was not
// stopped is true.
bool FilesLoad::ok() const {
  for (const FileLoad& file : files) {
    if (!file.result.ok()) return false;
  }
  return !stopped;
}

FilesLoad LoadLogFiles(const std::vector<std::filesystem::path>& paths, RecordStore& store,
                       const LoadFilesOptions& options) {
  FilesLoad load;
  const auto stop_requested = [&options] {
    return options.stop != nullptr && options.stop->load(std::memory_order_relaxed);
  };
  // A stop is checked before each file and, through the progress callback, between the blocks of
  // the file being read.
  for (std::size_t i = 0; i < paths.size() && !load.stopped; ++i) {
    if (stop_requested()) {
      load.stopped = true;
      break;
    }
    LoadOptions file_options;
    if (options.progress || options.stop != nullptr) {
      // The callback refers to stop_requested and options by reference; it runs only inside the
      // LoadLogFile call below, while both still exist.
      file_options.progress = [&options, &stop_requested, i](const LoadProgress& p) {
        if (stop_requested()) return false;
        if (!options.progress) return true;
        LoadProgress with_index = p;
        with_index.file_index = i;
        return options.progress(with_index);
      };
    }
    load.files.push_back({paths[i], LoadLogFile(paths[i], store, file_options)});
    const FileLoad& done = load.files.back();
    if (done.result.opened) load.last_read = done.path;
    // A file stopped by its callback ends the loop; it is still recorded and passed to file_done.
    load.stopped = done.result.stopped;
    if (options.file_done) options.file_done(done);
  }
  return load;
}

FrameVisit VisitLogFrames(const std::filesystem::path& path, const FrameWalker::Visitor& visitor,
                          const std::atomic<bool>* stop) {
  FrameVisit visit;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A directory exists without being a regular file, so it gets this message too.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    visit.error = FileError(path, "cannot read: not a regular file", 0);
    return visit;
  }
  std::unique_ptr<std::FILE, FileCloser> file(OpenForReading(path));
  if (!file) {
    visit.error = FileError(path, "cannot open", errno);
    return visit;
  }
  visit.opened = true;
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[kBlockSize]);
  if (!block) {
    visit.error = FileError(path, "out of memory", 0);
    return visit;
  }
  FrameWalker walker(visitor);
  DumpFramer dump;
  bool first = true;
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
      visit.stopped = true;
      break;
    }
    errno = 0;
    const std::size_t n = std::fread(block.get(), 1, kBlockSize, file.get());
    const int err = errno;
    const Bytes data(block.get(), n);
    // Only the first block decides whether the file is a dump.
    if (first) {
      visit.frame_dump =
          LooksLikeFrameDump(std::string_view(reinterpret_cast<const char*>(data.data()), n));
      first = false;
    }
    if (visit.frame_dump) {
      // Dump lines become a timestamp frame and a data frame, which are passed straight to the
      // walker; KISS bytes are fed to the walker as read.
      dump.Feed(data, [&walker](Bytes frame) { walker.OnFrame(frame); });
    } else {
      walker.Feed(data);
    }
    // A short block ends the walk; the dump's last unterminated line is finished only on a clean
    // end, not after a read error.
    if (n < kBlockSize) {
      if (std::ferror(file.get())) {
        visit.error = ReadError(path, err);
      } else if (visit.frame_dump) {
        dump.Finish([&walker](Bytes frame) { walker.OnFrame(frame); });
      }
      break;
    }
  }
  // Frames visited before a stop or an error are still counted.
  visit.frames = walker.Frames();
  return visit;
}

}  // namespace veskar1
