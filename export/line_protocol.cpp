// InfluxDB line protocol: measurement and tags, the values as fields, the time in nanoseconds.
#include "export/line_protocol.h"

#include <charconv>
#include <cmath>

#include "decoder/display_text.h"
#include "decoder/program.h"
#include "decoder/text_trim.h"
#include "export/analysis_table.h"
#include "export/atomic_file.h"

namespace veskar1 {

namespace {

// The file is handed to the disk whenever this much has gathered.
constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
// Records a call takes in at most before its text is flushed.
constexpr std::int64_t kRecordsPerPiece = 4096;

// InfluxDB holds times from -2^63 + 2 ns to 2^63 - 2 ns.
constexpr std::int64_t kLatestNs = std::numeric_limits<std::int64_t>::max() - 1;
// PointTimeNs checks a time against both bounds before it multiplies, so the product in
// nanoseconds never overflows an int64.
constexpr std::int64_t kEarliestNs = std::numeric_limits<std::int64_t>::min() + 2;

// The level of a state for a dashboard's colours: 0 green, 1 yellow, 2 red.
int StateLevel(LimitState state) { return IsRed(state) ? 2 : IsYellow(state) ? 1 : 0; }

// Only ASCII letters and digits count; any other byte, including each byte of a multi-byte UTF-8
// character, is a gap to FieldKey.
bool IsKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A measurement, tag key or tag value with the characters line protocol gives a meaning to
// escaped (a measurement needs no "=" escaped, but an escaped one reads back the same).
void AppendEscaped(std::string& out, std::string_view text) {
  // The backslash is escaped too, so a text "a\b" is written as "a\\b" and reads back unchanged.
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '=' || c == '\\') out += '\\';
    out += c;
  }
}

// Twenty characters hold any int64 with its sign, so the 24-byte buffer never runs short.
void AppendInteger(std::string& out, std::int64_t n) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
}

// The field of a number as the analysis table writes it; nothing for NaN and infinities.
// Returns whether it wrote one.
bool AppendNumberField(std::string& out, bool first, std::string_view key, double value) {
  // The caller tracks whether a comma is due; AppendPointLine uses the return value to learn
  // whether this field became the first one.
  if (!std::isfinite(value)) return false;
  if (!first) out += ',';
  out += key;
  out += '=';
  char buf[32];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
  return true;
}

// The alarm point carries the value's field key as a "value" tag, then the fields state, level,
// reading and limit. The state is always written first, so the line has a field even when reading
// and limit are dropped.
void AppendAlarmLine(std::string& out, std::string_view head, const RecordAnalysis& analysis,
                     const StateChange& change, std::int64_t time_ns) {
  const int index = change.index;
  out += head;
  out += ",value=";
  AppendEscaped(out, FieldKeys()[static_cast<std::size_t>(index)]);
  out += " state=\"";
  out += LimitStateName(change.state);  // capitals and "_": nothing to escape in a string field
  out += "\",level=";
  AppendInteger(out, StateLevel(change.state));
  out += 'i';
  // A reading that is not finite is left out; "limit" is added only when the value has a limit and
  // that limit reports a crossed threshold for this state.
  AppendNumberField(out, false, "reading", analysis.store().Value(change.record, index));
  if (const Limit* limit = analysis.limits().LimitOf(index)) {
    if (const auto crossed = limit->Crossed(change.state)) {
      AppendNumberField(out, false, "limit", *crossed);
    }
  }
  out += ' ';
  AppendInteger(out, time_ns);
  out += '\n';
}

// Called once, by FieldKeys' static, so every key is derived from the catalogue a single time.
std::array<std::string, kValueCount> MakeKeys() {
  std::array<std::string, kValueCount> keys;
  for (int i = 0; i < kValueCount; ++i) {
    keys[static_cast<std::size_t>(i)] = FieldKey(kCatalogue[static_cast<std::size_t>(i)].caption);
  }
  return keys;
}

}  // namespace

