// The status line: the report, the record shown's part, the red of a live alarm and the warning
// that the receiver log is not written (amber, with a warning icon, the reason after whatever
// else the line reports, until logging resumes or the session ends).
#include "window/status_line.h"

#include <QAction>
#include <QStyle>
#include <QTimer>

#include "sources/status_text.h"
#include "window/activity_indicator.h"
#include "window/qt_convert.h"
#include "window/record_session.h"

namespace veskar1::window {

namespace {

// QLineEdit keeps this many pixels free on either side of its text, and a text cursor's width
// beside it, even when read-only.
constexpr int kLineEditInnerMargin = 2;
constexpr int kTextCursorWidth = 1;
constexpr char kPartSeparator[] = "   |   ";
const QColor kRedStatus(Qt::red);
constexpr QRgb kWarningBackground = 0xFFE08A;  // amber
constexpr QRgb kWarningText = 0x7A1B00;        // dark red, readable on amber
constexpr int kNoteMs = 6000;                  // long enough to read a short sentence twice
constexpr double kSideShare = 0.75;            // the indicators leave the report this much room
constexpr int kSideGap = 8;                    // pixels between the report and the indicators

}  // namespace

void MakeBareBox(QLineEdit* box, const QColor& text_colour) {
  box->setReadOnly(true);
  box->setFrame(false);
  box->setFocusPolicy(Qt::NoFocus);
  QPalette p = box->palette();
  p.setColor(QPalette::Base, p.color(QPalette::Window));
  if (text_colour.isValid()) p.setColor(QPalette::Text, text_colour);
  box->setPalette(p);
}

int TextRoom(const QLineEdit* box) {
  const QMargins margins = box->textMargins();
  return box->contentsRect().width() - margins.left() - margins.right() - 2 * kLineEditInnerMargin -
         kTextCursorWidth;
}

StatusLine::StatusLine(const RecordSession& session, QWidget* parent)
    : QLineEdit(parent), session_(session), note_timer_(new QTimer(this)) {
  note_timer_->setObjectName("NoteTimer");
  note_timer_->setSingleShot(true);
  note_timer_->setInterval(kNoteMs);
  connect(note_timer_, &QTimer::timeout, this, [this] {
    message_.clear();
    Show();
  });
}

void StatusLine::SetMessage(const QString& text) {
  note_timer_->stop();
  message_ = text;
  Show();
}

void StatusLine::SetNote(const QString& text) {
  SetMessage(text);
  note_timer_->start();
}

void StatusLine::SetNoteMs(int ms) { note_timer_->setInterval(ms); }

void StatusLine::Show() {
  const RecordPart part = record_part_ ? record_part_() : RecordPart();
  red_ = part.red;
  if (!designed_colour_.isValid()) designed_colour_ = palette().color(QPalette::Text);
  QPalette p = palette();
  const QColor wanted = red_ ? kRedStatus : designed_colour_;
  if (p.color(QPalette::Text) != wanted) {
    p.setColor(QPalette::Text, wanted);
    setPalette(p);
  }
  QString text = message_;
  if (!part.text.isEmpty()) text = text.isEmpty() ? part.text : text + kPartSeparator + part.text;
  // A long text (mostly a long path) loses its middle, so that both the start of the path and the
  // outcome at the end stay visible; the tooltip holds it whole. Bytes that are not UTF-8 show as
  // U+FFFD.
  const QString whole = ShownText(WithLoggingWarning(text));
  const QString shown = fontMetrics().elidedText(whole, Qt::ElideMiddle, TextRoom(this));
  setText(shown);
  setToolTip(shown == whole ? QString() : whole);
}

void StatusLine::SetSide(ActivityStrip* side) {
  side_ = side;
  side_->setParent(this);
  connect(side_, &ActivityStrip::Changed, this, &StatusLine::LayOutSide);
  LayOutSide();
}

void StatusLine::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  if (side_ != nullptr) LayOutSide();
}

void StatusLine::LayOutSide() {
  const int used = side_->FitIn(static_cast<int>(width() * kSideShare), height());
  side_->setGeometry(width() - used, 0, used, height());
  side_->setVisible(used > 0);
  setTextMargins(0, 0, used > 0 ? used + kSideGap : 0, 0);
  Show();
}

void StatusLine::KeepLeftOf(int x) {
  setText(fontMetrics().elidedText(text(), Qt::ElideMiddle, x - this->x()));
}

QString StatusLine::WithLoggingWarning(const QString& text) {
  const LiveState live = session_.Live();
  const LogStatus& log = live.status.log;
  if (!live.running || log.Logging()) {
    if (not_logging_icon_ != nullptr) {
      removeAction(not_logging_icon_);
      delete not_logging_icon_;
      not_logging_icon_ = nullptr;
      setPalette(palette_);
    }
    return text;
  }
  if (not_logging_icon_ == nullptr) {
    palette_ = palette();
    not_logging_icon_ =
        new QAction(style()->standardIcon(QStyle::SP_MessageBoxWarning), QString(), this);
    not_logging_icon_->setObjectName("NotLoggingIcon");
    addAction(not_logging_icon_, QLineEdit::LeadingPosition);
    QPalette warning = palette_;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      warning.setColor(group, QPalette::Base, QColor::fromRgb(kWarningBackground));
      warning.setColor(group, QPalette::Text, QColor::fromRgb(kWarningText));
    }
    setPalette(warning);
  }
  const QString shown = ToQString(LoggingText(log, StatusTarget::kWindow));
  not_logging_icon_->setToolTip(shown);
  return text.contains(shown) ? text : (text.isEmpty() ? shown : text + "; " + shown);
}

}  // namespace veskar1::window
