// The records table and its model: every text comes from the core's table texts, row by row as
// the view paints them, so ten million records cost no more than ten.
#include "window/records_table.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "decoder/record_table.h"
#include "window/qt_convert.h"

namespace veskar1::window {

namespace {
constexpr int kRowHeightMargin = 4;  // pixels above and below a row's text
constexpr QSize kTableSize(900, 500);
}  // namespace

RecordsModel::RecordsModel(const RecordStore& store, std::string decimal_point, QObject* parent)
    : QAbstractTableModel(parent), store_(store), decimal_point_(std::move(decimal_point)) {}

int RecordsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int RecordsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kTableColumnCount;
}

QVariant RecordsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const std::int64_t n = index.row() + 1;
  if (role == Qt::TextAlignmentRole) {
    return index.column() == kTimestampColumn ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                              : QVariant(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role == Qt::BackgroundRole) {
    if (!background_ || index.column() < kFirstValueColumn || n > store_.RecordCount()) return {};
    return background_(n, index.column() - kFirstValueColumn);
  }
  // A store emptied for a new load is shorter than the rows until Follow is told.
  if (role != Qt::DisplayRole || n > store_.RecordCount()) return {};
  return ToQString(TableCellText(store_, n, index.column(), decimal_point_));
}

QString ColumnHeaderText(int column) {
  const TableHeader header = TableHeaderOf(column);
  const QString caption = ToQString(header.caption).trimmed();
  const QString unit = ToQString(header.unit);
  return unit.isEmpty() ? caption : caption + "\n" + unit;
}

QVariant RecordsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  return ColumnHeaderText(section);
}

void RecordsModel::Follow(std::int64_t count, bool fresh) {
  // A QTableView counts rows in int.
  const int rows = static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<int>::max()));
  if (fresh || rows < rows_) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
  } else if (rows > rows_) {
    beginInsertRows(QModelIndex(), rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  }
}

std::string RecordsModel::CsvText(const std::vector<int>& rows) const {
  std::vector<std::int64_t> records(rows.begin(), rows.end());
  for (std::int64_t& n : records) ++n;
  return CsvRowsText(store_, records, decimal_point_);
}

RecordsTable::RecordsTable(const RecordStore& store, std::string decimal_point, QWidget* parent)
    : QWidget(parent, Qt::Window),
      model_(new RecordsModel(store, std::move(decimal_point), this)),
      view_(new QTableView(this)) {
  setObjectName("RecordsTable");
  setWindowTitle("Records table");
  view_->setObjectName("RecordsView");
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setWordWrap(false);
  view_->setCornerButtonEnabled(false);
  view_->verticalHeader()->hide();  // the first column numbers the records
  // One height for every row, never measured per row: ten million rows scroll as ten do.
  QHeaderView* rows = view_->verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(view_->fontMetrics().height() + 2 * kRowHeightMargin);
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  // Room for a whole receiver timestamp; the value columns keep the default width.
  view_->setColumnWidth(
      kTimestampColumn,
      view_->fontMetrics().horizontalAdvance("0000-00-00 00:00:00.000 UTC") + 4 * kRowHeightMargin);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  resize(kTableSize);
  // The view copies its current cell on Ctrl+C; the table copies whole records instead.
  view_->installEventFilter(this);
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (!showing_ && current.isValid()) emit RecordChosen(current.row() + 1);
          });
}

void RecordsTable::ShowRecord(std::int64_t n) {
  if (n < 1 || n > model_->rowCount()) return;
  const QModelIndex index = model_->index(static_cast<int>(n - 1), 0);
  if (view_->currentIndex().row() == index.row()) return;
  showing_ = true;
  view_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view_->scrollTo(index);
  showing_ = false;
}

bool RecordsTable::eventFilter(QObject* watched, QEvent* e) {
  if (watched == view_ && e->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy)) {
    CopySelection();
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

std::vector<int> RecordsTable::SelectedRows() const {
  std::vector<int> rows;
  for (const QItemSelectionRange& range : view_->selectionModel()->selection()) {
    for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void RecordsTable::CopySelection() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  QApplication::clipboard()->setText(ToQString(model_->CsvText(rows)));
}

}  // namespace veskar1::window
