// The dialogs the main window puts to the user: choosing log files and reporting a failure that
// needs attention. Behind an interface, so tests answer them without a real dialog.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "window/export_records_dialog.h"
#include "window/live_choice.h"

class QFileDialog;
class QWidget;

namespace veskar1::window {

// The file-open dialog's three choices.
inline constexpr char kLogFileFilter[] = "Log Files (*.kss);;Text Files (*.txt);;All Files (*)";

// A message box lists at most this many failures, so that its button stays on screen.
inline constexpr int kMaxListedFailures = 10;

// The first kMaxListedFailures lines joined by separator, then "and N more" for the rest.
QString FailureList(const QStringList& lines, const QString& separator);

// Makes a dialog at least wide enough for the window manager to show its whole title beside the
// title bar's icon and buttons.
void KeepTitleWhole(QWidget* dialog);

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // The chosen log files in the order returned, or nothing when the user cancelled; the dialog
  // starts in start_folder (where the last log was opened; empty: the current folder).
  virtual std::optional<QStringList> ChooseLogFiles(QWidget* parent,
                                                    const QString& start_folder) = 0;
  // A failure the user must acknowledge.
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
  // Live reception (window/live_connect_dialog.cpp): the TNC to connect to, offered from last;
  // the log to follow; a yes-or-no question. Nothing, or false, when the user cancelled.
  virtual std::optional<TncChoice> ChooseTnc(QWidget* parent, const TncChoice& last) = 0;
  virtual std::optional<QString> ChooseFollowedLog(QWidget* parent) = 0;
  virtual bool Confirm(QWidget* parent, const QString& question) = 0;
  // Export Records: the options and the file name, or nothing when the user cancelled.
  virtual std::optional<ExportRecordsChoice> ChooseExportRecords(QWidget* parent,
                                                                 const ExportRecordsOffer& offer) {
    (void)parent;
    (void)offer;
    return std::nullopt;
  }
  // The limits file to load, or nothing when the user cancelled.
  virtual std::optional<QString> ChooseLimitsFile(QWidget* /*parent*/) { return std::nullopt; }
  // The element set file to load, or nothing when the user cancelled.
  virtual std::optional<QString> ChooseElementsFile(QWidget* /*parent*/) { return std::nullopt; }
};

// The Open dialog: several files selectable, the receiver-log folder (where live sessions write
// and exports of them land) in its side bar beside the usual places, showing start_folder first
// where it is a folder.
std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* parent, const QString& receiver_log_folder,
                                            const QString& start_folder = {});

// Qt's file dialog (several files selectable) and message box.
class QtUserDialogs : public UserDialogs {
 public:
  void SetReceiverLogFolder(const QString& folder) { receiver_log_folder_ = folder; }
  std::optional<QStringList> ChooseLogFiles(QWidget* parent, const QString& start_folder) override;
  void ShowError(QWidget* parent, const QString& text) override;
  std::optional<TncChoice> ChooseTnc(QWidget* parent, const TncChoice& last) override;
  std::optional<QString> ChooseFollowedLog(QWidget* parent) override;
  bool Confirm(QWidget* parent, const QString& question) override;
  std::optional<ExportRecordsChoice> ChooseExportRecords(QWidget* parent,
                                                         const ExportRecordsOffer& offer) override;

  std::optional<QString> ChooseLimitsFile(QWidget* parent) override;
  std::optional<QString> ChooseElementsFile(QWidget* parent) override;

 private:
  QString receiver_log_folder_;
};

}  // namespace veskar1::window
