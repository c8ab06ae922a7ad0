// The alarms and passes files: formatted in pieces so that a long mission's lines never sit in
// memory whole.
#include "export/analysis_writers.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "decoder/display_text.h"
#include "decoder/text_trim.h"
#include "decoder/timestamp_frame.h"
#include "export/orbit_columns.h"

namespace veskar1 {

namespace {

// The alarms and passes files separate fields with ';', matching kAlarmsHeader and
// kPassesHeaderStart, unlike the analysis table's comma.
constexpr char kSeparator = ';';
// The alarms file is written in pieces of about this size.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
constexpr std::int64_t kMsPerSecond = 1000;

// Writes record;time;caption;reading;state;limit. The reading uses the front end's decimal point;
// the limit field stays empty unless the value has a Limit and Crossed gives a number for the new
// state.
void AppendAlarmLine(std::string& out, const RecordAnalysis& analysis, const StateChange& change,
                     std::string_view decimal_point) {
  const RecordStore& store = analysis.store();
  const int index = change.index;
  out += std::to_string(change.record);
  out += kSeparator;
  // The record's time as the passes file writes times (ISO 8601 UTC), so that spreadsheets read a
  // time; empty for a record without a usable timestamp.
  if (const std::optional<std::int64_t> ms = analysis.times().Time(change.record)) {
    out += IsoUtcText(*ms);
  }
  out += kSeparator;
  out += Trimmed(kCatalogue[index].caption, kCaptionPadding);
  out += kSeparator;
  out += DisplayText(index, store.Value(change.record, index), decimal_point);
  out += kSeparator;
  out += LimitStateName(change.state);
  out += kSeparator;
  if (const Limit* limit = analysis.limits().LimitOf(index)) {
    if (const auto crossed = limit->Crossed(change.state)) {
      out += FormatPlainNumber(*crossed, decimal_point);
    }
  }
  out += kLineEnd;
}

// Calls write(text) with the head and then lines 0..count-1 (append_line(out, i) adds line i),
// piece by piece; stops when write returns false.
template <typename AppendLine, typename Write>
void ForEachPiece(std::string piece, std::size_t count, AppendLine append_line, Write write) {
  for (std::size_t i = 0; i < count; ++i) {
    append_line(piece, i);
    if (piece.size() >= kPieceBytes) {
      if (!write(piece)) return;
      piece.clear();
    }
  }
  write(piece);
}

template <typename Write>
void ForEachAlarmPiece(const RecordAnalysis& analysis, std::string_view decimal_point,
                       Write write) {
  std::string head(kAlarmsHeader);
  head += kLineEnd;
  // The changes are taken once and indexed by line number, so each line reads the same sequence.
  const auto changes = analysis.limits().Changes();
  ForEachPiece(
      std::move(head), changes.size(),
      [&](std::string& out, std::size_t i) {
        AppendAlarmLine(out, analysis, changes[i], decimal_point);
      },
      write);
}

template <typename Write>
void ForEachPassPiece(const RecordAnalysis& analysis, std::string_view decimal_point,
                      const OrbitInputs* orbit, Write write) {
  // Pass times are milliseconds; CompareHeardPass takes seconds, so first_ms 1500 becomes 1.5.
  constexpr double kMsPerSecondD = kMsPerSecond;
  const auto passes = analysis.passes().Passes();
  // Without limits in force the red and yellow fields are left empty rather than 0.
  const bool limits_given = !analysis.limits().limits().empty();
  ForEachPiece(
      PassesHeaderLine(orbit != nullptr), passes.size(),
      [&](std::string& out, std::size_t i) {
        const Pass& pass = passes[i];
        std::optional<HeardAgainstPredicted> heard;
        // Only with an orbit is the heard pass compared; otherwise PassLine gets null and adds no
        // comparison fields, just as PassesHeaderLine(false) adds no orbit header.
        if (orbit != nullptr) {
          heard = CompareHeardPass(*orbit, static_cast<double>(pass.first_ms) / kMsPerSecondD,
                                   static_cast<double>(pass.last_ms) / kMsPerSecondD);
        }
        out += PassLine(pass, SummarizePass(analysis.store(), analysis.times(), pass),
                        static_cast<std::int64_t>(i) + 1, limits_given, decimal_point,
                        heard ? &*heard : nullptr);
      },
      write);
}

}  // namespace

// The sign is written apart from the digits so that -1500 gives "-1.500" and -500 gives "-0.500";
// whole seconds and milliseconds come from the magnitude.
std::string SecondsText(std::int64_t ms, std::string_view decimal_point) {
  const std::int64_t magnitude = ms < 0 ? -ms : ms;
  char whole[32], millis[8];
  std::snprintf(whole, sizeof whole, "%s%lld", ms < 0 ? "-" : "",
                static_cast<long long>(magnitude / kMsPerSecond));
  // Milliseconds are padded to three digits: 5 ms gives "005", so the text is "0.005".
  std::snprintf(millis, sizeof millis, "%03lld",
                static_cast<long long>(magnitude % kMsPerSecond));
  std::string text(whole);
  text += decimal_point;
  text += millis;
  return text;
}

std::string AlarmsText(const RecordAnalysis& analysis, std::string_view decimal_point) {
  std::string out;
  // Gathers every piece; returning true means no piece stops the lines.
  ForEachAlarmPiece(analysis, decimal_point, [&](const std::string& piece) {
    out += piece;
    return true;
  });
  return out;
}

// Each catalogue entry adds three columns, caption plus " min", " max" and " mean" in that order,
// the order PassLine writes them; the orbit fields come last.
std::string PassesHeaderLine(bool orbit) {
  std::string line(kPassesHeaderStart);
  for (const FieldSpec& field : kCatalogue) {
    for (std::string_view what : {" min", " max", " mean"}) {
      line += kSeparator;
      line += Trimmed(field.caption, kCaptionPadding);
      line += what;
    }
  }
  if (orbit) {
    line += kSeparator;
    line += kPassOrbitFields;
  }
  line += kLineEnd;
  return line;
}

std::string PassLine(const Pass& pass, const PassValues& values, std::int64_t number,
                     bool limits_given, std::string_view decimal_point,
                     const HeardAgainstPredicted* heard) {
  // The fields follow kPassesHeaderStart: number, first, last, duration from last_ms minus
  // first_ms, records, gaps, missed frames, boot counter changes, red, yellow.
  std::string line = std::to_string(number);
  for (const std::string& field :
       {IsoUtcText(pass.first_ms), IsoUtcText(pass.last_ms),
        SecondsText(pass.last_ms - pass.first_ms, decimal_point), std::to_string(pass.records),
        std::to_string(pass.packet_counter_gaps), std::to_string(pass.missed_frames),
        std::to_string(pass.boot_counter_changes),
        limits_given ? std::to_string(pass.red) : std::string(),
        limits_given ? std::to_string(pass.yellow) : std::string()}) {
    line += kSeparator;
    line += field;
  }
  for (int i = 0; i < kValueCount; ++i) {
    // Three numbers per value, min, max and mean, each written by AppendFixed2 with the front
    // end's decimal point.
    for (double v : {values.min[i], values.max[i], values.mean[i]}) {
      line += kSeparator;
      AppendFixed2(line, v, decimal_point);
    }
  }
  if (heard != nullptr) AppendHeardAgainstPredicted(line, *heard, decimal_point);
  line += kLineEnd;
  return line;
}

std::string PassesText(const RecordAnalysis& analysis, std::string_view decimal_point,
                       const OrbitInputs* orbit) {
  std::string out;
  ForEachPassPiece(analysis, decimal_point, orbit, [&](const std::string& piece) {
    out += piece;
    return true;
  });
  return out;
}

WriteResult WriteAlarmsFile(const std::filesystem::path& path, const RecordAnalysis& analysis,
                            LogsRead logs_read, std::string_view decimal_point) {
  // AtomicFile lives inside the lambda: a failed piece stops the lines, Commit reports the error,
  // and the destructor removes the temporary file unless the rename succeeded.
  return GuardedWrite(path, logs_read, [&] {
    AtomicFile file(path);
    ForEachAlarmPiece(analysis, decimal_point,
                      [&](const std::string& piece) { return file.Write(piece); });
    return file.Commit();
  });
}

WriteResult WritePassesFile(const std::filesystem::path& path, const RecordAnalysis& analysis,
                            LogsRead logs_read, std::string_view decimal_point,
                            const OrbitInputs* orbit) {
  return GuardedWrite(path, logs_read, [&] {
    AtomicFile file(path);
    ForEachPassPiece(analysis, decimal_point, orbit,
                     [&](const std::string& piece) { return file.Write(piece); });
    return file.Commit();
  });
}

}  // namespace veskar1
