// Binning of chart columns and placing of axis labels.
#include "views/chart_bins.h"

#include <algorithm>
#include <cmath>

namespace veskar1::window {

namespace {

// One-based, inclusive record numbers; the default first 1, last 0 gives Rows() of 0.
struct RowRange {
  std::int64_t first = 1, last = 0;  // empty when last < first
  std::int64_t Rows() const { return last - first + 1; }
};

// Records whose keys fall in [low_key, high_key], clipped to 1..count: low 2.3, high 7.9 and count
// 5 give records 3 to 5.
RowRange VisibleRows(double low_key, double high_key, std::int64_t count) {
  RowRange r;
  r.first = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(low_key)));
  r.last = std::min<std::int64_t>(count, static_cast<std::int64_t>(std::floor(high_key)));
  return r;
}

void AddPoint(ChartPoints& out, double key, double value) {
  out.keys.push_back(key);
  out.values.push_back(value);
}

// For lines, min and max are added in record order so the drawn path keeps the order of the data,
// and only once when one record holds both.
void AddExtremes(double min, std::int64_t min_at, double max, std::int64_t max_at, ChartForm form,
                 double key, ChartPoints& out) {
  if (form == ChartForm::kBars) {
    // The union of the bars from 0 to each value reaches from min(0, min) to max(0, max).
    if (max > 0 || min >= 0) AddPoint(out, key, std::max(0.0, max));
    if (min < 0) AddPoint(out, key, min);
    return;
  }
  if (min_at <= max_at) {
    AddPoint(out, key, min);
    if (max_at != min_at) AddPoint(out, key, max);
  } else {
    AddPoint(out, key, max);
    AddPoint(out, key, min);
  }
}

void AddBin(std::span<const double> column, std::int64_t first, std::int64_t last, ChartForm form,
            double key, ChartPoints& out) {
  // Strict comparisons keep the earliest record of a tied minimum or maximum; column is
  // zero-based, hence n - 1.
  std::int64_t min_at = first, max_at = first;
  for (std::int64_t n = first + 1; n <= last; ++n) {
    const double v = column[static_cast<std::size_t>(n - 1)];
    if (v < column[static_cast<std::size_t>(min_at - 1)]) min_at = n;
    if (v > column[static_cast<std::size_t>(max_at - 1)]) max_at = n;
  }
  AddExtremes(column[static_cast<std::size_t>(min_at - 1)], min_at,
              column[static_cast<std::size_t>(max_at - 1)], max_at, form, key, out);
}

}  // namespace

void BinColumn(std::span<const double> column, double low_key, double high_key, int pixel_columns,
               ChartForm form, ChartPoints& out) {
  out.Clear();
  const auto count = static_cast<std::int64_t>(column.size());
  RowRange r = VisibleRows(low_key, high_key, count);
  if (r.Rows() <= 0 || pixel_columns <= 0) return;
  // Takes one more record on each side, where there is one, so the line runs on past the view's
  // edges.
  r.first = std::max<std::int64_t>(1, r.first - 1);
  r.last = std::min(count, r.last + 1);
  if (r.Rows() <= pixel_columns) {
    out.keys.reserve(static_cast<std::size_t>(r.Rows()));
    out.values.reserve(static_cast<std::size_t>(r.Rows()));
    for (std::int64_t n = r.first; n <= r.last; ++n) {
      AddPoint(out, static_cast<double>(n), column[static_cast<std::size_t>(n - 1)]);
    }
    return;
  }
  // Rows per bin, rounded up: 1000 rows over 300 columns give 4 rows a bin.
  const std::int64_t size = (r.Rows() + pixel_columns - 1) / pixel_columns;
  out.bin_rows = static_cast<double>(size);
  // Bins are aligned to record 1, not to the view's first record, so the same records share a bin
  // while panning: with size 4, records 5 to 8 are always bin 1.
  const std::int64_t first_bin = (r.first - 1) / size;
  const std::int64_t last_bin = (r.last - 1) / size;
  // Room for two points a bin, the most AddExtremes adds.
  out.keys.reserve(static_cast<std::size_t>(2 * (last_bin - first_bin + 1)));
  out.values.reserve(out.keys.capacity());
  for (std::int64_t b = first_bin; b <= last_bin; ++b) {
    const std::int64_t first = b * size + 1;
    const std::int64_t last = std::min(count, first + size - 1);
    // The bin's midpoint key, 6.5 for records 5 to 8.
    const double key = 0.5 * static_cast<double>(first + last);
    AddBin(column, first, last, form, key, out);
  }
}

// Like BinColumn, but the values of a short range come from the store and each bin's extremes from
// blocks.Over instead of a scan here.
void BinBlocks(const ValueBlocks& blocks, std::int64_t count, double low_key, double high_key,
               int pixel_columns, ChartForm form, ChartPoints& out) {
  out.Clear();
  RowRange r = VisibleRows(low_key, high_key, count);
  if (r.Rows() <= 0 || pixel_columns <= 0) return;
  r.first = std::max<std::int64_t>(1, r.first - 1);
  r.last = std::min(count, r.last + 1);
  if (r.Rows() <= pixel_columns) {
    out.values.resize(static_cast<std::size_t>(r.Rows()));
    blocks.store().ValueColumn(blocks.index(), r.first, r.last, out.values.data());
    out.keys.reserve(out.values.size());
    for (std::int64_t n = r.first; n <= r.last; ++n) out.keys.push_back(static_cast<double>(n));
    return;
  }
  const std::int64_t size = (r.Rows() + pixel_columns - 1) / pixel_columns;
  out.bin_rows = static_cast<double>(size);
  const std::int64_t first_bin = (r.first - 1) / size;
  const std::int64_t last_bin = (r.last - 1) / size;
  out.keys.reserve(static_cast<std::size_t>(2 * (last_bin - first_bin + 1)));
  out.values.reserve(out.keys.capacity());
  for (std::int64_t b = first_bin; b <= last_bin; ++b) {
    const std::int64_t first = b * size + 1;
    const std::int64_t last = std::min(count, first + size - 1);
    const Extremes e = blocks.Over(first, last);
    AddExtremes(e.min, e.min_n, e.max, e.max_n, form, 0.5 * static_cast<double>(first + last), out);
  }
}

std::vector<std::int64_t> LabelRows(double low_key, double high_key, std::int64_t count) {
  std::vector<std::int64_t> rows;
  const RowRange r = VisibleRows(low_key, high_key, count);
  if (r.Rows() <= 0) return rows;
  // With more than kAllLabelsRows visible, 95 records 3 to 97 give step 9 and labels 9, 18, ...
  // 90, ten of them.
  const std::int64_t step = r.Rows() <= kAllLabelsRows ? 1 : r.Rows() / kMinLabels;
  // The first multiple of step at or after the first visible record (record 1 when step is 1).
  std::int64_t n = step == 1 ? r.first : ((r.first + step - 1) / step) * step;
  for (; n <= r.last; n += step) rows.push_back(n);
  return rows;
}

}  // namespace veskar1::window
