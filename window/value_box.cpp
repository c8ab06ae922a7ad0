// Value boxes that keep their designed width and still show the whole value.
#include "window/value_box.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>

#include "decoder/catalogue.h"
#include "window/qt_convert.h"

namespace veskar1::window {

namespace {
// Steps by which a long value's font shrinks, and the smallest size that stays readable.
constexpr qreal kShrinkStep = 0.5;
constexpr qreal kSmallestPointSize = 5.5;
// QLineEdit keeps this many pixels clear on each side of its text, inside the frame.
constexpr int kLineEditMargin = 2;
}  // namespace

QString ValueToolTip(int i, const QString& shown) {
  if (i < 0 || i >= kValueCount) return {};
  QString tip = ToQString(kCatalogue[i].caption).trimmed();
  const QString unit = ToQString(kCatalogue[i].unit);
  if (!unit.isEmpty()) tip += " (" + unit + ")";
  bool number = false;
  const qint64 seconds = shown.trimmed().toLongLong(&number);
  if (i == kObcEpoch && number) {
    tip += "\n" +
           QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss 'UTC'");
  }
  return tip;
}

void ValueBox::SetValueIndex(int index) {
  index_ = index;
  setToolTip(ValueToolTip(index_, text()));
}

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

void ValueBox::FitFont(const QString& text) {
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
}

void ValueBox::FitEveryText() {
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    FitFont(text);
    setCursorPosition(0);
  });
}

void ValueBox::SetValueText(const QString& text) {
  if (text == this->text()) return;  // stepping through records often repeats a value
  FitFont(text);
  setText(text);
  setCursorPosition(0);  // a text that still does not fit shows its beginning
  if (index_ >= 0) setToolTip(ValueToolTip(index_, text));
}

}  // namespace veskar1::window
