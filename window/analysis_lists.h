// View > Alarms and View > Passes: tool windows listing the changes of state of the limited
// values and the passes of the records on show, read row by row from the window's analysis
// (no copy of the rows is kept), so a season's list costs no more than a pass's.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>

#include "analysis/analysis_views.h"

class QTableView;

namespace veskar1::window {

// The background of a value in a yellow and in a red state (panel boxes, table cells, chart
// limit lines); a value within its limits keeps the designed look.
inline const QColor kYellowLimitColour(255, 230, 64);
inline const QColor kRedLimitColour(255, 96, 96);
// The colour for a state: invalid for GREEN.
QColor LimitColour(LimitState state);

// The texts of a row's cells, by 0-based row and column.
using ListCell = std::function<QString(int row, int column)>;

class AnalysisListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  AnalysisListModel(QStringList headers, ListCell cell, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  // The list has `rows` rows now; fresh: those it had may all have changed.
  void Follow(int rows, bool fresh);

 private:
  QStringList headers_;
  ListCell cell_;
  int rows_ = 0;
};

class AnalysisList : public QWidget {
  Q_OBJECT

 public:
  // samples: for each column a text as wide as its widest cell, which sets the column's width
  // once (never measured row by row: a season's list opens as fast as a pass's).
  AnalysisList(const QString& name, const QString& title, QStringList headers,
               const QStringList& samples, ListCell cell, QWidget* parent);
  AnalysisListModel* Model() const { return model_; }
  QTableView* View() const { return view_; }
  void Follow(int rows, bool fresh) { model_->Follow(rows, fresh); }
  // Selects and shows row `row` without sending RowChosen.
  void ShowRow(int row);

 signals:
  // The user clicked or moved to row `row`.
  void RowChosen(int row);

 private:
  AnalysisListModel* model_;
  QTableView* view_;
  bool showing_ = false;
};

// The alarms list: record, time, value, reading, state, limit, one row per change of state.
AnalysisList* MakeAlarmsList(const AnalysisViews& analysis, std::string decimal_point,
                             QWidget* parent);
// The passes list: pass, first, last, duration, records, gaps, missed, reboots, red, yellow.
AnalysisList* MakePassesList(const AnalysisViews& analysis, std::string decimal_point,
                             QWidget* parent);
// Rows each list has now.
int AlarmRows(const AnalysisViews& analysis);
int PassRows(const AnalysisViews& analysis);

}  // namespace veskar1::window
