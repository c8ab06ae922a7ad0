// Shadow spans and pass marks painted on the chart from the marks computed on a thread.
#include "window/chart_orbit.h"

#include <qcustomplot.h>

#include <QThread>
#include <algorithm>
#include <cmath>

#include "window/qt_convert.h"
#include "window/trend_chart.h"

namespace veskar1::window {

namespace {

// Translucent: penumbra is light, and umbra is darker and painted over it.
const QColor kPenumbraColour(0x50, 0x50, 0x70, 22);
const QColor kUmbraColour(0x30, 0x30, 0x50, 55);
const QColor kPassColour(0x2e, 0x8b, 0x57, 200);
const char kOrbitLayer[] = "orbit";
// Also widens the pass strip at the foot of the chart by the same reach.
constexpr double kFindPixels = 2;  // how near a mark the tool tip finds it

// Spans in pixels merged where they touch, so that a year of eclipses on a few hundred pixel
// columns paints a few hundred rectangles at most.
class PixelRuns {
 public:
  // The painter is borrowed. The destructor paints the last open run, so each run object must go
  // out of scope before the next colour is painted.
  PixelRuns(QCPPainter* painter, const QColor& colour, int top, int height)
      : painter_(painter), colour_(colour), top_(top), height_(height) {}
  ~PixelRuns() { Flush(); }
  // Spans are ordered and rounded out to whole pixels, at least one wide, and join the open run
  // where they touch or overlap it. This holds only for spans that come in ascending order.
  // Example: open [10, 12), then 12.3 to 14.6 gives [12, 15), which joins as [10, 15); then 20 to
  // 21 paints [10, 15) and opens [20, 21).
  void Add(double left_px, double right_px) {
    const int left = static_cast<int>(std::floor(std::min(left_px, right_px)));
    const int right = std::max(left + 1, static_cast<int>(std::ceil(std::max(left_px, right_px))));
    if (open_ && left <= right_) {
      right_ = std::max(right_, right);
      return;
    }
    Flush();
    open_ = true;
    left_ = left;
    right_ = right;
  }

 private:
  void Flush() {
    if (open_) painter_->fillRect(QRect(left_, top_, right_ - left_, height_), colour_);
    open_ = false;
  }
  QCPPainter* painter_;
  QColor colour_;
  int top_, height_;
  bool open_ = false;
  int left_ = 0, right_ = 0;
};

}  // namespace

// Paints the marks in view under the chart's grid and values.
class OrbitMarksLayer : public QCPLayerable {
 public:
  OrbitMarksLayer(TrendChart* chart, const ChartOrbit& orbit)
      : QCPLayerable(chart, kOrbitLayer), chart_(chart), orbit_(orbit) {}

 protected:
  // Antialiasing is off: the runs lie on whole pixels.
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
    painter->setAntialiasing(false);
  }
  // Clipped to the axis rect, so marks never spill onto the axes.
  QRect clipRect() const override { return chart_->axisRect()->rect(); }
  // Penumbra runs are painted as their block closes, before the umbra block starts, so umbra lies
  // over penumbra. Passes take a strip kPassMarkHeight pixels high at the bottom.
  void draw(QCPPainter* painter) override {
    if (!orbit_.Shown()) return;
    const OrbitMarks& marks = *orbit_.Marks();
    const QCPAxis* x = chart_->xAxis;
    const QRect rect = chart_->axisRect()->rect();
    const QCPRange range = x->range();
    const auto [first, last] = VisibleShadows(marks.shadows, range.lower, range.upper);
    {
      PixelRuns penumbra(painter, kPenumbraColour, rect.top(), rect.height());
      for (std::size_t i = first; i < last; ++i) {
        const ShadowSpan& s = marks.shadows[i];
        penumbra.Add(x->coordToPixel(s.from), x->coordToPixel(s.to));
      }
    }
    {
      PixelRuns umbra(painter, kUmbraColour, rect.top(), rect.height());
      for (std::size_t i = first; i < last; ++i) {
        const ShadowSpan& s = marks.shadows[i];
        if (s.HasUmbra()) umbra.Add(x->coordToPixel(s.umbra_from), x->coordToPixel(s.umbra_to));
      }
    }
    const auto [pass_first, pass_last] = VisiblePasses(marks.passes, range.lower, range.upper);
    // QRect::bottom() is top + height - 1, so the strip ends on the axis rect's last row.
    PixelRuns passes(painter, kPassColour, rect.bottom() + 1 - kPassMarkHeight, kPassMarkHeight);
    for (std::size_t i = pass_first; i < pass_last; ++i) {
      passes.Add(x->coordToPixel(marks.passes[i].aos), x->coordToPixel(marks.passes[i].los));
    }
  }

