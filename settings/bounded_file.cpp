// Reading a whole file of bounded size.
#include "settings/bounded_file.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <string_view>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace veskar1 {
namespace {

constexpr std::string_view kNotRegular = "not a regular file";

std::string ErrnoText(int err) { return std::generic_category().message(err); }

}  // namespace

// The bound is shown in whole MiB rounded down: 1.5 MiB shows as "1", and any bound under 1 MiB
// shows as "0".
std::string TooLargeText(std::uintmax_t max_bytes) {
  return "larger than " + std::to_string(max_bytes >> 20) + " MiB";
}

#if defined(_WIN32)

// The type check goes by path and comes before the open. The size is only checked while reading,
// so up to one chunk past max_bytes is read before the function stops.
FileText ReadBoundedFile(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  FileText read;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) {
    read.reason = ec.message();
  } else if (std::filesystem::is_directory(status)) {
    read.reason = ErrnoText(EISDIR);
  } else if (!std::filesystem::is_regular_file(status)) {
    read.reason = kNotRegular;
  }
  if (!read.reason.empty()) return read;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    read.reason = ErrnoText(errno);
    return read;
  }
  std::array<char, 4096> chunk;
  // The last short chunk sets failbit but still has gcount above zero, so it is appended. The loop
  // ends when a read returns nothing.
  while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
    read.text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    if (read.text.size() > max_bytes) {
      read.reason = TooLargeText(max_bytes);
      return read;
    }
  }
  // bad() tells a read error apart from the normal end of file.
  if (in.bad()) read.reason = ErrnoText(EIO);
  return read;
}

#else

// fstat works on the opened descriptor, so the type and size checks apply to the very file that is
// then read.
FileText ReadBoundedFile(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  FileText read;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    read.reason = ErrnoText(errno);
    return read;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    read.reason = ErrnoText(errno);
  } else if (S_ISDIR(st.st_mode)) {
    read.reason = ErrnoText(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    read.reason = kNotRegular;
  } else if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
    read.reason = TooLargeText(max_bytes);
  } else {
    // The file may grow after fstat: one byte past the bound is read to tell.
    std::array<char, 4096> chunk;
    for (;;) {
      const ssize_t n = ::read(fd, chunk.data(), chunk.size());
      // A read interrupted by a signal is retried.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        read.reason = ErrnoText(errno);
        break;
      }
      if (n == 0) break;
      read.text.append(chunk.data(), static_cast<std::size_t>(n));
      if (read.text.size() > max_bytes) {
        read.reason = TooLargeText(max_bytes);
        break;
      }
    }
  }
  // Reached on every path after a successful open, so the descriptor is always closed.
  close(fd);
  return read;
}

#endif

}  // namespace veskar1
