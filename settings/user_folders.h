// The per-user data and settings folders, as the window's QStandardPaths::AppDataLocation and
// AppConfigLocation give them on Linux, for the core and the batch tool that do without Qt.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace veskar1 {

// The name of the per-user folders: the program's kAppName (decoder/program.h), which the settings,
// a floor of their own, cannot include; a test holds the two equal.
inline constexpr std::string_view kUserFolderName = "veskar1-decoder";

// $variable (when absolute) or $HOME/home_relative, then the program's folder; empty when neither
// variable is set.
inline std::filesystem::path UserFolder(const char* variable, const char* home_relative) {
  if (const char* base = std::getenv(variable); base != nullptr && base[0] == '/') {
    return std::filesystem::path(base) / kUserFolderName;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / home_relative / kUserFolderName;
  }
  return {};
}

// $XDG_DATA_HOME or ~/.local/share, then "veskar1-decoder".
inline std::filesystem::path UserDataFolder() {
  return UserFolder("XDG_DATA_HOME", ".local/share");
}

// The element sets fetched from the network over time, in the data folder; empty without one.
inline constexpr std::string_view kElementHistoryName = "veskar1_elements.txt";
inline std::filesystem::path ElementHistoryFile() {
  const std::filesystem::path folder = UserDataFolder();
  return folder.empty() ? folder : folder / kElementHistoryName;
}

// $XDG_CONFIG_HOME or ~/.config, then "veskar1-decoder".
inline std::filesystem::path UserConfigFolder() { return UserFolder("XDG_CONFIG_HOME", ".config"); }

}  // namespace veskar1
