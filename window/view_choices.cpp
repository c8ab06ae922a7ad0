// The view's choices and the recent files, kept in the per-user settings.
#include "window/view_choices.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "decoder/catalogue.h"
#include "views/mission_views.h"
#include "window/chart_view.h"
#include "window/qt_convert.h"
#include "window/records_table_view.h"

namespace veskar1::window {

namespace {

constexpr char kRecentKey[] = "recent/files";
constexpr char kTimeAxisKey[] = "view/time_axis";
constexpr char kValuesKey[] = "view/values";
constexpr char kBarsKey[] = "view/bars";
constexpr char kTableKey[] = "view/table_open";
constexpr char kAgainstKey[] = "view/plot_against";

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

ViewChoices::ViewChoices(bool remember, ChartView& chart, const RecordsTableView& table,
                         QMenu* recent_menu, QObject* parent)
    : QObject(parent),
      remember_(remember),
      chart_(chart),
      table_(table),
      recent_menu_(recent_menu) {
  connect(recent_menu_, &QMenu::aboutToShow, this, &ViewChoices::FillRecentMenu);
  FillRecentMenu();
}

QList<QStringList> ViewChoices::RecentFiles() const {
  QList<QStringList> recent;
  for (const QVariant& entry : ViewSettings().value(kRecentKey).toList()) {
    const QStringList paths = entry.toStringList();
    if (!paths.isEmpty()) recent << paths;
  }
  while (recent.size() > kRecentCount) recent.removeLast();
  return recent;
}

QString ViewChoices::LastOpenedFolder() const {
  if (!remember_) return {};
  const QList<QStringList> recent = RecentFiles();
  if (recent.isEmpty()) return {};
  const QString folder = QFileInfo(recent.front().front()).absolutePath();
  return QFileInfo(folder).isDir() ? folder : QString();
}

void ViewChoices::Remember(const QStringList& paths) {
  if (!remember_ || paths.isEmpty()) return;
  // Kept as absolute paths: a name given on the command line is relative to that day's folder.
  QStringList absolute;
  for (const QString& path : paths) absolute << QFileInfo(path).absoluteFilePath();
  QVariantList entries;
  for (const QStringList& entry : AddRecent(RecentFiles(), absolute)) entries << entry;
  ViewSettings().setValue(kRecentKey, entries);
  FillRecentMenu();  // a disabled menu is never asked to show, so it is filled here
}

void ViewChoices::FillRecentMenu() {
  recent_menu_->clear();
  const QList<QStringList> recent = remember_ ? RecentFiles() : QList<QStringList>{};
  for (int i = 0; i < recent.size(); ++i) {
    QAction* action =
        recent_menu_->addAction(QString("&%1 %2").arg(i + 1).arg(RecentEntryText(recent[i])));
    action->setObjectName(QString("MenuFileRecent_%1").arg(i));
    action->setToolTip(recent[i].join('\n'));
    const QStringList paths = recent[i];
    connect(action, &QAction::triggered, this, [this, paths] { emit RecentChosen(paths); });
  }
  recent_menu_->setEnabled(!recent.isEmpty());
}

void ViewChoices::Save() const {
  if (!remember_) return;
  QSettings settings = ViewSettings();
  settings.setValue(kTimeAxisKey, chart_.TimeAxisShown());
  settings.setValue(kBarsKey, chart_.Bars());
  settings.setValue(kTableKey, table_.Shown());
  QVariantList values;
  for (int v : chart_.ChartedValues()) values << v;
  settings.setValue(kValuesKey, values);
  if (const QString against = chart_.AgainstName(); against.isEmpty()) {
    settings.remove(kAgainstKey);
  } else {
    settings.setValue(kAgainstKey, against);
  }
}

void ViewChoices::Restore() {
  if (!remember_) return;
  const QSettings settings = ViewSettings();
  chart_.SetBars(StoredFlag(settings, kBarsKey));
  chart_.SetTimeAxis(StoredFlag(settings, kTimeAxisKey));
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
  if (!values.empty()) chart_.KeepCharted(values);
  // A choice of another build, an edited file or one that needs elements there are none of now
  // is left: time or records, as kept above.
  chart_.PlotAgainstNamed(settings.value(kAgainstKey).toString());
  // The table opens beside the window once the window is on screen.
  if (StoredFlag(settings, kTableKey)) QTimer::singleShot(0, this, &ViewChoices::TableWanted);
}

}  // namespace veskar1::window
