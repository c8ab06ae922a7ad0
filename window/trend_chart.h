// The trend chart: one value over all records, as bars or a line, on QCustomPlot. It keeps no copy
// of the plotted column: it bins the value's block summaries to the pixel columns of the visible
// range (every value it draws, on either axis, through the same binning), labels 10 to 20
// records of that range with their times, zooms with the wheel, pans by dragging, shows all on
// double-click, and reports the record under a click. Over the same records it can instead put x
// on UTC time and overlay up to four values, each on a y axis of its own, drawn from the values'
// block summaries; a value with many records a pixel column is drawn as the band of their extremes
// with their mean through it. A marker shows the record in the panel.
#pragma once

#include <qcustomplot.h>

#include <QMap>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "decoder/record_store.h"
#include "views/axis_labels.h"
#include "views/scatter_view.h"
#include "views/series_view.h"
#include "views/value_blocks.h"

namespace veskar1::window {

// The chart's "series setting" of the bar form and the line form: the series pen width in
// hundredths of a pixel, so bars get a hairline outline and the line a one-pixel pen.
inline constexpr float kBarSeriesSetting = 1.0f;
inline constexpr float kLineSeriesSetting = 100.0f;

// The time axis's ticker: QCustomPlot's date-time steps, labelled so that neighbouring labels
// differ and a view of more than a day shows dates.
QSharedPointer<QCPAxisTickerDateTime> NewTimeTicker();

class TrendChart : public QCustomPlot {
  Q_OBJECT

 public:
  explicit TrendChart(QWidget* parent = nullptr);

  // Plots value `index` of records 1..published of store in the given form, showing all
  // records. name and unit label the value in tool tips. Without draw, only the source is set
  // (an overlay drawn next shows it).
  void Plot(const RecordStore& store, std::int64_t published, int index, ChartForm form,
            const QString& name, const QString& unit, bool draw = true);
  // Where the chart gets the block summaries of value i of the store it plots (up to date);
  // without, it keeps its own for the plotted value.
  void SetBlocksSource(std::function<const ValueBlocks&(int)> source) {
    blocks_source_ = std::move(source);
  }
  // Whether the chart plots value `index` of store (records published since may be missing).
  bool Shows(const RecordStore& store, int index) const {
    return store_ == &store && value_index_ == index;
  }
  // Starts plotting value `index` of store with no records read yet; Extend reads them.
  void Begin(const RecordStore& store, int index, ChartForm form, const QString& name,
             const QString& unit);
  // Reads records up to `published` (as announced) since the last Plot or Extend, kExtendSlice
  // records between events so that the window never waits long, then draws them as FollowEnd
  // does and sends CaughtUp.
  void Extend(std::int64_t published);
  static constexpr std::int64_t kExtendSlice = std::int64_t{1} << 18;  // some 5 ms
  // Records Extend reads between events (tests make it small).
  void SetExtendSlice(std::int64_t records) { extend_slice_ = records; }
  // Extend has records left to read.
  bool CatchingUp() const { return catch_up_.isActive(); }
  // The decimal point of the tool tips' numbers.
  void SetDecimalPoint(std::string decimal_point) { decimal_point_ = std::move(decimal_point); }
  // Removes the plotted data (the state before the first plot).
  void Clear();
  // A load is running: while no record is drawn, the plot shows a note saying so.
  void SetLoading(bool loading);
  // The note shown in the middle of the plot in place of records (empty without one).
  QString NoteText() const;

  ChartForm Form() const { return form_; }
  float SeriesSetting() const { return series_setting_; }
  int ValueIndex() const { return value_index_; }
  std::int64_t RecordCount() const { return count_; }
  // The plotted value's points on the record axis as last drawn.
  const ChartPoints& Points() const { return points_; }
  // The x axis labels now in force, by record number or by time (seconds since 1970).
  QMap<double, QString> TickLabels() const;
  // Bytes the chart holds for its data (its own summaries and the points).
  std::size_t DataBytes() const;

