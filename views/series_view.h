// What the chart draws, free of Qt: every plotted value, over records or over UTC time, as one kind
// of points (polylines broken at the gaps between passes), thinned to at most two points per
// pixel column however many records there are; and the minimum, maximum and mean over the
// visible range.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "decoder/record_store.h"
#include "views/record_time.h"
#include "views/value_blocks.h"

namespace veskar1 {

// The records of one pixel column summarised, for drawing a dense value as the band from its
// minimum to its maximum with its mean through it.
struct ColumnBand {
  double x;           // the column's centre: a bin's middle record, or the middle of its time
  double half_width;  // the column reaches from x - half_width to x + half_width
  double min, max, mean;
  std::int64_t count;    // records in the column
  std::size_t polyline;  // of the ChartPoints it came with: where this changes, the band breaks
};

// Points in drawing order, as polylines: polyline i holds points starts[i] to starts[i + 1] - 1
// (the last one to the end). x is a record number or seconds since 1970 (as QCustomPlot's
// date-time ticker counts); the line is never drawn from one polyline to the next.
struct ChartPoints {
  std::vector<double> x;
  std::vector<double> y;
  std::vector<std::size_t> starts;
  std::int64_t left_out = 0;  // records without a usable time (time axis only)
  double bin_rows = 1;        // records per pixel column on the record axis; 1 when not binned
  std::vector<ColumnBand> bands;  // one per binned column; empty while every record is a point
};

// Whether points summarise more than two records for each of `columns` pixel columns, so that a
// line through every column's minimum and maximum would fill the plot: drawn as band and mean.
bool Dense(const ChartPoints& points, int columns);

// How the record axis draws a value: bars from zero, or a line.
enum class ChartForm { kBars, kLine };

// Where timed records sit on the time axis.
//
// A pass ends, and the line breaks, where a timestamp is more than gap_ms after the one before,
// or earlier than it (the next file, or the receiver's clock set back).
//
// One timestamp covers the records up to the next one, so the records of a run are spread
// evenly from their timestamp towards the next timestamp of the same pass: a pass of 10 frames
// under one timestamp draws as a curve, not as a vertical stack at one x. The last run of a pass
// goes on at the spacing of the run before it (the receiver's pace), though never up to a later
// timestamp that begins the next pass; a pass of one run keeps one x. A record's x is thus at or
// after its own timestamp and before the next, so "Go to" a time and the chart agree, and a
// pass's records lie between its first record's x and its last record's, which may be later
// than the pass's last timestamp.
//
// Within a pass x never decreases in record order, so the axis keeps an index of stretches:
// consecutive timed runs along which x never decreases, and the runs that begin a pass. A range
// of x then holds one range of records per stretch, found by bisection, and a query visits the
// stretches and the pixel columns it shows rather than every run. The index is brought up to date
// on use, from the runs taken in since (Reset of the RecordTimes starts it again).
class TimeAxis {
 public:
  // A timed run, clipped to a range of records: records first..last at x, x + step, ...
  struct Placement {
    std::int64_t first;
    std::int64_t last;
    double x;     // seconds since 1970
    double step;  // seconds
    bool starts_pass;
  };

  explicit TimeAxis(const RecordTimes& times, std::int64_t gap_ms = kDefaultGapMs)
      : times_(times), gap_ms_(gap_ms) {}

  // Calls f(const Placement&) for each timed run with records in first..last, in record order.
  template <typename F>
  void ForEachRun(std::int64_t first, std::int64_t last, F&& f) const;

  // The x of record n, or none when it has no usable time.
  std::optional<double> RecordX(std::int64_t n) const;
  // The timed record nearest to x (the first in record order among equals), or 0 when none.
  std::int64_t NearestRecord(double x) const;
  // The smallest and largest x of all timed records, or none.
  std::optional<std::pair<double, double>> Extent() const;

  const RecordTimes& times() const { return times_; }

 private:
  friend class TimeWalk;

  // Runs first_run..last_run: timed, consecutive, and no record's x below the one before it.
  // Run indices fit 32 bits: four billion runs would need far more memory than a machine has.
  struct Stretch {
    std::uint32_t first_run;
    std::uint32_t last_run;
  };

