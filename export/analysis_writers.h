// The alarms file (every change of a limited value's state) and the passes file (one line per
// pass), written all or nothing under the same rules as the other exports.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "decoder/display_text.h"
#include "analysis/record_analysis.h"
#include "export/writers.h"
#include "orbit/record_orbit.h"

namespace veskar1 {

inline constexpr std::string_view kAlarmsSuffix = "_alarms.csv";
inline constexpr std::string_view kPassesSuffix = "_passes.csv";
inline constexpr std::string_view kAlarmsHeader = "record;time_utc;value;reading;state;limit";
// The passes file's first fields; three per value follow (caption min, max and mean).
inline constexpr std::string_view kPassesHeaderStart =
    "pass;first;last;duration_s;records;packet_counter_gaps;missed_frames;boot_counter_changes;"
    "red;yellow";

// The texts, for tests and for writers that want them in memory. Readings are as the panel shows
// them, limits and pass statistics as the CSV table writes numbers. With elements (orbit), each
// pass also gets the predicted pass it falls in (export/orbit_columns.h, kPassOrbitFields) after
// the fields it has without them.
std::string AlarmsText(const RecordAnalysis& analysis, std::string_view decimal_point);
std::string PassesHeaderLine(bool orbit = false);
std::string PassLine(const Pass& pass, const PassValues& values, std::int64_t number,
                     bool limits_given, std::string_view decimal_point,
                     const HeardAgainstPredicted* heard = nullptr);
std::string PassesText(const RecordAnalysis& analysis, std::string_view decimal_point,
                       const OrbitInputs* orbit = nullptr);

// A duration in milliseconds as seconds with 3 decimals: 1500 gives "1.500".
std::string SecondsText(std::int64_t ms, std::string_view decimal_point);

// Writers over the records the analysis has taken in, with the decimal separator the front end
// gives. Nothing is written when the target is one of logs_read.
WriteResult WriteAlarmsFile(const std::filesystem::path& path, const RecordAnalysis& analysis,
                            LogsRead logs_read, std::string_view decimal_point = kCDecimalPoint);
WriteResult WritePassesFile(const std::filesystem::path& path, const RecordAnalysis& analysis,
                            LogsRead logs_read, std::string_view decimal_point = kCDecimalPoint,
                            const OrbitInputs* orbit = nullptr);

}  // namespace veskar1
