// Placing a top-level window: centred on its screen's available area, as both of the program's
// windows open.
#pragma once

#include <QRect>
#include <QScreen>
#include <QWidget>

namespace veskar1::window {

// Moves window so that its frame is centred on the available area of its screen.
inline void CentreOnScreen(QWidget* window) {
  if (const QScreen* screen = window->screen()) {
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
}

}  // namespace veskar1::window
