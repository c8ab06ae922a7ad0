// The records table: a window with one row per record of the store (number, timestamp, then the
// 55 values as the panel shows them), read through a model that holds no copy of the records.
// The number and timestamp stay at the left when the values scroll. Qt is shown a bounded run of
// rows that slides over the records, so its per-row bookkeeping stays small at any store size.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "decoder/record_store.h"

class QScrollBar;
class QTableView;

namespace veskar1::window {

// The most rows Qt is shown at once: its headers keep a few bytes per row of the model, twice
// (the frozen columns are a second view), which at ten million rows would be 150 MiB.
inline constexpr int kWindowRows = 200'000;

// Row r is record Offset() + r + 1, for at most the window's size of rows; the count of records
// follows the store only through Follow, so that the view learns of new rows when the window is
// told of them, not while a load appends. While there are no more records than the window holds,
// row r is record r + 1.
class RecordsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  RecordsModel(const RecordStore& store, std::string decimal_point, QObject* parent = nullptr,
               int window_rows = kWindowRows);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Records 1..count are published now; fresh: the store was emptied since the last call.
  void Follow(std::int64_t count, bool fresh);
  // The one mapping between rows and records: a row's record, and a record's row (-1 when the
  // record lies outside the rows shown).
  std::int64_t RecordOfRow(int row) const { return offset_ + row + 1; }
  int RowOfRecord(std::int64_t n) const {
    const std::int64_t row = n - offset_ - 1;
    return row >= 0 && row < rows_ ? static_cast<int>(row) : -1;
  }
  std::int64_t Offset() const { return offset_; }
  std::int64_t RecordCount() const { return count_; }
  const std::string& DecimalPoint() const { return decimal_point_; }
  int WindowRows() const { return window_rows_; }
  // Slides the rows so that row 0 is record offset + 1 (kept within the records); the row count
  // stays, only the texts change.
  void MoveWindow(std::int64_t offset);
  // Changes the window's size (at least 1) and starts it again at record 1.
  void SetWindowRows(int rows);
  // Where a value cell's background comes from: record n, value index; none keeps the default.
  using Background = std::function<QVariant(std::int64_t n, int value_index)>;
  void SetBackground(Background background) { background_ = std::move(background); }
  // The CSV text of the given records (numbers from 1), as the CSV export writes them.
  std::string CsvText(const std::vector<std::int64_t>& records) const;
  // The given records (numbers from 1) as the table shows them, tab-separated under a header line.
  std::string ShownText(const std::vector<std::int64_t>& records) const;

 private:
  const RecordStore& store_;
  std::string decimal_point_;
  int window_rows_;
  std::int64_t count_ = 0;   // records published
  std::int64_t offset_ = 0;  // records before row 0
  int rows_ = 0;             // rows shown: the count, up to the window's size
  Background background_;
};

// The table's header text of a column: caption, and the unit on a second line where there is one.
QString ColumnHeaderText(int column);

class RecordsTable : public QWidget {
  Q_OBJECT

 public:
  RecordsTable(const RecordStore& store, std::string decimal_point, QWidget* parent = nullptr,
               int window_rows = kWindowRows);

  RecordsModel* Model() const { return model_; }
  QTableView* View() const { return view_; }
  // The table's vertical scroll bar: its value is the top record's number less one, over all the
  // records (the views' own bars span only the rows shown, and are hidden).
  QScrollBar* ScrollBar() const { return bar_; }
  // Shows Qt a window of the given size from now on (tests use a small one).
  void SetWindowRows(int rows);
  // The record number and timestamp columns, kept at the left over the view when it scrolls
  // right; it shares the view's model and selection.
  QTableView* FrozenView() const { return frozen_; }
  // Follows the store (see RecordsModel::Follow).
  void Follow(std::int64_t count, bool fresh);
  // Selects and shows record n's row without sending RecordChosen.
  void ShowRecord(std::int64_t n);
  // Scrolls record n's row to the middle of the view, leaving the selection as it is.
  void ScrollToRecord(std::int64_t n);
  // Puts the selected rows on the clipboard as the table shows them, tab-separated under a header
  // line, as spreadsheets paste them (Ctrl+C).
  void CopySelection();
  // The selected records (numbers from 1), in record order, wherever the window is.
  std::vector<std::int64_t> SelectedRecords() const;
  // The same less one (record n is n - 1), as ints, as File > Export Records takes them.
  std::vector<int> SelectedRows() const;

 signals:
  // The user selected record n's row.
  void RecordChosen(qint64 n);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  using RecordRange = std::pair<std::int64_t, std::int64_t>;  // first and last record

  void FitColumns();
  void FitColumn(int column);
  void PlaceFrozenView();
  // Lays the view's rows out now and brings the scroll bar in step.
  void LayOutRows();
  // Keeps the scroll bar's range and value in step with the view's after rows or size change.
  void UpdateScrollBar();
  // The scroll bar moved to top record index `top` (0-based): the window follows, the view shows.
  void ScrollBarMoved(int top);
  // The view scrolled itself (keys, wheel, selection): the window slides on near its ends.
  void ViewScrolled(int row);
  // Slides the window to `offset` keeping the selection and the current record, with record index
  // `top` (0-based) at the top of the view.
  void MoveWindowTo(std::int64_t offset, std::int64_t top);
  // Slides the window so that record index `top` (0-based) is near its middle, where needed.
  void CentreWindowOn(std::int64_t top, bool always);
  // Makes record n current and selected, sending RecordChosen when chosen (a key, not a follow).
  void MakeCurrent(std::int64_t n, bool chosen);
  std::vector<RecordRange> SelectedRanges() const;

  RecordsModel* model_;
  QTableView* view_;
  QTableView* frozen_;
  QScrollBar* bar_;
  // The selection's parts outside the rows shown, and the current record when it is outside too.
  std::vector<RecordRange> kept_;
  std::int64_t kept_current_ = 0;
  bool quiet_ = false;  // the table itself is moving the selection or the window
};

}  // namespace veskar1::window
