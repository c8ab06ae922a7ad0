// The real dialogs: Qt's file-open dialog and a warning message box.
#include "window/user_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QUrl>
#include <algorithm>

#include "decoder/program.h"
#include "window/qt_convert.h"

namespace veskar1::window {

// The minimum width is the title's advance in the bold face, plus four squares of twice the line
// height for icon and buttons, plus two line heights of margin; for a line height of 16 and a
// title 200 pixels wide that is 200 + 4 × 32 + 2 × 16 = 360.
void KeepTitleWhole(QWidget* dialog) {
  // Title bars draw their text in a bold face, with an icon and up to three buttons about as wide
  // as the bar is high (roughly two lines of text), and a margin at either end.
  constexpr int kTitleBarSquares = 4;
  constexpr int kMarginLines = 2;
  // A copy of the dialog's font is made bold for measuring only; the dialog keeps its own font.
  QFont bold = dialog->font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  const int bar_height = 2 * metrics.height();
  // Taking the larger value keeps any wider minimum already set on the dialog.
  dialog->setMinimumWidth(std::max(dialog->minimumWidth(),
                                   metrics.horizontalAdvance(dialog->windowTitle()) +
                                       kTitleBarSquares * bar_height +
                                       kMarginLines * metrics.height()));
}

// With 13 lines, the first 10 are joined and "and 3 more" follows as an eleventh item; 10 or fewer
// lines are joined unchanged, and an empty list gives an empty string.
QString FailureList(const QStringList& lines, const QString& separator) {
  QStringList shown = lines.mid(0, kMaxListedFailures);
  if (lines.size() > kMaxListedFailures) {
    shown << QString("and %1 more").arg(lines.size() - kMaxListedFailures);
  }
  return shown.join(separator);
}

std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* parent, const QString& receiver_log_folder,
                                            const QString& start_folder) {
  // A start folder that does not exist or is not a directory becomes empty, leaving the dialog at
  // its default folder.
  const QString start = QFileInfo(start_folder).isDir() ? start_folder : QString();
  auto dialog = std::make_unique<QFileDialog>(parent, "Open", start, kLogFileFilter);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  if (!receiver_log_folder.isEmpty() && QFileInfo(receiver_log_folder).isDir()) {
    QList<QUrl> places = dialog->sidebarUrls();
    const QUrl logs = QUrl::fromLocalFile(receiver_log_folder);
    // Added only when absent, so repeated dialogs never list the receiver-log folder twice in the
    // side bar.
    if (!places.contains(logs)) places << logs;
    dialog->setSidebarUrls(places);
  }
  return dialog;
}

std::optional<QStringList> QtUserDialogs::ChooseLogFiles(QWidget* parent,
                                                         const QString& start_folder) {
  const std::unique_ptr<QFileDialog> dialog =
      MakeOpenDialog(parent, receiver_log_folder_, start_folder);
  // The dialog runs modally and is deleted by the unique pointer on return; cancelling and
  // accepting with no selection both give nothing.
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList paths = dialog->selectedFiles();
  if (paths.isEmpty()) return std::nullopt;
  return paths;
}

std::optional<QString> QtUserDialogs::ChooseLimitsFile(QWidget* parent) {
  const QString path = QFileDialog::getOpenFileName(parent, "Load Limits", QString(),
                                                    "Limits Files (*.txt);;All Files (*)");
  // getOpenFileName returns an empty path when the user cancels, which becomes nothing here.
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> QtUserDialogs::ChooseElementsFile(QWidget* parent) {
  const QString path = QFileDialog::getOpenFileName(
      parent, "Load Elements", QString(),
      "Element Sets (*.json *.csv *.tle *.txt *.3le);;All Files (*)");
  if (path.isEmpty()) return std::nullopt;
  return path;
}

void QtUserDialogs::ShowError(QWidget* parent, const QString& text) {
  // The program name is the box's title for every error.
  QMessageBox::warning(parent, ToQString(kProgramName), text);
}

std::optional<ExportRecordsChoice> QtUserDialogs::ChooseExportRecords(
    QWidget* parent, const ExportRecordsOffer& offer) {
  return AskExportRecords(parent, offer);
}

}  // namespace veskar1::window
