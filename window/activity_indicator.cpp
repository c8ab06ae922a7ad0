// The indicators' colours and their fitting side by side.
#include "window/activity_indicator.h"

#include <QFontMetrics>
#include <QColor>
#include <algorithm>

#include "window/qt_convert.h"

namespace veskar1::window {

namespace {

constexpr int kPadding = 4;  // pixels either side of an indicator's text
constexpr int kGap = 6;      // pixels between two indicators

struct Colours {
  QRgb background;
  QRgb text;
};

// By level: fine shows the window's own colours.
constexpr Colours kBehindColours{0xFFE08A, 0x7A1B00};  // amber, dark red text
constexpr Colours kFailedColours{0xC62828, 0xFFFFFF};  // red, white text

}  // namespace

ActivityIndicator::ActivityIndicator(const QString& object_name, QWidget* parent)
    : QLabel(parent) {
  setObjectName(object_name);
  setAlignment(Qt::AlignCenter);
  hide();
}

void ActivityIndicator::SetState(const ActivityState& state) {
  if (state == state_) return;
  state_ = state;
  // A style sheet, so that no palette the status line sets later takes the colours back.
  QString sheet;
  if (state.level != ActivityLevel::kFine) {
    const Colours& c = state.level == ActivityLevel::kBehind ? kBehindColours : kFailedColours;
    sheet = QString("background-color: %1; color: %2;")
                .arg(QColor::fromRgb(c.background).name(), QColor::fromRgb(c.text).name());
  }
  setStyleSheet(sheet);
  QString tip = ToQString(state.text);
  if (!state.failure.empty()) tip += "\n" + ToQString(state.failure);
  setToolTip(tip);
  emit Changed();
}

int ActivityIndicator::WidthFor(bool brief) const {
  return fontMetrics().horizontalAdvance(ToQString(brief ? state_.brief : state_.text)) +
         2 * kPadding;
}

void ActivityIndicator::ShowIn(bool brief, int width) {
  const QString text = ToQString(brief ? state_.brief : state_.text);
  // Cut only when too narrow: the cut's own measure may round a text's width up.
  setText(width >= WidthFor(brief) ? text
                                   : fontMetrics().elidedText(text, Qt::ElideRight,
                                                              width - 2 * kPadding));
}

ActivityStrip::ActivityStrip(QWidget* parent) : QWidget(parent) {}

ActivityIndicator* ActivityStrip::Add(const QString& object_name) {
  auto* indicator = new ActivityIndicator(object_name, this);
  indicators_.push_back(indicator);
  connect(indicator, &ActivityIndicator::Changed, this, &ActivityStrip::Changed);
  return indicator;
}

int ActivityStrip::FitIn(int max_width, int height) {
  std::vector<ActivityIndicator*> shown;
  for (ActivityIndicator* i : indicators_) {
    i->setVisible(i->State().shown);
    if (i->State().shown) shown.push_back(i);
  }
  if (shown.empty()) return 0;
  const int gaps = kGap * static_cast<int>(shown.size() - 1);
  auto total = [&](bool brief) {
    int sum = gaps;
    for (const ActivityIndicator* i : shown) sum += i->WidthFor(brief);
    return sum;
  };
  const bool brief = total(false) > max_width;
  const bool cut = brief && total(true) > max_width;
  const int share = (max_width - gaps) / static_cast<int>(shown.size());
  int x = 0;
  for (ActivityIndicator* i : shown) {
    const int width = cut ? std::max(share, 2 * kPadding) : i->WidthFor(brief);
    i->ShowIn(brief, width);
    i->setGeometry(x, 0, width, height);
    x += width + kGap;
  }
  return x - kGap;
}

}  // namespace veskar1::window
