// The "S" button (Command1): a picture of the window's client, saved under the settings'
// IMAGE_PATH and named after the last log read, reported on the status line.
#pragma once

#include <QObject>
#include <QString>
#include <string_view>

class QWidget;

namespace veskar1::window {

class RecordSession;

class ScreenshotCommand : public QObject {
  Q_OBJECT

 public:
  // The picture is of client, without the two buttons hidden while it is taken.
  ScreenshotCommand(const RecordSession& session, QWidget* client, QWidget* hide1, QWidget* hide2);

  // The settings' IMAGE_PATH (see ImagePathPrefix).
  void SetImagePath(std::string_view image_path);
  void Take();

 signals:
  void Status(const QString& text);

 private:
  const RecordSession& session_;
  QWidget* client_;
  QWidget* hide1_;
  QWidget* hide2_;
  QString image_path_;
};

}  // namespace veskar1::window
