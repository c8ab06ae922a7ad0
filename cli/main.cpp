// veskar1-decoder-cli: decodes KISS logs without the window and writes the export files.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "decoder/kiss_reader.h"
#include "decoder/record_store.h"
#include "export/writers.h"

namespace {

using veskar1::cli::ExitCode;
using veskar1::cli::Options;

void PrintSummary(const std::filesystem::path& path, const veskar1::LoadStats& stats) {
  std::cout << path.string() << ": " << stats.records << " telemetry records, " << stats.frames
            << " frames, " << stats.SkippedTotal() << " skipped";
  bool first = true;
  for (int r = 0; r < veskar1::kSkipReasonCount; ++r) {
    if (stats.skipped[r] == 0) continue;
    std::cout << (first ? " (" : ", ") << stats.skipped[r] << ' '
              << veskar1::SkipReasonText(static_cast<veskar1::SkipReason>(r));
    first = false;
  }
  if (!first) std::cout << ')';
  if (stats.leading_bytes > 0)
    std::cout << ", " << stats.leading_bytes << " bytes before the first frame";
  std::cout << '\n';
}

std::filesystem::path ExportPath(const Options& options, const std::filesystem::path& last_file,
                                 std::string_view suffix) {
  const std::filesystem::path name = veskar1::OutputName(last_file, suffix);
  if (options.output_dir.empty()) return name;
  return std::filesystem::path(options.output_dir) / name.filename();
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::string usage_error;
  const std::optional<Options> parsed = veskar1::cli::ParseOptions(args, usage_error);
  if (!parsed) {
    std::cerr << "veskar1-decoder-cli: " << usage_error << '\n' << veskar1::cli::kUsage;
    return static_cast<int>(ExitCode::kUsage);
  }
  const Options& options = *parsed;
  if (options.help) {
    std::cout << veskar1::cli::kUsage;
    return 0;
  }
  if (options.version) {
    std::cout << "veskar1-decoder-cli " << veskar1::cli::kVersion << '\n';
    return 0;
  }

  ExitCode status = ExitCode::kOk;
  veskar1::RecordStore store;
  std::filesystem::path last_file;
  // Every file named, read or not: no export may replace one of them.
  const std::vector<std::filesystem::path> logs_read(options.files.begin(), options.files.end());
  for (const std::string& file : options.files) {
    const veskar1::LoadResult result = veskar1::LoadLogFile(file, store);
    if (result.opened) {
      last_file = file;
      PrintSummary(file, result.stats);
    }
    if (!result.ok()) {
      std::cerr << result.error << '\n';
      status = ExitCode::kFailure;
    }
  }

  const bool wants_export = options.csv || options.mag || options.tlm;
  if (wants_export && last_file.empty()) {
    std::cerr << "veskar1-decoder-cli: no input file could be read; nothing exported\n";
    return static_cast<int>(ExitCode::kFailure);
  }
  auto report = [&](const veskar1::WriteResult& written, const std::filesystem::path& path) {
    if (written.ok()) {
      std::cout << path.string() << " written\n";
    } else {
      std::cerr << written.error << '\n';
      status = ExitCode::kFailure;
    }
  };
  if (options.csv) {
    const auto path = ExportPath(options, last_file, veskar1::kCsvSuffix);
    report(veskar1::WriteCsvTable(path, store, logs_read), path);
  }
  if (options.mag) {
    const auto path = ExportPath(options, last_file, veskar1::kMagSuffix);
    report(veskar1::WriteMagFile(path, store, logs_read), path);
  }
  if (options.tlm) {
    if (options.record < 1 || options.record > store.RecordCount()) {
      std::cerr << "veskar1-decoder-cli: record " << options.record << " does not exist ("
                << store.RecordCount() << " records loaded)\n";
      status = ExitCode::kFailure;
    } else {
      const auto path = ExportPath(options, last_file, veskar1::kReportSuffix);
      report(veskar1::WriteTextReport(path, store, options.record, logs_read), path);
    }
  }
  return static_cast<int>(status);
}
