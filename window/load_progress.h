// The window's side of a load, from Open until the view shows the load's last records: Open,
// Reload and drops wait for it; a file that takes more than a moment shows a progress bar and
// Cancel; the status line names the file being read and, at the end, how the load went.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QProgressBar;
class QPushButton;
class QWidget;

namespace veskar1::window {

class RecordSession;
class TrendChart;
class ViewPacer;

class LoadProgress : public QObject {
  Q_OBJECT

 public:
  // Makes the progress bar (LoadProgressBar) and Cancel (LoadCancel) in client, hidden; the load
  // is over for the window once pacer has shown its last records and chart has drawn them.
  LoadProgress(RecordSession& session, ViewPacer& pacer, const TrendChart& chart, QWidget* client);

  QProgressBar* Bar() const { return bar_; }
  QPushButton* CancelButton() const { return cancel_; }

  // A load the session has just started.
  void Started();
  // From Started until Finished.
  bool Loading() const { return loading_; }
  // The view shows the records announced: the status line names the file being read, once.
  void NameFileRead();

 signals:
  void LoadingChanged(bool loading);
  void Status(const QString& text);
  // The progress bar now covers the status line from x on.
  void Covering(int x);
  // The load's failures, for a message box.
  void Failed(const QString& text);
  // The load has ended and the view shows its records and its outcome.
  void Finished();

 private:
  void SetLoading(bool loading);
  void OnProgress(int index, quint64 bytes_read, quint64 bytes_total);
  void OnFileDone(int index, bool opened, const QString& error);
  void OnEnded();
  void Finish();
  void HideBar();

  RecordSession& session_;
  ViewPacer& pacer_;
  const TrendChart& chart_;
  QProgressBar* bar_;
  QPushButton* cancel_;
  bool loading_ = false;
  bool finish_pending_ = false;     // the load has ended; the chart is still catching up
  bool status_names_file_ = false;  // the status line shows "Loading <the file being read>"
  QElapsedTimer file_timer_;        // since that file's reading began
};

}  // namespace veskar1::window
