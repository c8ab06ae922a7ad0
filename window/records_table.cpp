// The records table and its model: every text comes from the core's table texts, row by row as
// the view paints them, so ten million records cost no more than ten. The record number and
// timestamp are a second view laid over the first columns, so they stay while the values scroll.
#include "window/records_table.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "export/writers.h"
#include "views/record_table.h"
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

std::string RecordsModel::ShownText(const std::vector<int>& rows) const {
  std::vector<std::int64_t> records(rows.begin(), rows.end());
  for (std::int64_t& n : records) ++n;
  return ShownRowsText(store_, records, decimal_point_);
}

std::string RecordsModel::CsvText(const std::vector<int>& rows) const {
  std::vector<std::int64_t> records(rows.begin(), rows.end());
  for (std::int64_t& n : records) ++n;
  return CsvRowsText(store_, records, decimal_point_);
}

namespace {

// A table view of the records: whole rows selected, one fixed height for every row (never
// measured per row, so ten million rows scroll as ten do), two-line headers.
void SetUpView(QTableView* view) {
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setWordWrap(false);
  view->setCornerButtonEnabled(false);
  QHeaderView* rows = view->verticalHeader();
  rows->hide();  // the first column numbers the records
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(view->fontMetrics().height() + 2 * kRowHeightMargin);
  view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

}  // namespace

RecordsTable::RecordsTable(const RecordStore& store, std::string decimal_point, QWidget* parent)
    : QWidget(parent, Qt::Window),
      model_(new RecordsModel(store, std::move(decimal_point), this)),
      view_(new QTableView(this)),
      frozen_(new QTableView(view_)) {
  setObjectName("RecordsTable");
  setWindowTitle("Records table");
  view_->setObjectName("RecordsView");
  view_->setModel(model_);
  SetUpView(view_);
  view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  FitColumns();

  // The frozen columns: a second view over the first two, moving only up and down with the
  // first. It takes no focus, so keys and Ctrl+C always reach the main view.
  frozen_->setObjectName("RecordsFrozenView");
  frozen_->setModel(model_);
  frozen_->setSelectionModel(view_->selectionModel());
  SetUpView(frozen_);
  frozen_->setFocusPolicy(Qt::NoFocus);
  frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_->setFrameShape(QFrame::NoFrame);
  for (int c = kFirstValueColumn; c < kTableColumnCount; ++c) frozen_->setColumnHidden(c, true);
  for (int c = 0; c < kFirstValueColumn; ++c) frozen_->setColumnWidth(c, view_->columnWidth(c));
  view_->viewport()->stackUnder(frozen_);
  connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, view_->verticalScrollBar(),
          &QAbstractSlider::setValue);
  connect(view_->verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
          &QAbstractSlider::setValue);
  connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int size) {
            if (column < kFirstValueColumn) frozen_->setColumnWidth(column, size);
            PlaceFrozenView();
          });
  connect(view_->horizontalHeader(), &QHeaderView::geometriesChanged, this,
          &RecordsTable::PlaceFrozenView);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  resize(kTableSize);
  // The view copies its current cell on Ctrl+C; the table copies whole records instead.
  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);  // its height changes with the scroll bar's
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (!showing_ && current.isValid()) emit RecordChosen(current.row() + 1);
          });
  PlaceFrozenView();
}

void RecordsTable::FitColumns() {
  // Every header line whole: the widest line of each header, or the widest text the column
  // usually holds (a whole receiver timestamp, an uptime), whichever is wider.
  const QFontMetrics header(view_->horizontalHeader()->font());
  const QFontMetrics cells = view_->fontMetrics();
  const int margin = 4 * kRowHeightMargin;
  for (int c = 0; c < kTableColumnCount; ++c) {
    int width = 0;
    for (const QString& line : ColumnHeaderText(c).split('\n')) {
      width = std::max(width, header.horizontalAdvance(line));
    }
    if (c == kTimestampColumn) {
      width = std::max(width, cells.horizontalAdvance("0000-00-00 00:00:00.000 UTC"));
    }
    view_->setColumnWidth(c, width + margin);
  }
}

void RecordsTable::PlaceFrozenView() {
  const int width = view_->columnWidth(kRecordColumn) + view_->columnWidth(kTimestampColumn);
  frozen_->horizontalHeader()->setFixedHeight(view_->horizontalHeader()->height());
  frozen_->setGeometry(view_->frameWidth(), view_->frameWidth(), width,
                       view_->viewport()->height() + view_->horizontalHeader()->height());
}

void RecordsTable::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  PlaceFrozenView();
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
  if (e->type() == QEvent::Resize) PlaceFrozenView();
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
  QApplication::clipboard()->setText(ToQString(model_->ShownText(rows)));
}

}  // namespace veskar1::window
