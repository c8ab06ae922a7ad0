// The main window's File > Close (an empty window, as at start) and File > Open Recent (the last
// files or sets of files opened, kept in the per-user settings).
#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <algorithm>

#include "window/form1.h"
#include "window/qt_convert.h"
#include "window/trend_chart.h"

namespace veskar1::window {

namespace {

constexpr char kRecentKey[] = "recent/files";
constexpr char kTimeAxisKey[] = "view/time_axis";
constexpr char kValuesKey[] = "view/values";
constexpr char kBarsKey[] = "view/bars";
constexpr char kTableKey[] = "view/table_open";

// The per-user settings the window keeps its place and choices in (never the settings file).
QSettings ViewSettings() {
  return QSettings(QSettings::UserScope, QCoreApplication::applicationName(), "window");
}

// A yes-or-no choice kept as "true" or "false"; anything else (a hand-edited file) is no.
bool StoredFlag(const QSettings& settings, const char* key) {
  const QVariant value = settings.value(key);
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  return value.toString() == "true";
}

}  // namespace

QString RecentEntryText(const QStringList& paths) {
  if (paths.isEmpty()) return {};
  const QString first = QFileInfo(paths.front()).fileName();
  if (paths.size() == 1) return ShownText(paths.front());
  return ShownText(QString("%1 and %2 more (%3)")
                       .arg(first)
                       .arg(paths.size() - 1)
                       .arg(QFileInfo(paths.front()).absolutePath()));
}

QList<QStringList> AddRecent(QList<QStringList> recent, const QStringList& paths) {
  recent.removeAll(paths);
  recent.prepend(paths);
  while (recent.size() > kRecentCount) recent.removeLast();
  return recent;
}

void Form1::BuildSessionCommands() {
  MenuFileClose = new QAction("&Close", this);
  MenuFileClose->setObjectName("MenuFileClose");
  MenuFileClose->setShortcut(QKeySequence::Close);
  MnuFile->insertAction(MenuFileExportRecords, MenuFileClose);
  connect(MenuFileClose, &QAction::triggered, this, &Form1::CloseRecords);

  MnuFileRecent = new QMenu("Open &Recent", this);
  MnuFileRecent->setObjectName("MnuFileRecent");
  MnuFile->insertMenu(MenuFileReload, MnuFileRecent);
  connect(MnuFileRecent, &QMenu::aboutToShow, this, &Form1::FillRecentMenu);
  FillRecentMenu();
}

void Form1::CloseRecords() {
  if (progress_->Loading()) {
    SetStatus("wait for the load to end");
    return;
  }
  if (!EndLiveSessionFirst()) return;
  LeadWithValueAfterLoad();
  session_.StartNewRun();
  SetStatus(QString());
}

QList<QStringList> Form1::RecentFiles() const {
  QList<QStringList> recent;
  for (const QVariant& entry : ViewSettings().value(kRecentKey).toList()) {
    const QStringList paths = entry.toStringList();
    if (!paths.isEmpty()) recent << paths;
  }
  while (recent.size() > kRecentCount) recent.removeLast();
  return recent;
}

void Form1::RememberRecent(const QStringList& paths) {
  if (!remember_view_ || paths.isEmpty()) return;
  // Kept as absolute paths: a name given on the command line is relative to that day's folder.
  QStringList absolute;
  for (const QString& path : paths) absolute << QFileInfo(path).absoluteFilePath();
  QVariantList entries;
  for (const QStringList& entry : AddRecent(RecentFiles(), absolute)) entries << entry;
  ViewSettings().setValue(kRecentKey, entries);
  FillRecentMenu();  // a disabled menu is never asked to show, so it is filled here
}

void Form1::FillRecentMenu() {
  MnuFileRecent->clear();
  const QList<QStringList> recent = remember_view_ ? RecentFiles() : QList<QStringList>{};
  for (int i = 0; i < recent.size(); ++i) {
    QAction* action =
        MnuFileRecent->addAction(QString("&%1 %2").arg(i + 1).arg(RecentEntryText(recent[i])));
    action->setObjectName(QString("MenuFileRecent_%1").arg(i));
    action->setToolTip(recent[i].join('\n'));
    const QStringList paths = recent[i];
    connect(action, &QAction::triggered, this, [this, paths] {
      if (progress_->Loading() || !EndLiveSessionFirst()) return;
      LoadFiles(paths);
    });
  }
  MnuFileRecent->setEnabled(!recent.isEmpty());
}

void Form1::SelectAfterLoad() {
  // Once values came back from an earlier run, a load keeps the values on the chart; otherwise
  // value 5 leads, as designed.
  const std::vector<int> values =
      keep_charted_ ? ChartedValues() : std::vector<int>{kValueAfterLoad};
  SelectValue(values.front());
  for (std::size_t i = 1; i < values.size(); ++i) CompareValue(values[i]);
}

void Form1::SaveViewChoices() const {
  if (!remember_view_) return;
  QSettings settings = ViewSettings();
  settings.setValue(kTimeAxisKey, TimeAxisShown());
  settings.setValue(kBarsKey, Check1->isChecked());
  settings.setValue(kTableKey, table_ != nullptr && table_->isVisible());
  QVariantList values;
  for (int v : ChartedValues()) values << v;
  settings.setValue(kValuesKey, values);
}

void Form1::RestoreViewChoices() {
  if (!remember_view_) return;
  const QSettings settings = ViewSettings();
  Check1->setChecked(StoredFlag(settings, kBarsKey));
  SetTimeAxis(StoredFlag(settings, kTimeAxisKey));
  // Values of another build or an edited file: only indexes of the layout, each once, at most
  // as many as the chart takes.
  std::vector<int> values;
  for (const QVariant& entry : settings.value(kValuesKey).toList()) {
    bool ok = false;
    const int v = entry.toInt(&ok);
    if (ok && v >= 0 && v < kValueCount &&
        std::find(values.begin(), values.end(), v) == values.end() &&
        static_cast<int>(values.size()) < kMaxCharted) {
      values.push_back(v);
    }
  }
  if (!values.empty()) {
    keep_charted_ = true;
    SelectValue(values.front());
    for (std::size_t i = 1; i < values.size(); ++i) CompareValue(values[i]);
  }
  // The table opens beside the window once the window is on screen.
  if (StoredFlag(settings, kTableKey)) {
    QTimer::singleShot(0, this, &Form1::ShowRecordsTable);
  }
}

}  // namespace veskar1::window