  bool SamePass(std::size_t earlier, std::size_t later) const;
  std::optional<std::size_t> PreviousTimed(std::size_t r) const;
  std::optional<std::size_t> NextTimed(std::size_t r) const;
  Placement Place(std::size_t r, std::optional<std::size_t> previous,
                  std::optional<std::size_t> next) const;
  Placement Place(std::size_t r) const { return Place(r, PreviousTimed(r), NextTimed(r)); }
  // Takes the runs added since the last call into the stretches and pass starts.
  void UpdateIndex() const;

  const RecordTimes& times_;
  std::int64_t gap_ms_;
  // The index, extended on use from const queries (the axis is used from one thread).
  mutable std::vector<Stretch> stretches_;
  mutable std::vector<std::uint32_t> pass_starts_;  // runs that begin a pass, in order
  mutable std::size_t indexed_runs_ = 0;
  mutable std::optional<std::uint64_t> indexed_generation_;
};

// Every point of value `index` over records first..last with a usable time, in record order,
// one polyline per pass, with the count of records left out.
ChartPoints TimeSeries(const RecordStore& store, const TimeAxis& axis, int index,
                       std::int64_t first, std::int64_t last);

// The chart's points on the record axis for `columns` pixel columns, over the records with
// numbers in [low_key, high_key] among records 1..count, plus one neighbour on each side so that
// a line runs on to the edge; x is the record number, one polyline. While the records fit, one
// point per record. Beyond, records are binned in runs aligned on multiples of the bin size (so
// panning does not move bin borders): a line gets each bin's minimum and maximum at their
// records, in record order; bars get, at the bin's centre, a bar from 0 to the bin's largest
// value and, when negative values occur, another down to its smallest. Read from the block
// summaries, and from the store for short ranges and partial blocks.
ChartPoints BinByRecord(const ValueBlocks& values, std::int64_t count, double low_key,
                        double high_key, int columns, ChartForm form = ChartForm::kLine);
// The same for the time axis: every timed record with x in x0..x1 seconds plus, per pass, the
// nearest point outside each edge so the line reaches it; in each column the records' minimum and
// maximum in the order they occur. A pass that begins in the column the line is filling joins
// that polyline (a gap narrower than a column cannot be seen), so dense passes still give about
// two points a column. `values` (and the axis's RecordTimes) should be Update()d when records
// arrive: the answer is the same without, only slower, as records past the summaries are read
// one by one.
ChartPoints BinByTime(const ValueBlocks& values, const TimeAxis& axis, double x0, double x1,
                      int columns);

// Minimum, maximum and mean of a value over a range; NaN where count is 0.
struct ValueStats {
  std::int64_t count = 0;
  double min = std::numeric_limits<double>::quiet_NaN();
  double max = std::numeric_limits<double>::quiet_NaN();
  double mean = std::numeric_limits<double>::quiet_NaN();
};
// Over records first..last (clipped to the store).
ValueStats StatsByRecord(const ValueBlocks& values, std::int64_t first, std::int64_t last);
// Over the timed records with x in x0..x1 seconds.
ValueStats StatsByTime(const ValueBlocks& values, const TimeAxis& axis, double x0, double x1);
// The same for several values of one store, in one walk of the time index.
std::vector<ValueStats> StatsByTime(std::span<const ValueBlocks* const> values,
                                    const TimeAxis& axis, double x0, double x1);

// Several values on the time axis from one walk of the time index: for each value, in order, the
// points BinByTime gives and the statistics StatsByTime gives over x0..x1.
struct TimeBins {
  std::vector<ChartPoints> points;
  std::vector<ValueStats> stats;
};
TimeBins BinByTime(std::span<const ValueBlocks* const> values, const TimeAxis& axis, double x0,
                   double x1, int columns);

template <typename F>
void TimeAxis::ForEachRun(std::int64_t first, std::int64_t last, F&& f) const {
  first = std::max<std::int64_t>(first, 1);
  last = std::min(last, times_.Count());
  if (first > last) return;
  const auto runs = times_.Runs();
  std::size_t r = times_.RunOf(first);
  std::optional<std::size_t> previous = PreviousTimed(r);
  for (; r < runs.size() && runs[r].first <= last; ++r) {
    if (runs[r].time == RecordTimes::kNoTime) continue;
    Placement p = Place(r, previous, NextTimed(r));
    if (p.first < first) {
      p.x += static_cast<double>(first - p.first) * p.step;
      p.first = first;
    }
    p.last = std::min(p.last, last);
    f(static_cast<const Placement&>(p));
    previous = r;
  }
}

}  // namespace veskar1
