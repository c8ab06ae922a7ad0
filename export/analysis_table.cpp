// The analysis table: record number, ISO 8601 UTC time and values, comma-separated.
#include "export/analysis_table.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>

#include "decoder/catalogue.h"
#include "decoder/display_text.h"
#include "decoder/file_error.h"
#include "decoder/text_trim.h"
#include "export/orbit_columns.h"
#include "views/record_time.h"

namespace veskar1 {

namespace {

// Separates every field of the table; each line starts with the record number, then the time, then
// one field per selected value.
constexpr char kComma = ',';
constexpr std::string_view kFirstColumns = "record,time_utc";
// The text is handed to the file whenever this much has gathered: a large table is never held
// whole in memory.
constexpr std::size_t kFlushBytes = 1 << 20;

// The value indexes of the table's columns.
std::vector<int> Columns(const TableOptions& options) {
  // An explicit list is returned as given, unchecked and in its own order; an empty one becomes
  // every index 0..kValueCount-1 in layout order.
  if (!options.values.empty()) return options.values;
  std::vector<int> all(kValueCount);
  for (int i = 0; i < kValueCount; ++i) all[static_cast<std::size_t>(i)] = i;
  return all;
}

// One index below 0 or at kValueCount or above, such as -1, rejects the whole selection; callers
// refuse the table rather than skip the column.
bool ColumnsValid(const std::vector<int>& columns) {
  return std::all_of(columns.begin(), columns.end(),
                     [](int i) { return i >= 0 && i < kValueCount; });
}

// The parsed time of a record, parsed once per run of records that share a timestamp text.
class TimeOfRecord {
 public:
  explicit TimeOfRecord(const RecordStore& store) : store_(store) {}
  // Parses the timestamp only when record n's timestamp_id differs from the one seen on the
  // previous call, or on the first call; records 5, 6 and 7 sharing one id cost one parse. A
  // cached empty time is reused too, so every record of an untimed run stays untimed.
  std::optional<std::int64_t> operator()(std::int64_t n) {
    const auto& id = store_.Record(n).timestamp_id;
    if (!known_ || id != id_) {
      id_ = id;
      known_ = true;
      time_ = TimestampMilliseconds(store_.Timestamp(n));
    }
    return time_;
  }

 private:
  const RecordStore& store_;
  std::array<std::uint8_t, 4> id_{};
  // Forces the first call to parse, whatever id_ holds before any record was seen.
  bool known_ = false;
  std::optional<std::int64_t> time_;
};

// std::to_chars with no format or precision gives the shortest text that reads back to the same
// double; 32 bytes is room for the longest such text.
void AppendShortest(std::string& out, double value) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// The orbit's columns of a table, when it has them.
class OrbitFields {
 public:
  // Null inputs leave tracker_ empty, so Append adds nothing; the header likewise gets orbit
  // columns only when options.orbit is set.
  explicit OrbitFields(const OrbitInputs* inputs) {
    if (inputs == nullptr) return;
    tracker_.emplace(*inputs);
    columns_ = OrbitColumns(inputs->station);
  }
  // A record without a time still gets AppendOrbitFields with an empty point, so its line keeps
  // the header's column count. Milliseconds become seconds: 1500 ms gives 1.5.
  void Append(std::string& out, std::optional<std::int64_t> time_ms) {
    if (!tracker_) return;
    std::optional<OrbitPoint> point;
    if (time_ms) point = tracker_->At(static_cast<UnixSeconds>(*time_ms) / kMsPerSecond);
    AppendOrbitFields(out, columns_, point);
  }

