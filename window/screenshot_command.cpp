// The screenshot button's command.
#include "window/screenshot_command.h"

#include <QDir>
#include <QWidget>

#include "settings/settings.h"
#include "window/qt_convert.h"
#include "window/record_session.h"
#include "window/screenshot.h"

namespace veskar1::window {

ScreenshotCommand::ScreenshotCommand(const RecordSession& session, QWidget* client, QWidget* hide1,
                                     QWidget* hide2)
    : QObject(client), session_(session), client_(client), hide1_(hide1), hide2_(hide2) {}

void ScreenshotCommand::SetImagePath(std::string_view image_path) {
  image_path_ = QString::fromStdString(ImagePathPrefix(image_path));
}

void ScreenshotCommand::Take() {
  // Qt writes the picture, and Qt's file names are UTF-8: a log name's other bytes become U+FFFD.
  QString bmp_path = ScreenshotBitmapPath(image_path_, ShownText(session_.CurrentFile()));
  // Without IMAGE_PATH the picture goes to the current folder: the status line names it in full.
  if (image_path_.isEmpty()) bmp_path = QDir::current().absoluteFilePath(bmp_path);
  if (const QString reason = ImagePathError(image_path_); !reason.isEmpty()) {
    emit Status(NotSavedReport(bmp_path, reason));
    return;
  }
  // The whole client, also where a small screen scrolls part of it out of sight.
  TakeScreenshot(client_, hide1_, hide2_, bmp_path,
                 [this](const QString& text) { emit Status(text); });
}

}  // namespace veskar1::window
