// The files a run read besides its logs, kept for the exports' check.
#include "cli/files_read.h"

#include <iostream>
#include <vector>

#include "cli/error_lines.h"
#include "export/writers.h"

namespace veskar1::cli {

namespace {
// Filled before any export is written, from the main thread only.
std::vector<OtherFileRead>& Kept() {
  static std::vector<OtherFileRead> files;
  return files;
}
}  // namespace

void KeepFileRead(const std::filesystem::path& path, std::string_view what) {
  if (!path.empty()) Kept().push_back({path, std::string(what)});
}

std::string FileReadTargetError(const std::filesystem::path& target) {
  return OtherFileTargetError(target, Kept());
}

bool WriteExport(const std::filesystem::path& target, const std::function<WriteResult()>& write,
                 std::ostream& out) {
  std::string error = FileReadTargetError(target);
  if (error.empty()) error = write().error;
  if (!error.empty()) {
    ErrorLine(error);
    return false;
  }
  out << target.string() << " written\n";
  return true;
}

}  // namespace veskar1::cli
