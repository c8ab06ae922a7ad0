// The alarms and passes lists: their columns, their cell texts (formatted as the alarms and
// passes files write them) and the tool window that shows them.
#include "window/analysis_lists.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "decoder/catalogue.h"
#include "decoder/display_text.h"
#include "decoder/timestamp_frame.h"
#include "decoder/timestamp_text.h"
#include "export/analysis_writers.h"
#include "window/qt_convert.h"

namespace veskar1::window {

// Red is tested first. Green falls through to a default QColor, which is invalid and means no
// colour to the callers.
QColor LimitColour(LimitState state) {
  if (IsRed(state)) return kRedLimitColour;
  if (IsYellow(state)) return kYellowLimitColour;
  return {};
}

namespace {

// The default size; the width grows when the columns need more.
constexpr QSize kListSize(760, 320);
// Pixels above and below the text in each row.
constexpr int kRowHeightMargin = 4;
constexpr int kColumnPadding = 24;  // room beside a cell's text

// Qt counts rows in int, so larger counts are clamped to its maximum.
int Rows(std::size_t count) {
  return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

}  // namespace

AnalysisListModel::AnalysisListModel(QStringList headers, ListCell cell, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)), cell_(std::move(cell)) {}

// Child indexes have no rows: the model is a flat table.
int AnalysisListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int AnalysisListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant AnalysisListModel::data(const QModelIndex& index, int role) const {
  // Rows past rows_ are never passed to cell_. Every cell is aligned left and centred vertically;
  // roles other than these give nothing.
  if (!index.isValid() || index.row() >= rows_) return {};
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  return cell_(index.row(), index.column());
}

QVariant AnalysisListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  // value() gives an empty text for a section past the headers.
  return headers_.value(section);
}

// A shrink or a fresh start resets the model, e.g. 12 rows to 5 or new limits. Growth inserts only
// the new rows, e.g. 10 to 13 inserts rows 10 to 12, so the selection and the scroll stay. The
// same count without fresh changes nothing, and a repaint is up to the caller.
void AnalysisListModel::Follow(int rows, bool fresh) {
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

// Qt::Window makes a top-level window that is still owned by parent.
AnalysisList::AnalysisList(const QString& name, const QString& title, QStringList headers,
                           const QStringList& samples, ListCell cell, QWidget* parent)
    : QWidget(parent, Qt::Window),
      model_(new AnalysisListModel(headers, std::move(cell), this)),
      view_(new QTableView(this)) {
  setObjectName(name);
  setWindowTitle(title);
  view_->setObjectName(name + "Rows");
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setWordWrap(false);
  view_->verticalHeader()->hide();
  // One height for every row, never measured per row: a season's list scrolls as a pass's does.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Row height: the font's height plus 4 pixels above and below.
  view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() +
                                                 2 * kRowHeightMargin);
  view_->horizontalHeader()->setStretchLastSection(true);
  const QFontMetrics metrics = view_->fontMetrics();
  const QFontMetrics header_metrics = view_->horizontalHeader()->fontMetrics();
  // Each column is as wide as its sample text or its header, whichever is wider, plus 24 pixels.
  for (int c = 0; c < headers.size(); ++c) {
    view_->setColumnWidth(c, std::max(metrics.horizontalAdvance(samples.value(c)),
                                      header_metrics.horizontalAdvance(headers[c])) +
                                 kColumnPadding);
  }
  // At least 760 pixels wide, or as wide as all the columns plus padding.
  resize(std::max(kListSize.width(), view_->horizontalHeader()->length() + kColumnPadding),
         kListSize.height());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  // A click on the row already current still shows its record again.
  connect(view_, &QTableView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit RowChosen(index.row());
  });
  // The keys move from row to row; the first row a view makes current when it gets the focus is
  // no choice of the user's (a click on it is).
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex& previous) {
            // An invalid previous is the row made current when the focus arrives, which is
            // ignored; showing_ ignores rows set by ShowRow.
            if (!showing_ && current.isValid() && previous.isValid()) emit RowChosen(current.row());
          });
}

