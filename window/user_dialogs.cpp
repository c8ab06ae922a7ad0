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

std::optional<QString> QtUserDialogs::ChooseLimitsFile(QWidget* parent) {
  const QString path = QFileDialog::getOpenFileName(parent, "Load Limits", QString(),
                                                    "Limits Files (*.txt);;All Files (*)");
  if (path.isEmpty()) return std::nullopt;
  return path;
}

void QtUserDialogs::ShowError(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, ToQString(kProgramName), text);
}

}  // namespace veskar1::window
