// The records as InfluxDB line protocol, one point per record with a usable time, laid out as
// SatNOGS lays out its dashboards' points: the measurement is the satellite's NORAD ID, the tags
// name the satellite, the station, the source and its version, the fields are the 55 values
// under keys derived once from the catalogue, and the time is in nanoseconds. With limits, each
// change of a limited value's state is a point of a second measurement, "<NORAD ID>_alarms".
//
// Records that share one timestamp (a log with a timestamp every few frames) would be one point
// to InfluxDB, which keeps one point per series and time: each record's position among them is
// added in nanoseconds, so the time stays exact to the millisecond and every record is a point.
// Writing a point again gives the same series and time, so InfluxDB keeps it once.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/limits.h"
#include "analysis/record_analysis.h"
#include "decoder/catalogue.h"
#include "decoder/record_store.h"
#include "export/writers.h"

namespace veskar1 {

inline constexpr std::string_view kLineProtocolSuffix = ".lp";
inline constexpr std::string_view kInfluxSatellite = "VESKAR-1";
inline constexpr std::string_view kAlarmsMeasurementSuffix = "_alarms";
inline constexpr std::int64_t kNsPerMs = 1'000'000;

// A value's field key: its caption without padding in lower case, each run of characters other
// than letters and digits one "_" ("TRXUV-0 TX current" gives "trxuv_0_tx_current").
std::string FieldKey(std::string_view caption);
// The 55 keys, by value index.
const std::array<std::string, kValueCount>& FieldKeys();
// The README's table of the keys: a Markdown table of key, caption and unit, a line per value.
std::string FieldKeyTable();

// What names the points: the measurement (the NORAD ID) and the station's call sign.
struct PointSeries {
  std::uint32_t norad_id = 0;
  std::string station;
};

// The time of the record at `position` (0 for the first) among those sharing time_ms, in ns;
// none when it lies outside what InfluxDB can hold or position is not below a millisecond's
// nanoseconds.
std::optional<std::int64_t> PointTimeNs(std::int64_t time_ms, std::int64_t position);

// A point's measurement and tags: "43803,satellite=VESKAR-1,source=...,station=...,version=...".
std::string PointHead(const PointSeries& series, std::string_view measurement_suffix = {});

// Appends one record's point (ending with "\n"). Numbers are written as the analysis table writes
// them, flags as the integers 0 and 1; a value that is not finite has no field (InfluxDB holds no
// NaN nor infinity).
void AppendPointLine(std::string& out, std::string_view head, const Values& values,
                     std::int64_t time_ns);

struct PointCounts {
  std::int64_t points = 0;   // record points written
  std::int64_t alarms = 0;   // alarm points written
  std::int64_t untimed = 0;  // records without a usable time, skipped
};

// The points of a store's records as they are published: each Append takes the records published
// since the last one (and the changes of state they brought). Use from one thread.
class PointLines {
 public:
  PointLines(const RecordStore& store, const PointSeries& series, LimitSet limits);
  // Appends the points of records up to `published` (at most `most` records more) to out.
  void Append(std::string& out, std::int64_t published,
              std::int64_t most = std::numeric_limits<std::int64_t>::max());
  // Records taken in so far.
  std::int64_t Done() const { return done_; }
  const PointCounts& Counts() const { return counts_; }

 private:
  const RecordStore& store_;
  RecordAnalysis analysis_;
  std::string head_, alarms_head_;
  std::int64_t done_ = 0;
  std::size_t run_ = 0;
  std::size_t changes_done_ = 0;
  PointCounts counts_;
};

// The whole store as a line protocol file, all or nothing; never one of logs_read.
WriteResult WriteLineProtocol(const std::filesystem::path& path, const RecordStore& store,
                              const PointSeries& series, const LimitSet& limits,
                              LogsRead logs_read, PointCounts* counts = nullptr);

}  // namespace veskar1
