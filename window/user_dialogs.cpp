// The real dialogs: Qt's file-open dialog and a warning message box.
#include "window/user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "decoder/program.h"
#include "window/qt_convert.h"

namespace veskar1::window {

QString FailureList(const QStringList& lines, const QString& separator) {
  QStringList shown = lines.mid(0, kMaxListedFailures);
  if (lines.size() > kMaxListedFailures) {
    shown << QString("and %1 more").arg(lines.size() - kMaxListedFailures);
  }
  return shown.join(separator);
}

std::optional<QStringList> QtUserDialogs::ChooseLogFiles(QWidget* parent) {
  const QStringList paths =
      QFileDialog::getOpenFileNames(parent, "Open", QString(), kLogFileFilter);
  if (paths.isEmpty()) return std::nullopt;
  return paths;
}

void QtUserDialogs::ShowError(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, ToQString(kProgramName), text);
}

std::optional<ExportRecordsChoice> QtUserDialogs::ChooseExportRecords(
    QWidget* parent, const ExportRecordsOffer& offer) {
  return AskExportRecords(parent, offer);
}

}  // namespace veskar1::window
