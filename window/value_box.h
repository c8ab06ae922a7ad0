// A read-only value box of the panel. Its width is fixed by the window's design, so a text too
// long for the box's font is shown in a smaller size of the same font rather than cut off.
#pragma once

#include <QColor>
#include <QLineEdit>

namespace veskar1::window {

class ValueBox : public QLineEdit {
 public:
  explicit ValueBox(QWidget* parent = nullptr);

  // Shows text, shrinking the font as far as needed (down to a floor) to show all of it.
  void SetValueText(const QString& text);
  void SetBackground(const QColor& colour);

  // True when the whole of text fits the box at the current font.
  bool Fits(const QString& text) const;

 private:
  int AvailableWidth() const;
  qreal base_point_size_ = 0;
};

}  // namespace veskar1::window
