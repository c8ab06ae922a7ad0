// The analysis table: one comma-separated line per record with its number, its UTC time in
// ISO 8601 and its values, made to open directly in a spreadsheet, pandas or R. Unlike the CSV
// table kept for the station's older tools, it always uses "." as the decimal point and quotes a
// field only when it must (RFC 4180); lines end with CR LF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/record_store.h"
#include "decoder/timestamp_frame.h"  // IsoUtcText, the time column's text
#include "export/atomic_file.h"
#include "export/writers.h"
#include "orbit/record_orbit.h"

namespace veskar1 {

inline constexpr std::string_view kTableSuffix = "_table.csv";

// Which records, which values and in which form the table holds them.
struct TableOptions {
  enum class Range {
    kAll,      // every record
    kRecords,  // records first..last (clamped to the store)
    kRows,     // the record numbers in rows
    kTime,  // records whose time lies in from_ms..to_ms (both included); untimed ones are left out
  };
  Range range = Range::kAll;
  std::int64_t first = 1;
  std::int64_t last = INT64_MAX;
  std::vector<std::int64_t> rows;  // any order; duplicates and numbers out of the store are ignored
  std::int64_t from_ms = 0;        // ms since 1970-01-01 00:00 UTC
  std::int64_t to_ms = 0;
  std::vector<int> values;  // value indexes in column order; empty means all 55 in layout order
  bool as_shown = false;    // the record view's texts ("nominal", "&h89") instead of plain numbers
  // With elements: the orbit's columns after the values (export/orbit_columns.h), empty for a
  // record without a usable time. Must outlive the writing.
  const OrbitInputs* orbit = nullptr;
};

// The shortest decimal text that reads back to the same double ("39.5", "-0.1356", "1e+22").
std::string ShortestNumber(double value);

// A field as RFC 4180 has it: quoted, with inner quotes doubled, only when it holds a comma, a
// double quote or a line break.
std::string CsvField(std::string_view text);

// The header line: "record,time_utc," then each value's caption without its padding, its unit
// in brackets where it has one ("battery voltage [mV]").
std::string TableHeaderLine(const TableOptions& options);

// The whole table in memory (for tests and small selections).
std::string TableText(const RecordStore& store, const TableOptions& options);

// Writes the table all or nothing; nothing is written when path is one of logs_read, or when
// options name a value index outside the layout.
WriteResult WriteAnalysisTable(const std::filesystem::path& path, const RecordStore& store,
                               const TableOptions& options, LogsRead logs_read);

}  // namespace veskar1