 private:
  TrendChart* chart_;
  const ChartOrbit& orbit_;
};

ChartOrbit::ChartOrbit(TrendChart* chart, const TimeAxis& axis, std::string decimal_point)
    : QObject(chart), chart_(chart), axis_(axis), decimal_point_(std::move(decimal_point)) {
  // Behind the grid and every value.
  chart->addLayer(kOrbitLayer, chart->layer("grid"), QCustomPlot::limBelow);
  layer_ = new OrbitMarksLayer(chart, *this);
}

// wait() blocks until a running computation ends, so a thread is never deleted while it runs.
ChartOrbit::~ChartOrbit() {
  for (QThread* thread : {thread_, column_thread_}) {
    if (thread == nullptr) continue;
    thread->wait();
    delete thread;
  }
}

// The marks hide while the chart's x axis is not the time axis.
bool ChartOrbit::Shown() const { return marks_ != nullptr && chart_->TimeAxisShown(); }

// A new generation makes the results of threads still running be dropped when they finish. Follow
// then starts marks for the new inputs, and the queued replot clears the old marks.
void ChartOrbit::SetInputs(std::shared_ptr<const OrbitInputs> inputs) {
  inputs_ = std::move(inputs);
  ++generation_;
  marks_.reset();
  column_ = {};
  Follow();
  chart_->replot(QCustomPlot::rpQueuedReplot);
}

// As SetInputs without starting anything: threads still running finish, but their results are
// dropped.
void ChartOrbit::Clear() {
  ++generation_;
  marks_.reset();
  column_ = {};
}

void ChartOrbit::CheckTimes() {
  // New record times void both the marks and the column, which were computed over the old ones.
  if (axis_.times().Generation() == times_generation_) return;
  times_generation_ = axis_.times().Generation();
  ++generation_;
  marks_.reset();
  column_ = {};
}

bool ChartOrbit::ColumnComplete() const {
  // Complete means one entry per run of times, with no computation still running.
  return inputs_ != nullptr && column_thread_ == nullptr &&
         column_.Size() == axis_.times().Runs().size();
}

// Only the runs past the column's current size are computed: with 100 done and 130 runs, 30 times
// are copied.
void ChartOrbit::WantColumn() {
  if (inputs_ == nullptr || column_thread_ != nullptr) return;
  CheckTimes();
  const auto runs = axis_.times().Runs();
  if (column_.Size() >= runs.size()) return;
  // The times are copied: the records' times are read on the window's thread only.
  std::vector<std::int64_t> times;
  times.reserve(runs.size() - column_.Size());
  for (std::size_t r = column_.Size(); r < runs.size(); ++r) times.push_back(runs[r].time);
  auto part = std::make_shared<RunOrbit>();
  // The thread holds its own shared copies of inputs and part and reads no member.
  column_thread_ = QThread::create([inputs = inputs_, times = std::move(times), part] {
    part->Append(*inputs, times);
  });
  // Runs on this object's thread. The part is appended only if no reset came meanwhile; WantColumn
  // is called either way, to catch up with runs that came in the meantime.
  connect(column_thread_, &QThread::finished, this, [this, part, generation = generation_] {
    column_thread_->deleteLater();
    column_thread_ = nullptr;
    if (generation == generation_) {
      // Pointers to members append each of the three quantities in turn.
      for (auto quantity : {&RunOrbit::sunlit, &RunOrbit::elevation, &RunOrbit::latitude}) {
        std::vector<float>& into = column_.*quantity;
        const std::vector<float>& from = (*part).*quantity;
        into.insert(into.end(), from.begin(), from.end());
      }
      emit ColumnReady();
    }
    WantColumn();  // runs that came meanwhile, or the column of new elements
  });
  column_thread_->start(QThread::LowPriority);
}

