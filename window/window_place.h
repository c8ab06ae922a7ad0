// Where the main window opens: inside the screen's available area, at the size and place kept in
// the per-user settings, and kept there as it closes (the program does; tests open centred at the
// designed size). With VESKAR1_LAYOUT_REPORT set, the client's arrangement is written to that file
// whenever it changes, for checking the window on a real screen under a window manager.
#pragma once

#include <QObject>
#include <QString>

class QMainWindow;

namespace veskar1::window {

class ElasticClient;

class WindowPlace : public QObject {
  Q_OBJECT

 public:
  WindowPlace(QMainWindow* window, ElasticClient* client, bool place_on_screen);

  // As the window is first shown.
  void Place();
  // Keeps the window's size and place (once it was placed).
  void Save() const;

 private:
  // Writes the client's arrangement and LayoutReport to path.
  void WriteLayoutReport(const QString& path) const;

  QMainWindow* window_;
  ElasticClient* client_;
  bool place_on_screen_;
  bool placed_ = false;
};

}  // namespace veskar1::window
