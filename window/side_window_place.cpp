// Placing the side windows beside the main window, and keeping their places.
#include "window/side_window_place.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>

namespace veskar1::window {

namespace {

// The property under which a side window keeps its settings key.
constexpr char kKeyProperty[] = "veskar1_place_key";
// Before the window manager frames a new window its frame is unknown: this much is allowed for.
constexpr int kFrameAllowance = 8;
constexpr int kTitleBarAllowance = 32;
// A side window is made no narrower than this to fit beside the main window (a few columns of the
// table, a list's texts whole).
constexpr int kNarrowestSide = 420;

QSettings SideSettings() {
  return QSettings(QSettings::UserScope, QCoreApplication::applicationName(), "window");
}

QString GeometryKey(const QString& key) { return key + "/geometry"; }

}  // namespace

QRect SideFrame(const QRect& main, const QRect& screen, QSize side) {
  side = side.boundedTo(screen.size());
  const int top = std::clamp(main.top(), screen.top(), screen.bottom() + 1 - side.height());
  const int right_room = screen.right() - main.right(), left_room = main.left() - screen.left();
  if (right_room >= side.width()) return QRect(QPoint(main.right() + 1, top), side);
  if (left_room >= side.width()) return QRect(QPoint(main.left() - side.width(), top), side);
  // Narrower, on the side with more room, while it keeps a useful width.
  const int room = std::max(right_room, left_room);
  if (room >= kNarrowestSide) {
    side.setWidth(room);
    const int left = right_room >= left_room ? main.right() + 1 : screen.left();
    return QRect(QPoint(left, top), side);
  }
  return QRect(QPoint(screen.right() + 1 - side.width(), screen.bottom() + 1 - side.height()),
               side);
}

SideWindowPlace::SideWindowPlace(QWidget* main, bool remember)
    : QObject(main), main_(main), remember_(remember) {}

void SideWindowPlace::Place(QWidget* side, const QString& key) {
  side->setProperty(kKeyProperty, key);
  side->installEventFilter(this);
  if (remember_) {
    const QByteArray saved = SideSettings().value(GeometryKey(key)).toByteArray();
    if (!saved.isEmpty() && side->restoreGeometry(saved)) return;
  }
  const QScreen* screen = main_->screen();
  if (screen == nullptr) return;
  // The frame is not known before the window is framed: allow for a usual one.
  const QSize frame_extra(2 * kFrameAllowance, kTitleBarAllowance + kFrameAllowance);
  const QRect frame =
      SideFrame(main_->frameGeometry(), screen->availableGeometry(), side->size() + frame_extra);
  side->resize(frame.size() - frame_extra);
  side->move(frame.topLeft());
}

bool SideWindowPlace::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type type = e->type();
  if (remember_ && (type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize)) {
    auto* side = static_cast<QWidget*>(watched);
    if (side->isVisible() || type == QEvent::Hide) {
      SideSettings().setValue(GeometryKey(side->property(kKeyProperty).toString()),
                              side->saveGeometry());
    }
  }
  return QObject::eventFilter(watched, e);
}

}  // namespace veskar1::window