void ChartOrbit::Follow() {
  // Nothing is computed while there are no inputs or the time axis is hidden.
  if (inputs_ == nullptr || !chart_->TimeAxisShown()) return;
  CheckTimes();
  const auto extent = axis_.Extent();
  if (!extent) return;
  const auto covered = [&](double from, double to) {
    return MarksCover(from, to, extent->first, extent->second);
  };
  // Marks that already cover the extent, as MarksCover judges, are kept.
  if (marks_ != nullptr && covered(marks_->from, marks_->to)) return;
  if (thread_ != nullptr) return;  // its end looks again
  Start(MarksSpanFor(extent->first, extent->second));
}

// One computation at a time. The whole result replaces marks_ when it finishes, and a stale
// generation's result is dropped.
void ChartOrbit::Start(std::pair<double, double> span) {
  auto result = std::make_shared<OrbitMarks>();
  thread_ = QThread::create([inputs = inputs_, span, result] {
    *result = ComputeOrbitMarks(*inputs, span.first, span.second);
  });
  connect(thread_, &QThread::finished, this, [this, result, generation = generation_] {
    thread_->deleteLater();
    thread_ = nullptr;
    if (generation == generation_) {
      marks_ = result;
      chart_->replot(QCustomPlot::rpQueuedReplot);
      emit MarksReady();
    }
    Follow();  // the elements or the records may have changed meanwhile
  });
  thread_->start(QThread::LowPriority);
}

QString ChartOrbit::ToolTipAt(const QPoint& pos) const {
  if (!Shown() || !chart_->axisRect()->rect().contains(pos)) return {};
  const QCPAxis* x = chart_->xAxis;
  const double at = x->pixelToCoord(pos.x());
  // reach is how much time kFindPixels pixels span at the current zoom.
  const double reach = std::abs(x->pixelToCoord(pos.x() + kFindPixels) - at);
  // Of the marks within reach, the one nearest the pointer.
  const auto nearest = [&](auto visible, const auto& spans, auto from, auto to) {
    const auto [first, last] = visible(spans, at - reach, at + reach);
    std::optional<std::size_t> best;
    double best_distance = 0;
    for (std::size_t i = first; i < last; ++i) {
      // 0 inside a span, otherwise the gap to its nearer edge. On a tie the earlier mark stays.
      const double d = std::max({0.0, from(spans[i]) - at, at - to(spans[i])});
      if (!best || d < best_distance) {
        best = i;
        best_distance = d;
      }
    }
    return best;
  };
  const OrbitMarks& marks = *marks_;
  QStringList lines;
  // Passes are looked for only when the pointer is within the pass strip, or up to 2 pixels above
  // it; a pass line comes before a shadow line.
  if (pos.y() > chart_->axisRect()->rect().bottom() - kPassMarkHeight - kFindPixels) {
    if (const auto i = nearest(&VisiblePasses, marks.passes,
                               [](const PredictedPass& p) { return p.aos; },
                               [](const PredictedPass& p) { return p.los; })) {
      lines << ToQString(PassText(marks.passes[*i], decimal_point_));
    }
  }
  if (const auto i = nearest(&VisibleShadows, marks.shadows,
                             [](const ShadowSpan& s) { return s.from; },
                             [](const ShadowSpan& s) { return s.to; })) {
    lines << ToQString(ShadowText(marks.shadows[*i]));
  }
  return lines.join('\n');
}

}  // namespace veskar1::window