 private:
  static constexpr double kMsPerSecond = 1000;
  std::optional<OrbitTracker> tracker_;
  std::vector<OrbitColumn> columns_;
};

// Builds "number,time,value,...", then any orbit fields, then kLineEnd; for record 7 without a
// time and columns {0, 3} the line starts "7,,".
void AppendLine(std::string& out, const RecordStore& store, std::int64_t n,
                std::optional<std::int64_t> time, const std::vector<int>& columns, bool as_shown,
                OrbitFields& orbit) {
  char number[24];
  out.append(number, std::to_chars(number, number + sizeof number, n).ptr);
  out += kComma;
  // An untimed record leaves the field empty but keeps its comma, so the value columns stay
  // aligned.
  if (time) out += IsoUtcText(*time);
  const Values values = store.AllValues(n);
  for (int i : columns) {
    out += kComma;
    if (as_shown) {
      // The display text always uses "." here and is quoted by CsvField only when it holds a
      // comma, quote or line break.
      out += CsvField(DisplayText(i, values[static_cast<std::size_t>(i)], kCDecimalPoint));
    } else {
      AppendShortest(out, values[static_cast<std::size_t>(i)]);
    }
  }
  orbit.Append(out, time);
  out += kLineEnd;
}

// Calls line(n, time) for each record the options select, in record order.
template <typename Line>
void ForEachSelected(const RecordStore& store, const TableOptions& options, Line line) {
  const std::int64_t count = store.RecordCount();
  TimeOfRecord time_of(store);
  switch (options.range) {
    case TableOptions::Range::kRows: {
      // Sorting and removing duplicates keep record order and give each record one line: rows {9,
      // 3, 9, 0} become {0, 3, 9}, 0 is then dropped by the range check, and 9 only appears when
      // the store has at least 9 records.
      std::vector<std::int64_t> rows = options.rows;
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
      for (std::int64_t n : rows) {
        if (n >= 1 && n <= count) line(n, time_of(n));
      }
      return;
    }
    // Every record is scanned; untimed ones are skipped and both bounds are included, so from_ms
    // above to_ms selects nothing.
    case TableOptions::Range::kTime:
      for (std::int64_t n = 1; n <= count; ++n) {
        const auto t = time_of(n);
        if (t && *t >= options.from_ms && *t <= options.to_ms) line(n, t);
      }
      return;
    case TableOptions::Range::kAll:
    case TableOptions::Range::kRecords: {
      const bool all = options.range == TableOptions::Range::kAll;
      // kRecords clamps first up to 1 and last down to count: first -5 and last INT64_MAX over 100
      // records give 1..100; first above last gives no lines.
      const std::int64_t first = all ? 1 : std::max<std::int64_t>(options.first, 1);
      const std::int64_t last = all ? count : std::min(options.last, count);
      for (std::int64_t n = first; n <= last; ++n) line(n, time_of(n));
      return;
    }
  }
}

}  // namespace

std::string ShortestNumber(double value) {
  std::string out;
  AppendShortest(out, value);
  return out;
}

// Text without a comma, double quote, CR or LF comes back unchanged; otherwise it is wrapped in
// quotes with each inner quote doubled: a"b,c becomes "a""b,c".
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string TableHeaderLine(const TableOptions& options) {
  std::string line(kFirstColumns);
  for (int i : Columns(options)) {
    // An index outside the layout gets no header column here rather than refusing the line.
    if (i < 0 || i >= kValueCount) continue;
    const FieldSpec& field = kCatalogue[static_cast<std::size_t>(i)];
    std::string name(TrimmedBack(field.caption, kCaptionPadding));
    if (!field.unit.empty()) name += " [" + std::string(field.unit) + "]";
    line += kComma;
    line += CsvField(name);
  }
  if (options.orbit != nullptr) AppendOrbitHeader(line, OrbitColumns(options.orbit->station));
  line += kLineEnd;
  return line;
}

std::string TableText(const RecordStore& store, const TableOptions& options) {
  const std::vector<int> columns = Columns(options);
  // An invalid column gives an empty string, with not even the header.
  if (!ColumnsValid(columns)) return {};
  std::string out = TableHeaderLine(options);
  OrbitFields orbit(options.orbit);
  ForEachSelected(store, options, [&](std::int64_t n, std::optional<std::int64_t> time) {
    AppendLine(out, store, n, time, columns, options.as_shown, orbit);
  });
  return out;
}

WriteResult WriteAnalysisTable(const std::filesystem::path& path, const RecordStore& store,
                               const TableOptions& options, LogsRead logs_read) {
  if (std::string error = LogTargetError(path, logs_read); !error.empty()) return {error};
  const std::vector<int> columns = Columns(options);
  // Both refusals come before AtomicFile is made, so no temporary file is created.
  if (!ColumnsValid(columns)) return {path.string() + ": not written: no such value"};
  try {
    AtomicFile file(path);
    std::string text = TableHeaderLine(options);
    // Turns false at the first failed Write; later records are skipped, and Commit then returns
    // the error AtomicFile kept and does not rename.
    bool writing = true;
    OrbitFields orbit(options.orbit);
    ForEachSelected(store, options, [&](std::int64_t n, std::optional<std::int64_t> time) {
      if (!writing) return;
      AppendLine(text, store, n, time, columns, options.as_shown, orbit);
      // The text is handed on at 1 MiB and cleared, so memory holds about one piece plus one line.
      if (text.size() >= kFlushBytes) {
        writing = file.Write(text);
        text.clear();
      }
    });
    // Sends the tail; with no record selected this is the header alone.
    if (writing) file.Write(text);
    return file.Commit();
  } catch (const std::bad_alloc&) {
    return {FileError(path, "out of memory", 0)};
  }
}

}  // namespace veskar1
