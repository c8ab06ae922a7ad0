// The files the batch tool's run read besides its logs: the settings file, the limits file and
// the token file the settings name (an elements file joins with one call). No export replaces one
// of them, as none replaces a log.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "export/atomic_file.h"

namespace veskar1::cli {

// Adds path to the files the exports keep away from; what names it in the refusal ("the limits
// file read").
void KeepFileRead(const std::filesystem::path& path, std::string_view what);

// "<target>: not written: it is the limits file read" when target is one of the files kept,
// else empty.
std::string FileReadTargetError(const std::filesystem::path& target);

// Runs write unless target is one of the files kept; says "<target> written" on out, or why not
// on standard error. False when nothing was written.
bool WriteExport(const std::filesystem::path& target, const std::function<WriteResult()>& write,
                 std::ostream& out);

}  // namespace veskar1::cli
