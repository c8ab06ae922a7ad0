// The CSV table, the text report and the magnetometer file, written all or nothing.
#include "export/writers.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <future>
#include <new>
#include <system_error>
#include <vector>

#include "decoder/catalogue.h"
#include "decoder/display_text.h"
#include "decoder/file_error.h"

namespace veskar1 {

namespace {

constexpr char kSeparator = ';';
// The report covers values 0 to 27, two to a line.
constexpr int kReportValues = 28;
constexpr std::size_t kReportTitleWidth = 55;
constexpr std::size_t kCaptionWidth = 32;
constexpr std::size_t kTextWidth = 10;
constexpr std::size_t kUnitWidth = 10;
constexpr std::size_t kLastUnitWidth = 8;
constexpr std::string_view kColumnRule = " |  ";
// The magnetometer file is in microtesla; the telemetry carries nanotesla.
constexpr double kNanoPerMicro = 1000;
// Large exports are formatted in pieces of this many records, this many pieces at a time.
constexpr std::int64_t kRecordsPerPiece = 4096;
constexpr std::size_t kPiecesAhead = 3;

void AppendCsvRecord(std::string& out, const Values& values, std::string_view decimal_point) {
  // Formatted into a line buffer first: a large export spends most of its time here.
  char line[kValueCount * (kFixed2FastMax + 1) + kLineEnd.size()];
  char* p = line;
  for (double v : values) {
    char* end = WriteFixed2Fast(p, v, decimal_point);
    if (end == nullptr) {  // the rare exact path: flush the line so far, then append directly
      out.append(line, p);
      AppendFixed2(out, v, decimal_point);
      end = line;
    }
    p = end;
    *p++ = kSeparator;
  }
  p = std::copy(kLineEnd.begin(), kLineEnd.end(), p);
  out.append(line, p);
}

void AppendMagLine(std::string& out, const RecordStore& store, std::int64_t n,
                   std::string_view decimal_point) {
  const double x = store.Value(n, kMagneticDeltaX), y = store.Value(n, kMagneticDeltaY), z = store.Value(n, kMagneticDeltaZ);
  const double total = std::sqrt(x * x + y * y + z * z);
  AppendTimestampField(out, store.Timestamp(n));
  for (double column : {x, y, z, total}) {
    out += kSeparator;
    out += FormatPlainNumber(column / kNanoPerMicro, decimal_point);
  }
  out += kSeparator;
  out += FormatPlainNumber(store.Value(n, kMagnetometer), decimal_point);
  out += kLineEnd;
}

// Formats records in pieces on worker threads, a few pieces ahead, while this thread writes the
// finished pieces in order: a large export keeps both cores busy and never holds its whole text
// in memory. Each piece slot keeps its buffer, so the text is not reallocated piece by piece.
// The store is only read meanwhile. When no thread can be started, the piece is formatted on
// this thread when it is due: the same text, only slower.
template <typename AppendLine>
WriteResult WriteLines(const std::filesystem::path& path, std::string_view head, std::int64_t count,
                       AppendLine append_line) {
  struct Slot {
    std::string text;
    std::future<void> done;
  };
  std::array<Slot, kPiecesAhead> slots;
  std::int64_t next = 1;
  auto start_piece = [&](Slot& slot) {
    if (next > count) return;
    const std::int64_t first = next, last = std::min(count, next + kRecordsPerPiece - 1);
    next = last + 1;
    auto format = [&append_line, &slot, first, last] {
      slot.text.clear();
      for (std::int64_t n = first; n <= last; ++n) append_line(slot.text, n);
    };
    try {
      slot.done = std::async(std::launch::async, format);
    } catch (const std::system_error&) {
      slot.done = std::async(std::launch::deferred, format);
    }
  };
  // Declared after the slots, so that on an exception the file goes first and the slots' futures
  // then wait for their workers.
  AtomicFile file(path);
  for (Slot& slot : slots) start_piece(slot);
  bool writing = file.Write(head);
  for (std::size_t i = 0; slots[i].done.valid(); i = (i + 1) % slots.size()) {
    slots[i].done.get();
    if (writing) writing = file.Write(slots[i].text);
    if (writing) start_piece(slots[i]);
  }
  for (Slot& slot : slots) {
    if (slot.done.valid()) slot.done.wait();  // no worker outlives this call
  }
  return file.Commit();
}

}  // namespace

void AppendTimestampField(std::string& out, std::string_view text) {
  auto is_control = [](char c) { return (c >= 0 && c < 0x20 && c != '\t') || c == 0x7F; };
  const bool quoted = text.find_first_of(";\"") != std::string_view::npos;
  if (quoted) out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += is_control(c) ? ' ' : c;
  }
  if (quoted) out += '"';
}

std::string ReplaceExtension(std::string_view path, std::string_view suffix) {
  const std::size_t name_start = path.find_last_of("/\\") + 1;  // npos + 1 is 0
  const std::size_t dot = path.rfind('.');
  const std::size_t stem_end =
      dot != std::string_view::npos && dot >= name_start ? dot : path.size();
  std::string out(path.substr(0, stem_end));
  out += suffix;
  return out;
}