// Traced for "TRXUV-0 TX current": "trxuv", then "-" opens a gap and "0" gives "_0", then " TX"
// gives "_tx", then " current" gives "_current". Non-key characters at the start add no "_"
// because the key is still empty. Those at the end add nothing because "_" is only written before
// a following key character. A caption with no letters or digits gives an empty key.
std::string FieldKey(std::string_view caption) {
  std::string key;
  bool gap = false;
  for (char c : Trimmed(caption, kCaptionPadding)) {
    if (!IsKeyCharacter(c)) {
      gap = true;
      continue;
    }
    if (gap && !key.empty()) key += '_';
    gap = false;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

// A function-local static is built on the first call, and C++ makes that first initialisation
// thread-safe.
const std::array<std::string, kValueCount>& FieldKeys() {
  static const std::array<std::string, kValueCount> keys = MakeKeys();
  return keys;
}

std::string FieldKeyTable() {
  std::string table = "| key | caption | unit |\n|---|---|---|\n";
  for (int i = 0; i < kValueCount; ++i) {
    const FieldSpec& field = kCatalogue[static_cast<std::size_t>(i)];
    table += "| `" + FieldKeys()[static_cast<std::size_t>(i)] + "` | " +
             std::string(Trimmed(field.caption, kCaptionPadding)) + " | " +
             std::string(field.unit) + " |\n";
  }
  return table;
}

// position must lie in [0, 1,000,000). The upper test is the overflow-free form of time_ms * 1e6 +
// position <= kLatestNs. For example, time_ms 1,700,000,000,000 at position 3 gives
// 1,700,000,000,000,000,003. Because position is never negative, adding it cannot cross the lower
// bound.
std::optional<std::int64_t> PointTimeNs(std::int64_t time_ms, std::int64_t position) {
  if (position < 0 || position >= kNsPerMs) return std::nullopt;
  if (time_ms > (kLatestNs - position) / kNsPerMs) return std::nullopt;
  if (time_ms < kEarliestNs / kNsPerMs + 1) return std::nullopt;
  return time_ms * kNsPerMs + position;
}

// The measurement is the NORAD ID's digits followed by the escaped suffix, for example
// "43803_alarms". Every tag value is escaped, so a station call sign containing a space or comma
// stays a single tag.
std::string PointHead(const PointSeries& series, std::string_view measurement_suffix) {
  std::string head = std::to_string(series.norad_id);
  AppendEscaped(head, measurement_suffix);
  const std::pair<std::string_view, std::string_view> tags[] = {
      {"satellite", kInfluxSatellite},
      {"source", kAppName},
      {"station", series.station},
      {"version", kVersion},
  };  // in the order of their keys, as InfluxDB advises
  for (const auto& [key, value] : tags) {
    head += ',';
    head += key;
    head += '=';
    AppendEscaped(head, value);
  }
  return head;
}

// Flags are always written, and any non-zero value becomes 1i. Other values are written only when
// finite, and `first` places the commas between the fields that were written.
void AppendPointLine(std::string& out, std::string_view head, const Values& values,
                     std::int64_t time_ns) {
  out += head;
  out += ' ';
  const auto& keys = FieldKeys();
  bool first = true;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (IsFlag(static_cast<int>(i))) {
      if (!first) out += ',';
      out += keys[i];
      out += values[i] != 0 ? "=1i" : "=0i";
      first = false;
    } else if (AppendNumberField(out, first, keys[i], values[i])) {
      first = false;
    }
  }
  out += ' ';
  AppendInteger(out, time_ns);
  out += '\n';
}

// Both heads are built once here and reused for every line; the limits are moved into the
// analysis, which owns them.
PointLines::PointLines(const RecordStore& store, const PointSeries& series, LimitSet limits)
    : store_(store),
      analysis_(store, std::move(limits)),
      head_(PointHead(series)),
      alarms_head_(PointHead(series, kAlarmsMeasurementSuffix)) {}

void PointLines::Append(std::string& out, std::int64_t published, std::int64_t most) {
  // The inner min keeps done_ + most from overflowing when most defaults to the int64 maximum. For
  // example, done_ 0, published 10000 and most 4096 give last 4096.
  const std::int64_t last = std::min(published, done_ + std::min(most, published - done_));
  if (last <= done_) return;
  // The analysis is updated before times and changes are read, so they cover every record up to
  // last.
  analysis_.Update(last);
  const RecordTimes& times = analysis_.times();
  const auto runs = times.Runs();
  const auto changes = analysis_.limits().Changes();
  // run_ persists between calls and only moves forward, which is valid because n only grows. A
  // record's position is its distance from the first record of its run, which is the nanosecond
  // offset that PointTimeNs adds.
  auto time_ns = [&](std::int64_t n) -> std::optional<std::int64_t> {
    while (run_ + 1 < runs.size() && runs[run_ + 1].first <= n) ++run_;
    const RecordTimes::Run& run = runs[run_];
    if (run.time == RecordTimes::kNoTime) return std::nullopt;
    return PointTimeNs(run.time, n - run.first);
  };
  // Records are numbered from 1, so the first record taken in is done_ + 1.
  for (std::int64_t n = done_ + 1; n <= last; ++n) {
    const std::optional<std::int64_t> ns = time_ns(n);
    if (!ns) {
      ++counts_.untimed;
    } else {
      AppendPointLine(out, head_, store_.AllValues(n), *ns);
      ++counts_.points;
    }
    // Changes are consumed while their record equals n. A change belonging to an untimed record is
    // consumed without being written, so changes_done_ still advances past it.
    for (; changes_done_ < changes.size() && changes[changes_done_].record == n; ++changes_done_) {
      if (!ns) continue;
      AppendAlarmLine(out, alarms_head_, analysis_, changes[changes_done_], *ns);
      ++counts_.alarms;
    }
  }
  done_ = last;
}

// Each Append takes at most kRecordsPerPiece records, so the text is handed to the file at about 1
// MiB. After a failed Write the loop stops, the remainder is written and Commit gives the result.
// Counts are filled in even when the write stopped early.
WriteResult WriteLineProtocol(const std::filesystem::path& path, const RecordStore& store,
                              const PointSeries& series, const LimitSet& limits,
                              LogsRead logs_read, PointCounts* counts) {
  return GuardedWrite(path, logs_read, [&]() -> WriteResult {
    AtomicFile file(path);
    PointLines lines(store, series, limits);
    const std::int64_t count = store.RecordCount();
    std::string text;
    while (lines.Done() < count) {
      lines.Append(text, count, kRecordsPerPiece);
      if (text.size() >= kFlushBytes) {
        if (!file.Write(text)) break;
        text.clear();
      }
    }
    file.Write(text);
    if (counts != nullptr) *counts = lines.Counts();
    return file.Commit();
  });
}

}  // namespace veskar1
