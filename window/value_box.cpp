// Value boxes that keep their designed width and still show the whole value.
#include "window/value_box.h"

#include <QFontMetrics>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>

namespace veskar1::window {

namespace {
// Steps by which a long value's font shrinks, and the smallest size that stays readable.
constexpr qreal kShrinkStep = 0.5;
constexpr qreal kSmallestPointSize = 5.5;
// QLineEdit keeps this many pixels clear on each side of its text, inside the frame.
constexpr int kLineEditMargin = 2;
}  // namespace

ValueBox::ValueBox(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setFocusPolicy(Qt::ClickFocus);
  SetBackground(Qt::white);
}

void ValueBox::SetBackground(const QColor& colour) {
  QPalette p = palette();
  if (p.color(QPalette::Base) == colour) return;
  p.setColor(QPalette::Base, colour);
  setPalette(p);
}

int ValueBox::AvailableWidth() const {
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const QMargins margins = textMargins();
  return contents.width() - margins.left() - margins.right() - 2 * kLineEditMargin;
}

bool ValueBox::Fits(const QString& text) const {
  return QFontMetrics(font()).horizontalAdvance(text) <= AvailableWidth();
}

void ValueBox::SetValueText(const QString& text) {
  if (text == this->text()) return;  // stepping through records often repeats a value
  if (base_point_size_ == 0) base_point_size_ = font().pointSizeF();
  QFont f = font();
  qreal size = base_point_size_;
  f.setPointSizeF(size);
  const int room = AvailableWidth();
  while (size > kSmallestPointSize && QFontMetrics(f).horizontalAdvance(text) > room) {
    size -= kShrinkStep;
    f.setPointSizeF(size);
  }
  if (f.pointSizeF() != font().pointSizeF()) setFont(f);
  setText(text);
  setCursorPosition(0);  // a text that still does not fit shows its beginning
}

}  // namespace veskar1::window