void AnalysisList::ShowRow(int row) {
  // A row out of range is ignored.
  if (row < 0 || row >= model_->rowCount()) return;
  const QModelIndex index = model_->index(row, 0);
  // currentRowChanged fires inside setCurrentIndex, so showing_ must be set around that call to
  // keep RowChosen from being sent.
  showing_ = true;
  view_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view_->scrollTo(index);
  showing_ = false;
}

int AlarmRows(const AnalysisViews& analysis) {
  return Rows(analysis.Analysis().limits().Changes().size());
}

int PassRows(const AnalysisViews& analysis) {
  return Rows(analysis.Analysis().passes().Passes().size());
}

AnalysisList* MakeAlarmsList(const AnalysisViews& analysis, std::string decimal_point,
                             QWidget* parent) {
  // analysis is captured by reference and must outlive the list; decimal_point is captured by
  // value. The changes are read again for each cell.
  ListCell cell = [&analysis, decimal_point](int row, int column) -> QString {
    const auto changes = analysis.Analysis().limits().Changes();
    if (row < 0 || static_cast<std::size_t>(row) >= changes.size()) return {};
    const StateChange& change = changes[static_cast<std::size_t>(row)];
    const RecordStore& store = analysis.Analysis().store();
    // A change can name a record the store no longer holds, which leaves the cell empty.
    if (change.record > store.RecordCount()) return {};  // the store was emptied meanwhile
    switch (column) {
      case 0:
        return QString::number(change.record);
      case 1:
        return ToQString(ShownTimestamp(store.Timestamp(change.record)));
      case 2:
        return ToQString(kCatalogue[change.index].caption).trimmed();
      case 3:
        return ToQString(
            DisplayText(change.index, store.Value(change.record, change.index), decimal_point));
      case 4:
        return ToQString(LimitStateName(change.state));
      default: {
        const Limit* limit = analysis.Analysis().limits().LimitOf(change.index);
        // The limit column shows the bound that this state crossed, or nothing when the value has
        // no limit or the state crossed none.
        const auto crossed = limit != nullptr ? limit->Crossed(change.state) : std::nullopt;
        return crossed ? ToQString(FormatPlainNumber(*crossed, decimal_point)) : QString();
      }
    }
  };
  // The sample texts only set the column widths.
  return new AnalysisList("AlarmsList", "Alarms",
                          {"Record", "Time", "Value", "Reading", "State", "Limit"},
                          {"10000000", "2013-12-01 09:41:00.000 UTC", "2nd battery temp 2",
                           "-32768.00", "YELLOW_HIGH", "-32768.00"},
                          std::move(cell), parent);
}

AnalysisList* MakePassesList(const AnalysisViews& analysis, std::string decimal_point,
                             QWidget* parent) {
  ListCell cell = [&analysis, decimal_point](int row, int column) -> QString {
    const auto passes = analysis.Analysis().passes().Passes();
    if (row < 0 || static_cast<std::size_t>(row) >= passes.size()) return {};
    const Pass& pass = passes[static_cast<std::size_t>(row)];
    const bool limits = analysis.HasLimits();
    switch (column) {
      case 0:
        // Passes are numbered from 1 here, while rows and ShowPass count from 0.
        return QString::number(row + 1);
      case 1:
        return ToQString(IsoUtcText(pass.first_ms));
      case 2:
        return ToQString(IsoUtcText(pass.last_ms));
      case 3:
        return ToQString(SecondsText(pass.last_ms - pass.first_ms, decimal_point));
      case 4:
        return QString::number(pass.records);
      case 5:
        return QString::number(pass.packet_counter_gaps);
      case 6:
        return QString::number(pass.missed_frames);
      case 7:
        return QString::number(pass.boot_counter_changes);
      case 8:
        // Without limits the red and yellow counts are left empty.
        return limits ? QString::number(pass.red) : QString();
      default:
        return limits ? QString::number(pass.yellow) : QString();
    }
  };
  return new AnalysisList("PassesList", "Passes",
                          {"Pass", "First", "Last", "Duration (s)", "Records", "Gaps", "Missed",
                           "Reboots", "Red", "Yellow"},
                          {"10000", "2013-12-01T09:41:00.000Z", "2013-12-01T09:41:00.000Z",
                           "100000.000", "10000000", "100000", "100000", "100", "100000", "100000"},
                          std::move(cell), parent);
}

}  // namespace veskar1::window
