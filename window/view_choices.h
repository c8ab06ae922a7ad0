// The view's choices kept in the per-user settings (never the settings file): the time axis, the
// values on the chart, bars or line, the records table open; and File > Open Recent, the last
// files or sets of files opened. They come back at the next start (the program keeps them; tests
// only where they test it).
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;

namespace veskar1::window {

class ChartView;
class RecordsTableView;

// File > Open Recent holds this many files or sets of files, the newest first.
inline constexpr int kRecentCount = 8;
// A recent entry's menu text: the path of a single file, or the first file's name, how many
// more and their folder.
QString RecentEntryText(const QStringList& paths);
// recent with paths put first (moved there if it was already in), at most kRecentCount long.
QList<QStringList> AddRecent(QList<QStringList> recent, const QStringList& paths);

class ViewChoices : public QObject {
  Q_OBJECT

 public:
  // remember: the choices and recent files are kept and read back; recent_menu lists the files.
  ViewChoices(bool remember, ChartView& chart, const RecordsTableView& table, QMenu* recent_menu,
              QObject* parent);

  // The recent files or sets of files, newest first.
  QList<QStringList> RecentFiles() const;
  // The folder of the log opened last, where the Open dialog starts; empty while none is known
  // (nothing remembered, or its folder is gone).
  QString LastOpenedFolder() const;
  // paths were opened: they head the recent files.
  void Remember(const QStringList& paths);
  // Keeps the view's choices (as the window closes).
  void Save() const;
  // Brings back the choices kept (as the window opens).
  void Restore();

 signals:
  // The user chose recent files to open.
  void RecentChosen(const QStringList& paths);
  // The records table was open when the choices were kept: it opens again.
  void TableWanted();

 private:
  void FillRecentMenu();

  bool remember_;
  ChartView& chart_;
  const RecordsTableView& table_;
  QMenu* recent_menu_;
};

}  // namespace veskar1::window
