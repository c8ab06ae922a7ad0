// Where the batch tool looks for conf.ini: beside its program, then in the window's per-user
// configuration folder, so both front ends read the same settings.
#pragma once

#include <filesystem>

#include "settings/settings.h"

namespace veskar1::cli {

// The folder of the running program; empty where it cannot be told.
std::filesystem::path ProgramFolder();
// The window's per-user configuration folder (QStandardPaths::AppConfigLocation on Linux).
std::filesystem::path UserConfigFolder();
// The settings file named by --config replaces the search of the two folders for every setting
// the tool reads (LOG_PATH, LIMITS_FILE, the station's keys).
void UseSettingsFile(std::filesystem::path file);
// The settings of the file named by UseSettingsFile, else of the first conf.ini of the two
// folders, or the defaults.
Settings ToolSettings();

}  // namespace veskar1::cli
