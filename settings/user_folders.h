// The per-user data folder, as the window's QStandardPaths::AppDataLocation gives it on Linux,
// for the core and the batch tool that do without Qt.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace veskar1 {

inline constexpr const char* kAppDataFolderName = "veskar1-decoder";

// $XDG_DATA_HOME (when absolute) or ~/.local/share, then "veskar1-decoder"; empty when neither
// variable is set.
inline std::filesystem::path UserDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / kAppDataFolderName;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".local" / "share" / kAppDataFolderName;
  }
  return {};
}

}  // namespace veskar1