std::filesystem::path OutputName(const std::filesystem::path& log_path, std::string_view suffix) {
  std::filesystem::path out = log_path;
  out.replace_filename(ReplaceExtension(log_path.filename().string(), suffix));
  return out;
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string CsvHeaderLine() {
  std::string line;
  for (const FieldSpec& field : kCatalogue) {
    line += field.caption;
    line += kSeparator;
  }
  line += kLineEnd;
  return line;
}

std::string CsvRecordLine(const Values& values, std::string_view decimal_point) {
  std::string line;
  AppendCsvRecord(line, values, decimal_point);
  return line;
}

std::string CsvTableText(const RecordStore& store, std::string_view decimal_point) {
  std::string out = CsvHeaderLine();
  for (std::int64_t n = 1; n <= store.RecordCount(); ++n) {
    AppendCsvRecord(out, store.AllValues(n), decimal_point);
  }
  return out;
}

std::string CsvRowsText(const RecordStore& store, std::span<const std::int64_t> rows,
                        std::string_view decimal_point) {
  std::vector<std::int64_t> sorted(rows.begin(), rows.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::string out = CsvHeaderLine();
  for (std::int64_t n : sorted) {
    if (n >= 1 && n <= store.RecordCount()) out += CsvRecordLine(store.AllValues(n), decimal_point);
  }
  return out;
}

std::string ReportText(const RecordStore& store, std::int64_t n, std::string_view decimal_point) {
  std::string title = "VESKAR-1 telemetry report, record " + std::to_string(n) + " of " +
                      std::to_string(store.RecordCount());
  title = PadRight(title, kReportTitleWidth).substr(0, kReportTitleWidth);
  std::string out = title;
  out += kLineEnd;
  out += std::string(kReportTitleWidth, '=');
  out += kLineEnd;
  out += kLineEnd;
  const Values v = store.AllValues(n);
  auto cell = [&](int i, std::size_t unit_width) {
    return PadRight(kCatalogue[i].caption, kCaptionWidth) +
           PadRight(DisplayText(i, v[i], decimal_point), kTextWidth) +
           PadRight(kCatalogue[i].unit, unit_width);
  };
  for (int i = 0; i < kReportValues; i += 2) {
    out += cell(i, kUnitWidth);
    out += kColumnRule;
    out += cell(i + 1, kLastUnitWidth);
    out += kLineEnd;
  }
  return out;
}

std::string MagFileText(const RecordStore& store, std::string_view decimal_point) {
  std::string out(kMagHeader);
  out += kLineEnd;
  for (std::int64_t n = 1; n <= store.RecordCount(); ++n) {
    AppendMagLine(out, store, n, decimal_point);
  }
  return out;
}

std::string LogTargetError(const std::filesystem::path& target, LogsRead logs_read) {
  for (const std::filesystem::path& log : logs_read) {
    std::error_code ec;  // a target that does not exist yet is no log
    if (std::filesystem::equivalent(target, log, ec)) {
      return target.string() + ": not written: it is one of the logs read";
    }
  }
  return {};
}

std::string OtherFileTargetError(const std::filesystem::path& target,
                                 std::span<const OtherFileRead> files) {
  for (const OtherFileRead& file : files) {
    std::error_code ec;  // a target that does not exist yet is none of them
    if (std::filesystem::equivalent(target, file.path, ec)) {
      return target.string() + ": not written: it is " + file.what;
    }
  }
  return {};
}

WriteResult WriteCsvTable(const std::filesystem::path& path, const RecordStore& store,
                          LogsRead logs_read, std::string_view decimal_point) {
  return GuardedWrite(path, logs_read, [&] {
    return WriteLines(path, CsvHeaderLine(), store.RecordCount(),
                      [&](std::string& out, std::int64_t n) {
                        AppendCsvRecord(out, store.AllValues(n), decimal_point);
                      });
  });
}

WriteResult WriteTextReport(const std::filesystem::path& path, const RecordStore& store,
                            std::int64_t n, LogsRead logs_read,
                            std::string_view decimal_point) {
  if (n < 1 || n > store.RecordCount()) {
    return {path.string() + ": not written: record " + std::to_string(n) + " does not exist (" +
            std::to_string(store.RecordCount()) + " records)"};
  }
  return GuardedWrite(path, logs_read, [&] {
    AtomicFile file(path);
    file.Write(ReportText(store, n, decimal_point));
    return file.Commit();
  });
}

WriteResult WriteMagFile(const std::filesystem::path& path, const RecordStore& store,
                         LogsRead logs_read, std::string_view decimal_point) {
  return GuardedWrite(path, logs_read, [&] {
    std::string head(kMagHeader);
    head += kLineEnd;
    return WriteLines(path, head, store.RecordCount(), [&](std::string& out, std::int64_t n) {
      AppendMagLine(out, store, n, decimal_point);
    });
  });
}

}  // namespace veskar1
