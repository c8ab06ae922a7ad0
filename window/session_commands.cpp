// The commands that start a new run of the session's records.
#include "window/session_commands.h"

#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "window/live_commands.h"
#include "window/load_progress.h"
#include "window/qt_convert.h"
#include "window/record_session.h"
#include "window/user_dialogs.h"

namespace veskar1::window {

namespace {

// Collects the local file paths among the URLs a drag carries. A null data, data without URLs, or
// only remote URLs give an empty list, and AcceptsDrop treats an empty list as a refusal.
QStringList LocalFiles(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths << FromLocalFileUrl(url);
  }
  return paths;
}

}  // namespace

SessionCommands::SessionCommands(RecordSession& session, LoadProgress& progress, LiveCommands& live,
                                 const std::unique_ptr<UserDialogs>& dialogs, QWidget* window)
    : QObject(window),
      session_(session),
      progress_(progress),
      live_(live),
      dialogs_(dialogs),
      window_(window) {}

void SessionCommands::Open() {
  // Nothing happens while a load runs, or when EndFirst returns false because the live source has
  // not ended.
  if (progress_.Loading() || !live_.EndFirst()) return;
  // Only the Qt dialogs are given the receiver log folder. Any other UserDialogs is asked for
  // files without it.
  if (auto* qt_dialogs = dynamic_cast<QtUserDialogs*>(dialogs_.get())) {
    qt_dialogs->SetReceiverLogFolder(FromPath(session_.LogFolder()));
  }
  const std::optional<QStringList> paths =
      dialogs_->ChooseLogFiles(window_, open_folder_ ? open_folder_() : QString());
  if (!paths) return;  // a cancelled dialog changes nothing
  LoadFiles(*paths);
}

void SessionCommands::Reload() {
  if (progress_.Loading()) return;
  const QStringList paths = session_.Files();
  // Reload reads the session's current files again. With none, it reports this rather than
  // starting an empty run.
  if (paths.isEmpty()) {
    emit Status("no input file");
    return;
  }
  Load(paths, /*same_files=*/true);
}

void SessionCommands::LoadFiles(const QStringList& paths) { Load(paths, /*same_files=*/false); }

// The guard is repeated here because LoadFiles and Drop reach Load without passing through Open's
// check. RunStarting is emitted before StartLoad empties the store, so receivers act on the old
// run first.
void SessionCommands::Load(const QStringList& paths, bool same_files) {
  if (progress_.Loading() || !live_.EndFirst()) return;
  emit RunStarting(paths, same_files);
  session_.StartLoad(paths);  // the view shows the emptied store before the first file's records
  progress_.Started();
}

void SessionCommands::Close() {
  // Unlike Open and Reload, Close explains its refusal on the status line.
  if (progress_.Loading()) {
    emit Status("wait for the load to end");
    return;
  }
  if (!live_.EndFirst()) return;
  // An empty path list tells RunStarting's receivers that this is Close. The empty status then
  // clears the last report.
  emit RunStarting({}, /*same_files=*/false);
  session_.StartNewRun();
  emit Status(QString());
}

bool SessionCommands::AcceptsDrop(const QMimeData* data) const {
  return !progress_.Loading() && !LocalFiles(data).isEmpty();
}

// Checks again at drop time, so a load that started after the drag was accepted is not cut short.
void SessionCommands::Drop(const QMimeData* data) {
  if (AcceptsDrop(data)) LoadFiles(LocalFiles(data));
}

}  // namespace veskar1::window
