// A small helper of the main window's commands: the per-user folder searched for the settings
// file. (Paths between Qt and the core: window/qt_convert.h.)
#pragma once

#include <QString>

namespace veskar1::window {

// The per-user configuration folder of this program (QStandardPaths' AppConfigLocation).
QString UserConfigFolder();

}  // namespace veskar1::window
