// The one form of a file error message: "path: what: reason", as the window's status line and
// the batch tool's standard error show it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace veskar1 {

// err is an errno value; 0 leaves the reason out.
inline std::string FileError(const std::filesystem::path& path, std::string_view what, int err) {
  std::string message = path.string();
  message += ": ";
  message += what;
  if (err != 0) {
    message += ": ";
    message += std::generic_category().message(err);
  }
  return message;
}

}  // namespace veskar1
