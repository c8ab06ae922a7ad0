// A whole file read into memory, refused unread when it is no regular file or larger than a
// bound: the settings, limits and element files a user names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace veskar1 {

// The file's text, or (reason not empty) why it was not read: an errno text ("No such file or
// directory", "Is a directory"), "not a regular file", or TooLargeText. A FIFO is never waited on.
struct FileText {
  std::string text;
  std::string reason;
};

FileText ReadBoundedFile(const std::filesystem::path& path, std::uintmax_t max_bytes);

// "larger than N MiB" for a bound of N MiB.
std::string TooLargeText(std::uintmax_t max_bytes);

}  // namespace veskar1
