// The three export files: the CSV table of all records, the text report of one record and the
// magnetometer file. Every line ends with CR LF. Files are written all or nothing (AtomicFile);
// running out of memory or threads is a message, never an abort.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "decoder/record_store.h"
#include "decoder/display_text.h"
#include "decoder/file_error.h"
#include "export/atomic_file.h"

namespace veskar1 {

inline constexpr std::string_view kCsvSuffix = ".csv";
inline constexpr std::string_view kReportSuffix = ".tlm";
inline constexpr std::string_view kMagSuffix = "_mag.csv";
inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kMagHeader = "timestamp;mag_x;mag_y;mag_z;f;dir";

// path with the extension of its file name (the text from the last "." of the file name on)
// replaced by suffix; a file name without extension gets the suffix appended. Dots in folder
// names never count. Either "/" or "\\" ends a folder name.
std::string ReplaceExtension(std::string_view path, std::string_view suffix);

// The export name of a log: ReplaceExtension of its path.
std::filesystem::path OutputName(const std::filesystem::path& log_path, std::string_view suffix);

// The text followed by blanks up to width characters; longer texts are returned unchanged.
std::string PadRight(std::string_view text, std::size_t width);

// A timestamp text as one CSV field, as every export writes it: received text is outside input,
// so it can neither end the row nor add columns. Control characters other than TAB become blanks;
// a field holding the separator or a double quote is quoted, inner quotes doubled. An ordinary
// timestamp stays as it is.
void AppendTimestampField(std::string& out, std::string_view text);

// The export texts (for tests and for writers that want them in memory).
std::string CsvHeaderLine();
std::string CsvRecordLine(const Values& values, std::string_view decimal_point);
std::string CsvTableText(const RecordStore& store, std::string_view decimal_point);
// The CSV header line and one CsvRecordLine per record, in record order whatever order the rows
// were selected in, each record once; every line ends with CR LF. Rows outside the store are
// left out.
std::string CsvRowsText(const RecordStore& store, std::span<const std::int64_t> rows,
                        std::string_view decimal_point);
std::string ReportText(const RecordStore& store, std::int64_t n, std::string_view decimal_point);
std::string MagFileText(const RecordStore& store, std::string_view decimal_point);

// The logs a load read. An export never replaces one of them: a target that is the same file as
// a log (by device and inode, so through symbolic and hard links too) is refused.
using LogsRead = std::span<const std::filesystem::path>;

// "<target>: not written: it is one of the logs read" when target is one of logs_read, else
// empty.
std::string LogTargetError(const std::filesystem::path& target, LogsRead logs_read);

// A file a run read besides its logs (the settings file, the limits file, the token file the
// settings name), with what it is as a refusal says it ("the limits file read"). No export
// replaces one of them either.
struct OtherFileRead {
  std::filesystem::path path;
  std::string what;
};

// "<target>: not written: it is <what>" when target is one of files (by device and inode, as for
// the logs), else empty.
std::string OtherFileTargetError(const std::filesystem::path& target,
                                 std::span<const OtherFileRead> files);

// Runs a writer, turning a lack of memory into a message that names the file; the writer's
// AtomicFile has then already removed its temporary file.
template <typename Write>
WriteResult GuardedWrite(const std::filesystem::path& path, LogsRead logs_read, Write write) {
  if (std::string error = LogTargetError(path, logs_read); !error.empty()) return {error};
  try {
    return write();
  } catch (const std::bad_alloc&) {
    return {FileError(path, "out of memory", 0)};
  } catch (const std::system_error& e) {
    return {path.string() + ": cannot start worker thread: " + e.code().message()};
  }
}

// Writers, with the decimal separator the front end gives (never read from the locale here).
// Nothing is written when the target is one of logs_read, nor a report of a record n outside
// 1..store.RecordCount().
WriteResult WriteCsvTable(const std::filesystem::path& path, const RecordStore& store,
                          LogsRead logs_read, std::string_view decimal_point = kCDecimalPoint);
WriteResult WriteTextReport(const std::filesystem::path& path, const RecordStore& store,
                            std::int64_t n, LogsRead logs_read,
                            std::string_view decimal_point = kCDecimalPoint);
WriteResult WriteMagFile(const std::filesystem::path& path, const RecordStore& store,
                         LogsRead logs_read, std::string_view decimal_point = kCDecimalPoint);

}  // namespace veskar1
