// View > Records table: opens the records table (window/records_table.h) over the window's
// records and keeps it following them, the record shown selected, the cells of values out of
// limits in their colour.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "window/records_table.h"

class QAction;
class QWidget;

namespace veskar1::window {

class RecordSession;
struct ViewUpdate;

class RecordsTableView : public QObject {
  Q_OBJECT

 public:
  // The table opens over window, offering go_to (Ctrl+G); cell colours come from background; the
  // record selected is the one shown_record tells.
  RecordsTableView(const RecordSession& session, std::string decimal_point, QAction* go_to,
                   RecordsModel::Background background, std::function<std::int64_t()> shown_record,
                   QWidget* window);

  // Opens (or raises) the table, showing the record shown; place places it as it first opens.
  void Show();
  void SetPlace(std::function<void(QWidget*)> place) { place_ = std::move(place); }
  // The table; nullptr before it was first opened.
  RecordsTable* Table() const { return table_; }
  bool Shown() const { return table_ != nullptr && table_->isVisible(); }
  // The selected rows (record n is row n - 1), none while the table was never opened.
  std::vector<int> SelectedRows() const;

  // Takes in the records of a refresh, selecting the record shown (live, the newest).
  void Follow(const ViewUpdate& update);
  // Record n is shown: its row is selected.
  void ShowRecord(std::int64_t n);
  // The cells are read anew (new limits).
  void Repaint();

 signals:
  // The user chose record n in the table.
  void RecordChosen(qint64 n);

 private:
  const RecordSession& session_;
  std::string decimal_point_;
  QAction* go_to_;
  RecordsModel::Background background_;
  std::function<std::int64_t()> shown_record_;
  QWidget* window_;
  QPointer<RecordsTable> table_;
  std::function<void(QWidget*)> place_;
  std::int64_t count_ = 0;  // the records shown at the last refresh
};

}  // namespace veskar1::window
