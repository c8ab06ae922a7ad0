// What the window keeps to show a whole mission, free of widgets: the run index of the records'
// times with the time axis over it, one set of block summaries per charted value, and which
// values are compared on the chart.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoder/catalogue.h"
#include "decoder/record_store.h"
#include "views/record_time.h"
#include "views/series_view.h"
#include "views/value_blocks.h"

namespace veskar1 {

// At most this many values share the chart.
inline constexpr int kMaxCharted = 4;

class MissionViews {
 public:
  explicit MissionViews(const RecordStore& store) : store_(store), times_(store), axis_(times_) {}

  // Takes in records 1..published as announced; fresh: the store was emptied since the last call.
  void Follow(std::int64_t published, bool fresh);
  // Records taken in: 1..Published().
  std::int64_t Published() const { return published_; }
  RecordTimes& Times() { return times_; }
  const TimeAxis& Axis() const { return axis_; }
  // The summaries of value i, made and brought up to date on first use.
  const ValueBlocks& Blocks(int i);

  // The values on the chart: the selected one first, then those added by Ctrl+click.
  const std::vector<int>& Charted() const { return charted_; }
  // The place of each charted value (in the order of Charted()), 0..kMaxCharted-1: the chart
  // gives each place a colour and a side. A value keeps its place while it stays on the chart;
  // one added takes the first free place.
  const std::vector<int>& Places() const { return places_; }
  // A single value, as a plain click chooses.
  void ChartOnly(int i) {
    charted_.assign(1, i);
    places_.assign(1, 0);
  }
  // Adds i (up to kMaxCharted) or, when charted already, takes it off unless it is the last one.
  // False when nothing changed.
  bool Toggle(int i);

 private:
  const RecordStore& store_;
  RecordTimes times_;
  TimeAxis axis_;
  std::array<std::unique_ptr<ValueBlocks>, kValueCount> blocks_;
  std::vector<int> charted_{0};
  std::vector<int> places_{0};
  std::int64_t published_ = 0;
};

}  // namespace veskar1
