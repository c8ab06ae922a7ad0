// The orbit a front end works with, set up from the settings: which element file (one named by
// the user, else the settings' ELEMENTS_FILE, else the history of fetched sets), the sets of the
// one satellite it is about, and the station. Shared by the batch tool and the window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orbit/record_orbit.h"
#include "settings/settings.h"

namespace veskar1 {

struct OrbitSetup {
  std::optional<OrbitInputs> inputs;  // none without usable elements
  std::filesystem::path file;         // the element file read; empty when there was none to read
  // Each bad set ("file:line: reason") and a station key at fault ("LATITUDE ..."), in order;
  // the rest applies.
  std::vector<std::string> problems;
  // Why a file was read but gave no elements (cannot be read, no usable set, no set of
  // NORAD_ID, sets of several satellites); empty otherwise.
  std::string error;
};

// The element file: named when not empty, else settings.elements_file, else history when that
// file exists; empty when there is none.
std::filesystem::path ChooseElementFile(const Settings& settings,
                                        const std::filesystem::path& named,
                                        const std::filesystem::path& history);

// Reads `file` (ChooseElementFile's choice; empty: no elements) and the station's keys. Of the
// sets of several satellites it keeps NORAD_ID's, which must be among them; without NORAD_ID
// the file must hold one satellite.
OrbitSetup SetUpOrbit(const Settings& settings, const std::filesystem::path& file);

}  // namespace veskar1
