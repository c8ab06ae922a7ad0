// The records table and its model: every text comes from the core's table texts, row by row as
// the view paints them, so ten million records cost no more than ten. The record number and
// timestamp are a second view laid over the first columns, so they stay while the values scroll.
// Qt sees a window of rows; the table's own scroll bar spans every record and slides the window.
#include "window/records_table.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <functional>
#include <utility>

#include "export/writers.h"
#include "views/record_table.h"
#include "window/qt_convert.h"

namespace veskar1::window {

namespace {
constexpr int kRowHeightMargin = 4;  // pixels above and below a row's text
constexpr QSize kTableSize(900, 500);
}  // namespace

RecordsModel::RecordsModel(const RecordStore& store, std::string decimal_point, QObject* parent,
                           int window_rows)
    : QAbstractTableModel(parent),
      store_(store),
      decimal_point_(std::move(decimal_point)),
      window_rows_(std::max(1, window_rows)) {}

int RecordsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int RecordsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kTableColumnCount;
}

QVariant RecordsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const std::int64_t n = RecordOfRow(index.row());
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
  if (orientation == Qt::Vertical) return QVariant::fromValue<qlonglong>(RecordOfRow(section));
  return ColumnHeaderText(section);
}

void RecordsModel::Follow(std::int64_t count, bool fresh) {
  const int rows = static_cast<int>(std::min<std::int64_t>(count, window_rows_));
  if (fresh || count < count_) {
    beginResetModel();
    count_ = count;
    offset_ = 0;
    rows_ = rows;
    endResetModel();
    return;
  }
  count_ = count;
  if (rows > rows_) {  // the window fills up; once full, new records lie beyond it
    beginInsertRows(QModelIndex(), rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  }
}

void RecordsModel::MoveWindow(std::int64_t offset) {
  offset = std::clamp<std::int64_t>(offset, 0, count_ - rows_);
  if (offset == offset_) return;
  offset_ = offset;
  // Same rows, other records: only the texts change, so Qt keeps its rows and column sizes.
  if (rows_ == 0) return;
  emit dataChanged(index(0, 0), index(rows_ - 1, kTableColumnCount - 1));
  emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
}

void RecordsModel::SetWindowRows(int rows) {
  beginResetModel();
  window_rows_ = std::max(1, rows);
  offset_ = 0;
  rows_ = static_cast<int>(std::min<std::int64_t>(count_, window_rows_));
  endResetModel();
}

std::string RecordsModel::ShownText(const std::vector<std::int64_t>& records) const {
  return ShownRowsText(store_, records, decimal_point_);
}

std::string RecordsModel::CsvText(const std::vector<std::int64_t>& records) const {
  return CsvRowsText(store_, records, decimal_point_);
}

namespace {

// A table view of the records: whole rows selected, one fixed height for every row (never
// measured per row, so ten million rows scroll as ten do), two-line headers, scrolled a row at a
// time so that its scroll bar's value is the top row.
void SetUpView(QTableView* view) {
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setWordWrap(false);
  view->setCornerButtonEnabled(false);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the table's own bar stands in
  QHeaderView* rows = view->verticalHeader();
  rows->hide();  // the first column numbers the records
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(view->fontMetrics().height() + 2 * kRowHeightMargin);
  view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

// A selection that tells when it is cleared, so that the table forgets the parts it keeps of a
// selection outside the rows shown.
class RecordSelectionModel : public QItemSelectionModel {
 public:
  RecordSelectionModel(QAbstractItemModel* model, QObject* parent, std::function<void()> cleared)
      : QItemSelectionModel(model, parent), cleared_(std::move(cleared)) {}
  using QItemSelectionModel::select;
  void select(const QItemSelection& selection, SelectionFlags command) override {
    if (command.testFlag(Clear)) cleared_();
    QItemSelectionModel::select(selection, command);
  }

 private:
  std::function<void()> cleared_;
};

}  // namespace

RecordsTable::RecordsTable(const RecordStore& store, std::string decimal_point, QWidget* parent,
                           int window_rows)
    : QWidget(parent, Qt::Window),
      model_(new RecordsModel(store, std::move(decimal_point), this, window_rows)),
      view_(new QTableView(this)),
      frozen_(new QTableView(view_)),
      bar_(new QScrollBar(Qt::Vertical, this)) {
  setObjectName("RecordsTable");
  setWindowTitle("Records table");
  view_->setObjectName("RecordsView");
  view_->setModel(model_);
  view_->setSelectionModel(new RecordSelectionModel(model_, view_, [this] {
    if (quiet_) return;
    kept_.clear();
    kept_current_ = 0;
  }));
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
  frozen_->setFrameShape(QFrame::NoFrame);
  for (int c = kFirstValueColumn; c < kTableColumnCount; ++c) frozen_->setColumnHidden(c, true);
  for (int c = 0; c < kFirstValueColumn; ++c) frozen_->setColumnWidth(c, view_->columnWidth(c));
  view_->viewport()->stackUnder(frozen_);
  QScrollBar* rows = view_->verticalScrollBar();
  connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, rows,
          &QAbstractSlider::setValue);
  connect(rows, &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
          &QAbstractSlider::setValue);
  connect(rows, &QAbstractSlider::valueChanged, this, &RecordsTable::ViewScrolled);
  connect(rows, &QAbstractSlider::rangeChanged, this, &RecordsTable::UpdateScrollBar);
  connect(bar_, &QAbstractSlider::valueChanged, this, &RecordsTable::ScrollBarMoved);
  connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int size) {
            if (column < kFirstValueColumn) frozen_->setColumnWidth(column, size);
            PlaceFrozenView();
          });
  connect(view_->horizontalHeader(), &QHeaderView::geometriesChanged, this,
          &RecordsTable::PlaceFrozenView);

  bar_->setObjectName("RecordsScrollBar");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(view_);
  layout->addWidget(bar_);
  resize(kTableSize);
  // The view copies its current cell on Ctrl+C; the table copies whole records instead.
  view_->installEventFilter(this);
  view_->viewport()->installEventFilter(this);  // its height changes with the scroll bar's
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (!quiet_ && current.isValid()) emit RecordChosen(model_->RecordOfRow(current.row()));
          });
  PlaceFrozenView();
  UpdateScrollBar();
}

