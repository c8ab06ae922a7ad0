// The orbit on the chart's time axis: with elements, the spans of the Earth's shadow shaded behind
// the values (the umbra darker than the penumbra) and the passes predicted over a located station
// marked along the bottom of the plot, both following zoom and pan. The marks are computed on a
// thread of their own for the records' whole time span with a margin (views/orbit_marks.h), kept,
// and computed again when the elements change or the records' times run out of them; a draw
// paints only those in view, so that it costs next to nothing beside the values'.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "orbit/record_orbit.h"
#include "views/orbit_marks.h"
#include "views/scatter_view.h"
#include "views/series_view.h"

class QThread;

namespace veskar1::window {

class TrendChart;
class OrbitMarksLayer;

// The height of the pass marks along the plot's bottom, pixels; a tool tip finds a pass there.
inline constexpr int kPassMarkHeight = 6;

class ChartOrbit : public QObject {
  Q_OBJECT

 public:
  // Marks chart, whose time axis (when shown) is `axis`.
  ChartOrbit(TrendChart* chart, const TimeAxis& axis, std::string decimal_point);
  // Waits for a computation still running.
  ~ChartOrbit() override;

  // The elements and station now (null: none): the marks are dropped and computed again.
  void SetInputs(std::shared_ptr<const OrbitInputs> inputs);
  // The chart drew: when it shows the time axis and the marks do not cover the records' times
  // (the first draw, or live records past them), they are computed (again).
  void Follow();
  // A new run: the marks and orbit column of the records before are dropped.
  void Clear();

  // The orbit's quantities of the records' runs of times, for plotting against them: computed
  // on a thread (some seconds for millions of runs), kept, and extended as runs come. Starts or
  // extends the computation when the column lacks runs; ColumnReady tells when more are in.
  void WantColumn();
  // The column so far (it may cover only the first runs), null without elements.
  const RunOrbit* Column() const { return inputs_ != nullptr ? &column_ : nullptr; }
  // The column covers every run taken in and none is being computed.
  bool ColumnComplete() const;

  // The marks in force, or null while there are none (no elements, none computed yet).
  const OrbitMarks* Marks() const { return marks_.get(); }
  // A computation is running.
  bool Computing() const { return thread_ != nullptr; }
  // Whether the chart shows the marks now (the time axis, with marks).
  bool Shown() const;
  // The marks' lines of the tool tip at pos (widget coordinates): the pass there (on the marks'
  // strip) and the shadow span; empty where there is none.
  QString ToolTipAt(const QPoint& pos) const;

 signals:
  // New marks are in force (and drawn).
  void MarksReady();
  // The orbit column took in the runs computed.
  void ColumnReady();

 private:
  void Start(std::pair<double, double> span);
  // Void marks and column when the records' times were reset.
  void CheckTimes();

  TrendChart* chart_;
  const TimeAxis& axis_;
  std::string decimal_point_;
  std::shared_ptr<const OrbitInputs> inputs_;
  std::shared_ptr<const OrbitMarks> marks_;
  QThread* thread_ = nullptr;
  std::uint64_t generation_ = 0;         // bumped when the marks computed so far are void
  std::uint64_t times_generation_ = 0;   // of the records' times the marks were made for
  OrbitMarksLayer* layer_;
  RunOrbit column_;
  QThread* column_thread_ = nullptr;
};

}  // namespace veskar1::window
