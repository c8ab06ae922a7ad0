// A read-only value box of the panel. Its width is fixed by the window's design, so a text too
// long for the box's font is shown in a smaller size of the same font rather than cut off.
#pragma once

#include <QColor>
#include <QLineEdit>

namespace veskar1::window {

// The tool tip of value i's box: caption and, where it has one, unit; for the OBC epoch also the
// shown number of seconds as a UTC date and time.
QString ValueToolTip(int i, const QString& shown);

class ValueBox : public QLineEdit {
 public:
  explicit ValueBox(QWidget* parent = nullptr);

  // Shows text, shrinking the font as far as needed (down to a floor) to show all of it.
  void SetValueText(const QString& text);
  // Fits the font to every text set, also by setText (the uptime box).
  void FitEveryText();
  // The value shown, for the tool tip (see ValueToolTip); -1 gives none.
  void SetValueIndex(int index);
  void SetBackground(const QColor& colour);

  // True when the whole of text fits the box at the current font.
  bool Fits(const QString& text) const;

 private:
  int AvailableWidth() const;
  void FitFont(const QString& text);
  qreal base_point_size_ = 0;
  int index_ = -1;
};

}  // namespace veskar1::window
