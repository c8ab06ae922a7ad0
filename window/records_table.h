// The records table: a window with one row per record of the store (number, timestamp, then the
// 55 values as the panel shows them), read through a model that holds no copy of the records.
// The number and timestamp stay at the left when the values scroll.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoder/record_store.h"

class QTableView;

namespace veskar1::window {

// Rows are records 1..rowCount(); rowCount() follows the store only through Follow, so that the
// view learns of new rows when the window is told of them, not while a load appends.
class RecordsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  RecordsModel(const RecordStore& store, std::string decimal_point, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Records 1..count are published now; fresh: the store was emptied since the last call.
  void Follow(std::int64_t count, bool fresh);
  // Where a value cell's background comes from: record n, value index; none keeps the default.
  using Background = std::function<QVariant(std::int64_t n, int value_index)>;
  void SetBackground(Background background) { background_ = std::move(background); }
  // The CSV text of the given rows (0-based), as the CSV export writes those records.
  std::string CsvText(const std::vector<int>& rows) const;
  // The given rows (0-based) as the table shows them, tab-separated under a header line.
  std::string ShownText(const std::vector<int>& rows) const;

 private:
  const RecordStore& store_;
  std::string decimal_point_;
  int rows_ = 0;
  Background background_;
};

// The table's header text of a column: caption, and the unit on a second line where there is one.
QString ColumnHeaderText(int column);

class RecordsTable : public QWidget {
  Q_OBJECT

 public:
  RecordsTable(const RecordStore& store, std::string decimal_point, QWidget* parent = nullptr);

  RecordsModel* Model() const { return model_; }
  QTableView* View() const { return view_; }
  // The record number and timestamp columns, kept at the left over the view when it scrolls
  // right; it shares the view's model and selection.
  QTableView* FrozenView() const { return frozen_; }
  // Follows the store (see RecordsModel::Follow).
  void Follow(std::int64_t count, bool fresh) { model_->Follow(count, fresh); }
  // Selects and shows record n's row without sending RecordChosen.
  void ShowRecord(std::int64_t n);
  // Puts the selected rows on the clipboard as the table shows them, tab-separated under a header
  // line, as spreadsheets paste them (Ctrl+C).
  void CopySelection();
  // The records of the selected rows, in record order.
  std::vector<int> SelectedRows() const;

 signals:
  // The user selected record n's row.
  void RecordChosen(qint64 n);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void FitColumns();
  void PlaceFrozenView();

  RecordsModel* model_;
  QTableView* view_;
  QTableView* frozen_;
  bool showing_ = false;  // ShowRecord is moving the selection
};

}  // namespace veskar1::window