  // A value drawn from its block summaries, with the caption and unit of its y axis and legend,
  // in its place: place 0 is on the left axis in the plotted value's colour, 1 on the right, 2 on
  // a second left axis and 3 on a second right one, each in a colour of its own.
  struct Series {
    const ValueBlocks* blocks;
    QString name;
    QString unit;
    int place = 0;
  };
  // Draws over the plotted value: with time_axis, x is UTC time (seconds since 1970) and every
  // series is a line broken between passes; without, x counts records, the first series is the
  // plotted value as Plot draws it and the others are lines on y axes of their own. One series
  // without a time axis is the chart as Plot makes it. time_axis must outlive the overlay.
  void SetOverlay(const TimeAxis* time_axis, std::vector<Series> series);
  bool TimeAxisShown() const { return time_axis_ != nullptr; }
  int SeriesCount() const { return static_cast<int>(series_.size()); }
  // The value indices of the overlay's series, in order.
  std::vector<int> SeriesValues() const;
  // The points of overlay line k as last drawn (the primary on the record axis has none).
  const ChartPoints& SeriesPoints(int k) const { return series_points_[k]; }
  // On the time axis, the statistics of each series over x0..x1 from the walk that drew them,
  // when the last drawing covered exactly x0..x1 over records 1..count of the same time index
  // (not emptied since); otherwise none.
  const std::vector<ValueStats>* DrawnStats(double x0, double x1, std::int64_t count) const;
  // The y axis of series k.
  QCPAxis* SeriesAxis(int k) const { return value_axes_[Place(k)]; }
  // What draws series k: on the record axis the plotted value's bars or line, else its curve.
  QCPAbstractPlottable* SeriesPlottable(int k) const;
  // The colour of series k.
  QColor SeriesColour(int k) const;
  // Whether series k (0 the plotted value) is drawn dense: the band from its columns' minimum to
  // maximum, with the mean as its line; and the band's lower and upper edges.
  bool BandShown(int k) const;
  QCPGraph* BandLow(int k) const { return bands_[Place(k)].low; }
  QCPGraph* BandHigh(int k) const { return bands_[Place(k)].high; }
  // The visible x range: record numbers, or seconds since 1970 on the time axis.
  QCPRange VisibleRange() const { return xAxis->range(); }
  // A limit of plotted series k (0 the plotted value), drawn as a dashed horizontal line on the
  // series' y axis.
  struct LimitLine {
    int series;
    double value;
    QColor colour;
  };
  // Replaces the limit lines drawn (an empty list removes them); drawn with the next replot.
  void SetLimitLines(const std::vector<LimitLine>& lines);
  int LimitLineCount() const { return static_cast<int>(limit_lines_.size()); }
  // Marks record n with a vertical line (0 removes the marker); MarkerX is NaN without one.
  void SetMarker(std::int64_t n, bool replot_now = true);
  double MarkerX() const;

  // The record whose column lies under pos (in widget coordinates), or 0 where there is none.
  std::int64_t RecordAt(const QPoint& pos) const;
  // The tool tip text for record n.
  QString ToolTipText(std::int64_t n) const;
  // Lines put before the record's in the tool tip at a point (the orbit's marks there).
  void SetTipLines(std::function<QString(const QPoint&)> lines) { tip_lines_ = std::move(lines); }
  // The whole tool tip at pos (widget coordinates).
  QString ToolTipAt(const QPoint& pos) const;

  // The plotted value against another quantity: each record a point at (x, the value) coloured
  // by its time, with a colour bar, binned to the plot's pixel cells (views/scatter_view.h). x
  // comes from a value or from a column per run of `times`; x_extent spans every record's x,
  // time_extent their times (seconds since 1970). Zooms and pans both ways. SetOverlay ends it.
  struct ScatterSource {
    ScatterX x;
    QString x_label;
    std::pair<double, double> x_extent;
    std::pair<double, double> time_extent;
    const RecordTimes* times;
  };
  void SetScatter(ScatterSource source);
  // x now spans x_extent (an orbit column grew): drawn again as FollowEnd draws, keeping the zoom.
  void SetScatterExtent(std::pair<double, double> x_extent);
  bool ScatterShown() const { return scatter_.has_value(); }
  // The cells as last drawn.
  const ScatterGrid& Grid() const { return grid_; }
  QCPColorScale* ColourBar() const { return colour_scale_; }
  // Shows all records again.
  void ShowAll();
  // Draws the records now known while keeping the user's zoom: a view of everything keeps showing
  // everything, a view that reached the end moves with it at the same span, any other stays.
  void FollowEnd();
  // Full draws of the chart (replots) so far.
  int Redraws() const { return redraws_; }

