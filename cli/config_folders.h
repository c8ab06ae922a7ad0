// Where the batch tool looks for conf.ini: beside its program, then in the window's per-user
// configuration folder, so both front ends read the same settings; and the run's settings, read
// once.
#pragma once

#include <filesystem>
#include <string>

#include "settings/settings.h"

namespace veskar1::cli {

// The folder of the running program; empty where it cannot be told.
std::filesystem::path ProgramFolder();

// Reads the run's settings once: the file named by --config (named, when not empty) replaces the
// search of the two folders for every setting the tool reads (LOG_PATH, LIMITS_FILE, the
// station's keys); else the first conf.ini of the two folders; else the defaults. The file read
// and the token file it names are kept from the exports (cli/files_read.h). Returns
// "<file>: cannot read the settings file: <reason>" when the file cannot be read (the settings
// are then the defaults), else empty.
std::string LoadToolSettings(const std::filesystem::path& named);
// The settings LoadToolSettings read; when it has not run, those of the two folders, read now.
const Settings& ToolSettings();
// The run's decimal point, for every export and message that writes a number with one: the
// locale's, read on first use (main sets the locale before any).
const std::string& RunDecimalPoint();
// Where they came from: the file, or "conf.ini (none found)".
const std::string& ToolSettingsSource();

}  // namespace veskar1::cli
