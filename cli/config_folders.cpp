// The batch tool's settings folders and its settings.
#include "cli/config_folders.h"

#include <optional>
#include <system_error>

#include "cli/files_read.h"
#include "decoder/display_text.h"
#include "settings/user_folders.h"

namespace veskar1::cli {

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  // Reads the Linux /proc/self/exe link through the error_code overload, so a missing link gives
  // an empty path instead of an exception.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

namespace {

struct RunSettings {
  Settings settings;
  std::string source;
};

// Set once, before any source, load or network command starts, and only read after.
std::optional<RunSettings>& Kept() {
  // Empty until LoadToolSettings runs; ToolSettings and ToolSettingsSource load the searched
  // settings on first use if it never did.
  static std::optional<RunSettings> kept;
  return kept;
}

}  // namespace

std::string LoadToolSettings(const std::filesystem::path& named) {
  RunSettings run;
  std::optional<std::filesystem::path> file = named;
  if (named.empty()) {
    // With no --config, the two folders are searched; FindSettingsFile yields no value when
    // neither holds a settings file.
    file = FindSettingsFile(SettingsFileCandidates(ProgramFolder(), UserConfigFolder()));
  }
  std::string error;
  if (file) {
    SettingsRead read = ReadSettings(*file);
    // The settings are taken from whatever the read produced, even when read.error is set.
    run.settings = std::move(read.settings);
    run.source = file->string();
    error = std::move(read.error);
    // The file is kept from the exports even when reading it failed.
    KeepFileRead(*file, "the settings file read");
    // The token file is kept only when the settings name a non-empty path.
    if (run.settings.token_file && !run.settings.token_file->empty()) {
      KeepFileRead(*run.settings.token_file, "the token file the settings name");
    }
  } else {
    run.source = std::string(kSettingsFileName) + " (none found)";
  }
  // Replaces anything kept before, so a second call overrides the first.
  Kept() = std::move(run);
  return error;
}

const std::string& RunDecimalPoint() {
  // Read once on the first call; a locale change made after that is not seen.
  static const std::string point = LocaleDecimalPoint();
  return point;
}

const Settings& ToolSettings() {
  if (!Kept()) LoadToolSettings({});
  return Kept()->settings;
}

const std::string& ToolSettingsSource() {
  if (!Kept()) LoadToolSettings({});
  return Kept()->source;
}

}  // namespace veskar1::cli