 signals:
  void RecordClicked(qint64 n);
  // Extend has read every record published and shows them all.
  void CaughtUp();
  // The points of the visible range were drawn anew (after a zoom, pan, resize or new data).
  void RangeDrawn();

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  // The place of series k (see Series), 0 without series.
  std::size_t Place(int k) const {
    return k >= 0 && k < static_cast<int>(series_.size())
               ? static_cast<std::size_t>(series_[static_cast<std::size_t>(k)].place)
               : 0;
  }
  void OnRangeChanged(const QCPRange& range);
  void OnPress(QMouseEvent* e);
  void OnRelease(QMouseEvent* e);
  void Rebin();
  void ExtendSlice();
  // The plotted value's summaries brought up to date.
  void UpdateBlocks();
  void SetSource(const RecordStore& store, int index, ChartForm form, const QString& name,
                 const QString& unit);
  void RebuildTicks();
  void ApplyForm();
  // Draws the band of series k from points, or hides it (none).
  void SetBand(std::size_t k, const ChartPoints* points);
  void ShowEmptiness();
  void RebinOverlay(int columns);
  void RebinPlotted(int columns);
  void PlaceMarker();
  // The x range holding every record: records or time.
  std::optional<QCPRange> FullRange() const;
  // Against another quantity: the cells of the visible ranges, the y range of every record; the
  // end of it (the plottables and axes of the other forms come back).
  void BuildScatter();
  void RebinScatter();
  std::optional<QCPRange> ScatterValueRange() const;
  void LeaveScatter();
  std::int64_t ScatterRecordAt(const QPoint& pos) const;

  const TimeAxis* time_axis_ = nullptr;
  std::vector<Series> series_;
  std::vector<ChartPoints> series_points_;
  std::vector<ValueStats> series_stats_;  // on the time axis, over the range last drawn
  QCPRange stats_range_;
  std::int64_t stats_count_ = -1;  // records the statistics cover; -1 none
  std::uint64_t stats_generation_ = 0;  // of the time index they were taken from
  std::vector<QCPCurve*> series_graphs_;  // one per series; the first unused on the record axis
  std::vector<QCPAxis*> value_axes_;      // y axes: left, right, second left, second right
  QSharedPointer<QCPAxisTickerDateTime> time_ticker_;
  struct Band {
    QCPGraph* low;
    QCPGraph* high;  // filled down to low
  };
  std::vector<Band> bands_;  // one per y axis
  QCPItemText* note_ = nullptr;
  bool loading_ = false;
  QCPItemStraightLine* marker_ = nullptr;
  std::vector<QCPItemStraightLine*> limit_lines_;
  std::int64_t marker_record_ = 0;

  const RecordStore* store_ = nullptr;
  std::int64_t count_ = 0;      // records 1..count_ are plotted
  std::int64_t published_ = 0;  // records 1..published_ are announced
  std::function<const ValueBlocks&(int)> blocks_source_;
  std::unique_ptr<ValueBlocks> own_blocks_;  // without a source
  const ValueBlocks* blocks_ = nullptr;      // of the plotted value
  std::optional<QCPRange> last_full_;        // the full range when last drawn
  int redraws_ = 0;
  int value_index_ = 0;
  QString value_name_;
  QString value_unit_;
  ChartForm form_ = ChartForm::kBars;
  float series_setting_ = kBarSeriesSetting;
  ChartPoints points_;
  QCPBars* bars_ = nullptr;
  QCPGraph* line_ = nullptr;
  QSharedPointer<QCPAxisTickerText> ticker_;
  QPoint press_pos_;
  bool adjusting_range_ = false;

  std::string decimal_point_ = ".";
  std::function<QString(const QPoint&)> tip_lines_;
  std::optional<ScatterSource> scatter_;
  bool scatter_stale_ = false;  // a range changed since the cells were binned
  ScatterGrid grid_;
  QCPColorMap* colour_map_ = nullptr;
  QCPColorScale* colour_scale_ = nullptr;  // in the layout only while a scatter is shown
  QSharedPointer<QCPAxisTicker> number_ticker_;
  QTimer catch_up_;  // the next slice of Extend
  std::int64_t extend_slice_ = kExtendSlice;
};

}  // namespace veskar1::window
