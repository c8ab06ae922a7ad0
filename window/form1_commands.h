// Small helpers of the main window's commands: paths between Qt and the core, and the per-user
// folder searched for the settings file.
#pragma once

#include <QString>
#include <filesystem>

namespace veskar1::window {

inline std::filesystem::path ToPath(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}
inline QString FromPath(const std::filesystem::path& path) {
  return QString::fromStdU16String(path.u16string());
}

// The per-user configuration folder of this program (QStandardPaths' AppConfigLocation).
QString UserConfigFolder();

}  // namespace veskar1::window
