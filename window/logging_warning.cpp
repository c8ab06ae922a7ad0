// The warning that a live session's receiver log is not being written: the station is losing
// its record of the pass. It stays on the status line (amber, with a warning icon, the reason
// after whatever else the line reports) until logging resumes or the session ends.
#include <QAction>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>

#include "sources/status_text.h"
#include "window/form1.h"
#include "window/qt_convert.h"

namespace veskar1::window {

namespace {

constexpr QRgb kWarningBackground = 0xFFE08A;  // amber
constexpr QRgb kWarningText = 0x7A1B00;        // dark red, readable on amber

}  // namespace

bool Form1::NotLoggingShown() const { return not_logging_icon_ != nullptr; }

QString Form1::WithLoggingWarning(const QString& text) {
  const LiveState live = session_.Live();
  const LogStatus& log = live.status.log;
  if (!live.running || log.Logging()) {
    if (not_logging_icon_ != nullptr) {
      Text4->removeAction(not_logging_icon_);
      delete not_logging_icon_;
      not_logging_icon_ = nullptr;
      Text4->setPalette(status_palette_);
    }
    return text;
  }
  if (not_logging_icon_ == nullptr) {
    status_palette_ = Text4->palette();
    not_logging_icon_ =
        new QAction(style()->standardIcon(QStyle::SP_MessageBoxWarning), QString(), Text4);
    not_logging_icon_->setObjectName("NotLoggingIcon");
    Text4->addAction(not_logging_icon_, QLineEdit::LeadingPosition);
    QPalette warning = status_palette_;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      warning.setColor(group, QPalette::Base, QColor::fromRgb(kWarningBackground));
      warning.setColor(group, QPalette::Text, QColor::fromRgb(kWarningText));
    }
    Text4->setPalette(warning);
  }
  const QString shown = ToQString(LoggingText(log, StatusTarget::kWindow));
  not_logging_icon_->setToolTip(shown);
  return text.contains(shown) ? text : (text.isEmpty() ? shown : text + "; " + shown);
}

}  // namespace veskar1::window
