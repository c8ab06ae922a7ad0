// The record the window shows, and the ways to move to another.
#include "window/record_scroller.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>
#include <limits>
#include <optional>

#include "views/mission_views.h"
#include "window/qt_convert.h"
#include "window/record_session.h"
#include "window/status_line.h"
#include "window/twips.h"
#include "window/view_pacer.h"
#include "window/window_fit.h"

namespace veskar1::window {

namespace {

constexpr int kScrollerPageStep = 10;
// A text that does not fit shrinks in these steps, but no further than this.
constexpr qreal kFitStep = 0.25;
constexpr qreal kSmallestFittedPointSize = 6;

bool IsTextField(const QWidget* w) {
  if (w == nullptr) return false;
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(w)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
  return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

std::optional<StepKey> StepKeyOf(const QKeyEvent* key) {
  if (key->modifiers() & ~Qt::KeypadModifier) return std::nullopt;
  switch (key->key()) {
    case Qt::Key_Left:
      return StepKey::kLeft;
    case Qt::Key_Right:
      return StepKey::kRight;
    case Qt::Key_PageUp:
      return StepKey::kPageUp;
    case Qt::Key_PageDown:
      return StepKey::kPageDown;
    case Qt::Key_Home:
      return StepKey::kHome;
    case Qt::Key_End:
      return StepKey::kEnd;
    default:
      return std::nullopt;
  }
}

// Takes the stepping keys of every widget of the main window before the widget does, unless a
// text field has the keyboard.
class RecordKeys : public QObject {
 public:
  RecordKeys(RecordScroller* scroller, QWidget* window) : QObject(scroller), window_(window) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    if (static_cast<QWidget*>(watched)->window() != window_) return false;
    if (IsTextField(QApplication::focusWidget())) return false;
    const std::optional<StepKey> key = StepKeyOf(static_cast<QKeyEvent*>(e));
    if (!key) return false;
    static_cast<RecordScroller*>(parent())->Step(*key);
    return true;
  }

 private:
  QWidget* window_;
};

}  // namespace

QString PositionText(std::int64_t shown, std::int64_t count) {
  return QString("#%1 / %2").arg(count > 0 ? shown : 0).arg(count);
}

void ShowFitted(QLineEdit* box, const QString& text, const QFont& largest) {
  const int room = TextRoom(box);
  QFont font = largest;
  if (font.pointSizeF() > 0) {
    while (QFontMetrics(font).horizontalAdvance(text) > room &&
           font.pointSizeF() - kFitStep >= kSmallestFittedPointSize) {
      font.setPointSizeF(font.pointSizeF() - kFitStep);
    }
  }
  box->setFont(font);
  box->setText(text);
}

RecordScroller::RecordScroller(const RecordSession& session, MissionViews& mission,
                               const ViewPacer& pacer, QWidget* client, QWidget* window)
    : QObject(client), session_(session), mission_(mission), pacer_(pacer), window_(window) {
  // The record counter keeps its designed right edge but reaches left to the end of the progress
  // bar, over the end of the status line: the designed 975 twips hold about ten characters, and
  // "#10000000 / 10000000" has twenty.
  Text2 = new QLineEdit(client);
  Text2->setObjectName("Text2");
  Text2->setGeometry(TwipsRect(7200, 11760, 2175, 285));
  MakeBareBox(Text2, QColor());
  Text2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  HScroll1 = new QScrollBar(client);
  HScroll1->setObjectName("HScroll1");
  HScroll1->setGeometry(TwipsRect(9480, 11760, 1335, 375));
  HScroll1->setOrientation(Qt::Horizontal);
  HScroll1->setRange(1, 1);
  HScroll1->setValue(1);
  HScroll1->setPageStep(kScrollerPageStep);
  HScroll1->setFocusPolicy(Qt::StrongFocus);  // arrows, Page Up/Down, Home and End step records
  HScroll1->installEventFilter(this);         // Left and Right keys, see eventFilter
  HScroll1->setEnabled(false);
  connect(HScroll1, &QScrollBar::valueChanged, this, [this](int n) {
    ShowPosition();
    emit RecordShown(n);
    emit Moved(n);
  });
  new RecordKeys(this, window);
}

void RecordScroller::Anchor(ElasticClient* client) const {
  client->Anchor(Text2, kMovesRightLeftShare | kMovesDown);
  client->Anchor(HScroll1, kMovesRightLeftShare | kWidensRightShare | kMovesDown);
}

bool RecordScroller::eventFilter(QObject* watched, QEvent* e) {
  // QScrollBar inverts its controls so that Page Down goes forward, which also turns Left and
  // Right around on a horizontal bar; the record scroller steps forward with Right.
  if (watched == HScroll1 && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
      HScroll1->triggerAction(key == Qt::Key_Right ? QAbstractSlider::SliderSingleStepAdd
                                                   : QAbstractSlider::SliderSingleStepSub);
      return true;
    }
  }
  return QObject::eventFilter(watched, e);
}

std::int64_t RecordScroller::Shown() const { return HScroll1->value(); }

void RecordScroller::ShowPosition() {
  ShowFitted(Text2, PositionText(HScroll1->value(), pacer_.ShownCount()), window_->font());
}

void RecordScroller::Follow(const ViewUpdate& update) {
  // The scroller counts in int; a store beyond that shows its first INT_MAX records.
  const int last =
      static_cast<int>(std::min<std::int64_t>(update.count, std::numeric_limits<int>::max()));
  HScroll1->setEnabled(update.count > 0);
  // A live session's view follows the newest record while the user is on the last one.
  const bool follow_end = update.live && HScroll1->value() >= HScroll1->maximum();
  const QSignalBlocker block(HScroll1);
  HScroll1->setRange(1, std::max(1, last));
  if (follow_end) HScroll1->setValue(HScroll1->maximum());
  ShowPosition();
}

void RecordScroller::ShowCurrent() {
  ShowPosition();
  emit RecordShown(HScroll1->value());
}

void RecordScroller::MoveTo(std::int64_t n) {
  if (HScroll1->maximum() < 1 || !HScroll1->isEnabled()) return;
  HScroll1->setValue(static_cast<int>(std::clamp<std::int64_t>(n, 1, HScroll1->maximum())));
}

void RecordScroller::Step(StepKey key) {
  if (!HScroll1->isEnabled()) return;
  const std::int64_t n = SteppedRecord(Shown(), HScroll1->maximum(), key, HScroll1->pageStep());
  if (n > 0) MoveTo(n);
}

bool RecordScroller::GoToText(const QString& text) {
  const GoToResult to = GoTo(text.toStdString(), mission_.Times(), session_.Published());
  if (to.record == 0) {
    emit Status(ToQString(to.error));
    return false;
  }
  if (to.record > HScroll1->maximum() || !HScroll1->isEnabled()) {
    emit Status(QString("record %1 is not shown yet").arg(to.record));
    return false;
  }
  MoveTo(to.record);
  return true;
}

void RecordScroller::AskGoTo() {
  auto* ask = new QInputDialog(window_);
  ask->setObjectName("GoToDialog");
  ask->setWindowTitle("Go to");
  ask->setLabelText("Record number, or UTC time (2013-12-01 09:41:15):");
  ask->setAttribute(Qt::WA_DeleteOnClose);
  connect(ask, &QInputDialog::textValueSelected, this,
          [this](const QString& text) { GoToText(text); });
  ask->open();  // not exec: no nested event loop
}

}  // namespace veskar1::window
