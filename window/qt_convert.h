// Texts and paths between the core and Qt, in one place. The core's texts are UTF-8; a path is
// the bytes the system names a file by, which need not be UTF-8. Qt's own conversions
// (QFile::decodeName, fromLocal8Bit, QUrl::toLocalFile) turn each such byte into U+FFFD and so
// lose the name; here a byte b that is not part of valid UTF-8 is kept as the lone surrogate
// U+DC00 + b (Python's "surrogateescape"), so a name comes back to the core byte for byte.
#pragma once

#include <QString>
#include <QUrl>
#include <filesystem>
#include <string_view>

namespace veskar1::window {

// A core text for display: UTF-8, each byte of an invalid sequence shown as U+FFFD.
QString ToQString(std::string_view utf8);

// Native name bytes (a command-line argument, a path's bytes) as a QString that keeps them all.
QString FromNativeBytes(std::string_view bytes);

// A path for the core from a QString made by FromPath, FromNativeBytes or a Qt dialog.
std::filesystem::path ToPath(const QString& path);
// A path from the core as a QString that ToPath turns back into the same bytes.
QString FromPath(const std::filesystem::path& path);

// The local path of a file URL (as a drop brings it), its bytes kept; empty for other URLs.
QString FromLocalFileUrl(const QUrl& url);

// A text holding kept bytes, for display: each kept byte shows as U+FFFD.
QString ShownText(QString text);

// The per-user configuration folder of this program (QStandardPaths' AppConfigLocation), searched
// for the settings file.
QString UserConfigFolder();

}  // namespace veskar1::window
