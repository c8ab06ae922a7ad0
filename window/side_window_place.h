// Where the records table, the Alarms list and the Passes list open: where the user left them
// last (kept in the per-user settings, as the main window's place is), else beside the main
// window on the side of its screen with room for them (narrowed if need be), else in the lower
// right corner of the screen, clear of the value panel at the main window's top left.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

class QWidget;

namespace veskar1::window {

// The frame (outer rectangle) a side window of the given frame size opens in, beside main (the
// main window's frame) within screen (the available area): right of main where it fits whole,
// else left of it, else narrowed into the wider of the two sides while that leaves it a useful
// width, else in the lower right corner of screen; never larger than screen.
QRect SideFrame(const QRect& main, const QRect& screen, QSize side);

class SideWindowPlace : public QObject {
  Q_OBJECT

 public:
  // remember: places are read from and kept in the per-user settings.
  SideWindowPlace(QWidget* main, bool remember);

  // Places side, about to be shown for the first time, and keeps its place from then on under
  // key ("table", "alarms", "passes").
  void Place(QWidget* side, const QString& key);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QWidget* main_;
  bool remember_;
};

}  // namespace veskar1::window