void RecordsTable::FitColumns() {
  for (int c = 0; c < kTableColumnCount; ++c) FitColumn(c);
}

void RecordsTable::FitColumn(int column) {
  // Every header line whole, and the widest text the column can ever hold (the ends of its
  // field's range, its coded names, a whole receiver timestamp, the record numbers of the store),
  // whichever is wider: a number is never cut, whatever the rows shown.
  const QFontMetrics header(view_->horizontalHeader()->font());
  const QFontMetrics cells = view_->fontMetrics();
  const int margin = 4 * kRowHeightMargin;
  int width = 0;
  for (const QString& line : ColumnHeaderText(column).split('\n')) {
    width = std::max(width, header.horizontalAdvance(line));
  }
  for (const std::string& text :
       WidestCellTexts(column, model_->RecordCount(), model_->DecimalPoint())) {
    width = std::max(width, cells.horizontalAdvance(ToQString(text)));
  }
  view_->setColumnWidth(column, width + margin);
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

void RecordsTable::UpdateScrollBar() {
  const QScrollBar* rows = view_->verticalScrollBar();
  // The records beyond the window extend the view's range; the view's page and steps stay.
  const std::int64_t beyond = model_->RecordCount() - model_->rowCount();
  const bool was_quiet = std::exchange(quiet_, true);
  bar_->setRange(0, static_cast<int>(beyond + rows->maximum()));
  bar_->setPageStep(rows->pageStep());
  bar_->setSingleStep(rows->singleStep());
  bar_->setValue(static_cast<int>(model_->Offset() + rows->value()));
  quiet_ = was_quiet;
}

void RecordsTable::CentreWindowOn(std::int64_t top, bool always) {
  const int window = model_->rowCount();
  if (model_->RecordCount() <= window) return;
  const int page = view_->verticalScrollBar()->pageStep();
  const std::int64_t spare = std::max(0, window - page);
  const std::int64_t above = top - model_->Offset();
  const std::int64_t below = model_->Offset() + window - (top + page);
  const std::int64_t margin = spare / 4;
  const bool more_above = model_->Offset() > 0;
  const bool more_below = model_->Offset() + window < model_->RecordCount();
  if (always || above < 0 || below < 0 || (above < margin && more_above) ||
      (below < margin && more_below)) {
    MoveWindowTo(top - spare / 2, top);
  }
}

void RecordsTable::ScrollBarMoved(int top) {
  if (quiet_) return;
  CentreWindowOn(top, false);
  const bool was_quiet = std::exchange(quiet_, true);
  view_->verticalScrollBar()->setValue(static_cast<int>(top - model_->Offset()));
  quiet_ = was_quiet;
}

void RecordsTable::ViewScrolled(int row) {
  if (quiet_) return;
  CentreWindowOn(model_->Offset() + row, false);
  UpdateScrollBar();
}

std::vector<RecordsTable::RecordRange> RecordsTable::SelectedRanges() const {
  std::vector<RecordRange> ranges = kept_;
  for (const QItemSelectionRange& range : view_->selectionModel()->selection()) {
    ranges.emplace_back(model_->RecordOfRow(range.top()), model_->RecordOfRow(range.bottom()));
  }
  return ranges;
}

void RecordsTable::MoveWindowTo(std::int64_t offset, std::int64_t top) {
  const std::vector<RecordRange> selected = SelectedRanges();
  const QModelIndex current_index = view_->currentIndex();
  const std::int64_t current =
      current_index.isValid() ? model_->RecordOfRow(current_index.row()) : kept_current_;
  const bool was_quiet = std::exchange(quiet_, true);
  model_->MoveWindow(offset);

  // The selection again in the rows now shown; what lies outside them is kept for later.
  const std::int64_t first = model_->Offset() + 1;
  const std::int64_t last = model_->Offset() + model_->rowCount();
  QItemSelection shown;
  std::vector<RecordRange> outside;
  for (const auto& [from, to] : selected) {
    const std::int64_t in_from = std::max(from, first), in_to = std::min(to, last);
    if (in_from <= in_to) {
      shown.select(model_->index(model_->RowOfRecord(in_from), 0),
                   model_->index(model_->RowOfRecord(in_to), kTableColumnCount - 1));
    }
    if (from < first) outside.emplace_back(from, std::min(to, first - 1));
    if (to > last) outside.emplace_back(std::max(from, last + 1), to);
  }
  QItemSelectionModel* selection = view_->selectionModel();
  selection->select(shown, QItemSelectionModel::ClearAndSelect);
  kept_ = std::move(outside);
  kept_current_ = 0;
  if (const int row = model_->RowOfRecord(current); row >= 0) {
    const int column = current_index.isValid() ? current_index.column() : 0;
    selection->setCurrentIndex(model_->index(row, column), QItemSelectionModel::NoUpdate);
  } else {
    selection->clearCurrentIndex();
    kept_current_ = current;
  }
  view_->verticalScrollBar()->setValue(static_cast<int>(top - model_->Offset()));
  quiet_ = was_quiet;
  UpdateScrollBar();
}

void RecordsTable::SetWindowRows(int rows) {
  const bool was_quiet = std::exchange(quiet_, true);
  model_->SetWindowRows(rows);
  kept_.clear();
  kept_current_ = 0;
  quiet_ = was_quiet;
  LayOutRows();
}

void RecordsTable::Follow(std::int64_t count, bool fresh) {
  if (fresh || count < model_->RecordCount()) {
    kept_.clear();
    kept_current_ = 0;
  }
  const std::size_t digits = WidestCellTexts(kRecordColumn, model_->RecordCount(), "")[0].size();
  model_->Follow(count, fresh);
  if (WidestCellTexts(kRecordColumn, count, "")[0].size() != digits) FitColumn(kRecordColumn);
  LayOutRows();
}

void RecordsTable::LayOutRows() {
  // The views size their scroll ranges at their next paint; the table's range is wanted now, and
  // the frozen view's too, as a range it has not yet widened would hold the view back.
  view_->doItemsLayout();
  frozen_->doItemsLayout();
  UpdateScrollBar();
}

void RecordsTable::ScrollToRecord(std::int64_t n) {
  if (n < 1 || n > model_->RecordCount()) return;
  const int page = view_->verticalScrollBar()->pageStep();
  const std::int64_t top = std::clamp<std::int64_t>(n - 1 - page / 2, 0, bar_->maximum());
  bar_->setValue(static_cast<int>(top));
}

void RecordsTable::MakeCurrent(std::int64_t n, bool chosen) {
  if (n < 1 || n > model_->RecordCount()) return;
  if (model_->RowOfRecord(n) < 0) CentreWindowOn(n - 1, true);
  const QModelIndex index = model_->index(model_->RowOfRecord(n), 0);
  // A click made the row current and selects it as its keys say (Ctrl adds or removes, Shift
  // extends): the panel following it leaves that selection alone.
  if (!chosen && view_->currentIndex().row() == index.row()) return;
  kept_.clear();  // the selection becomes this record alone
  kept_current_ = 0;
  const bool was_quiet = std::exchange(quiet_, !chosen);
  view_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  quiet_ = was_quiet;
  view_->scrollTo(index);
}

void RecordsTable::ShowRecord(std::int64_t n) { MakeCurrent(n, false); }

bool RecordsTable::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Resize) PlaceFrozenView();
  if (watched == view_ && e->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->matches(QKeySequence::Copy)) {
      CopySelection();
      return true;
    }
    // The view knows only the rows shown: the ends of the records are the table's to find.
    if (key->matches(QKeySequence::MoveToStartOfDocument)) {
      MakeCurrent(1, true);
      return true;
    }
    if (key->matches(QKeySequence::MoveToEndOfDocument)) {
      MakeCurrent(model_->RecordCount(), true);
      return true;
    }
    if (key->matches(QKeySequence::SelectAll) && model_->RecordCount() > 0) {
      view_->selectAll();
      std::vector<RecordRange> outside;
      if (model_->Offset() > 0) outside.emplace_back(1, model_->Offset());
      const std::int64_t last = model_->Offset() + model_->rowCount();
      if (last < model_->RecordCount()) outside.emplace_back(last + 1, model_->RecordCount());
      kept_ = std::move(outside);
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

std::vector<std::int64_t> RecordsTable::SelectedRecords() const {
  std::vector<std::int64_t> records;
  for (const auto& [from, to] : SelectedRanges()) {
    for (std::int64_t n = from; n <= to; ++n) records.push_back(n);
  }
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
  return records;
}

std::vector<int> RecordsTable::SelectedRows() const {
  const std::vector<std::int64_t> records = SelectedRecords();
  std::vector<int> rows;
  rows.reserve(records.size());
  for (std::int64_t n : records) rows.push_back(static_cast<int>(n - 1));
  return rows;
}

void RecordsTable::CopySelection() {
  const std::vector<std::int64_t> records = SelectedRecords();
  if (records.empty()) return;
  QApplication::clipboard()->setText(ToQString(model_->ShownText(records)));
}

}  // namespace veskar1::window
