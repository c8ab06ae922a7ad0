// The load as the window shows it: progress, Cancel, the file being read and the outcome.
#include "window/load_progress.h"

#include <QApplication>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>

#include "window/record_session.h"
#include "window/trend_chart.h"
#include "window/twips.h"
#include "window/user_dialogs.h"
#include "window/view_pacer.h"

namespace veskar1::window {

namespace {

// A file that takes longer than this shows the progress bar and Cancel.
constexpr qint64 kProgressDelayMs = 300;
constexpr int kProgressSteps = 1000;
constexpr int kStatusGap = 8;  // pixels between the status text and the progress bar

}  // namespace

LoadProgress::LoadProgress(RecordSession& session, ViewPacer& pacer, const TrendChart& chart,
                           QWidget* client)
    : QObject(client), session_(session), pacer_(pacer), chart_(chart) {
  bar_ = new QProgressBar(client);
  bar_->setObjectName("LoadProgressBar");
  bar_->setGeometry(TwipsRect(5100, 11775, 2100, 255));
  bar_->setRange(0, kProgressSteps);
  bar_->setTextVisible(false);
  bar_->hide();
  cancel_ = new QPushButton("Cancel", client);
  cancel_->setObjectName("LoadCancel");
  cancel_->setGeometry(TwipsRect(7260, 11745, 1035, 315));
  cancel_->hide();
  connect(cancel_, &QPushButton::clicked, &session_, &RecordSession::CancelLoad);
  connect(&session_, &RecordSession::ProgressMade, this, &LoadProgress::OnProgress);
  connect(&session_, &RecordSession::FileDone, this, &LoadProgress::OnFileDone);
  connect(&session_, &RecordSession::LoadEnded, this, &LoadProgress::OnEnded);
  connect(&chart_, &TrendChart::CaughtUp, this, [this] {
    if (finish_pending_) Finish();
  });
}

void LoadProgress::SetLoading(bool loading) {
  loading_ = loading;
  if (loading) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QApplication::restoreOverrideCursor();
    HideBar();
  }
  emit LoadingChanged(loading);
}

void LoadProgress::HideBar() {
  bar_->hide();
  cancel_->hide();
}

void LoadProgress::Started() {
  SetLoading(true);
  file_timer_.start();
  const QStringList& files = session_.Files();
  if (!files.isEmpty()) emit Status("Loading " + QFileInfo(files.front()).fileName());
  status_names_file_ = true;
}

void LoadProgress::OnFileDone(int /*index*/, bool /*opened*/, const QString& error) {
  HideBar();
  file_timer_.start();
  // The failure stays on the status line until the view next names the file being read.
  if (!error.isEmpty()) emit Status(error);
  status_names_file_ = false;  // the next file is named with the next refresh, not after each file
}

void LoadProgress::OnProgress(int index, quint64 bytes_read, quint64 bytes_total) {
  if (index != session_.Load().file || bytes_total == 0 ||
      file_timer_.elapsed() < kProgressDelayMs) {
    return;
  }
  bar_->setValue(static_cast<int>(bytes_read * kProgressSteps / bytes_total));
  if (!bar_->isVisible()) {
    // The bar covers the right of the status line: keep the file's name readable beside it.
    emit Covering(bar_->x() - kStatusGap);
    bar_->show();
    cancel_->show();
  }
}

void LoadProgress::NameFileRead() {
  const QStringList& files = session_.Files();
  const int reading = session_.Load().file;
  if (!loading_ || status_names_file_ || reading >= files.size()) return;
  emit Status("Loading " + QFileInfo(files[reading]).fileName());
  status_names_file_ = true;
}

void LoadProgress::OnEnded() {
  // The last records, and also when no file could be read: the view and chart then show the
  // emptied store, not the previous load.
  pacer_.CatchUp();
  finish_pending_ = true;
  if (!chart_.CatchingUp()) Finish();
}

void LoadProgress::Finish() {
  finish_pending_ = false;
  SetLoading(false);
  const QStringList& files = session_.Files();
  if (session_.Load().stopped) {
    emit Status(QString("Loading stopped after %1 records").arg(session_.Published()));
  } else if (session_.Failures().isEmpty()) {
    emit Status(QString("%1 records loaded from %2")
                    .arg(session_.Published())
                    .arg(files.size() == 1 ? QFileInfo(files.front()).fileName()
                                           : QString("%1 files").arg(files.size())));
  } else {
    emit Status(FailureList(session_.Failures(), "; "));
    emit Failed(FailureList(session_.Failures(), "\n"));
  }
  emit Finished();
}

}  // namespace veskar1::window
