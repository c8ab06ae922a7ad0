// The batch tool's settings folders.
#include "cli/config_folders.h"

#include <cstdlib>
#include <system_error>

namespace veskar1::cli {

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path UserConfigFolder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / "veskar1-decoder";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".config" / "veskar1-decoder";
  }
  return {};
}

namespace {
std::filesystem::path& NamedSettingsFile() {
  static std::filesystem::path file;
  return file;
}
}  // namespace

void UseSettingsFile(std::filesystem::path file) { NamedSettingsFile() = std::move(file); }

Settings ToolSettings() {
  if (!NamedSettingsFile().empty()) return ReadSettingsFile(NamedSettingsFile());
  return LoadSettings(ProgramFolder(), UserConfigFolder());
}

}  // namespace veskar1::cli
