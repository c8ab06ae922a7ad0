// The batch tool's live modes: a TNC over TCP or a serial port, or a followed log, decoded as it
// arrives until a signal, the TNC (with --until-closed) or the reader of standard output going
// away ends it; then the exports.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

#include "cli/options.h"
#include "decoder/record_store.h"
#include "loading/log_files.h"

namespace veskar1::cli {

// Runs a live source; the exit status. end_by_signal is the handler that ends the process on a
// signal once the live phase is over (the exports run under it).
int RunLive(const Options& options, void (*end_by_signal)(int));

// From main.cpp, shared with the batch tool's reading of files: the summary line of a load; the
// requested exports of the records in store, named after last_file and never replacing one of
// logs_read, their "written" lines to out; and files loaded in order (a summary line each to out,
// errors to standard error) then exported, when only_whole only if every file was read whole.
void PrintLoadSummary(std::ostream& out, const std::filesystem::path& path,
                      const LoadResult& result);
ExitCode WriteExports(const Options& options, const RecordStore& store,
                      const std::filesystem::path& last_file,
                      const std::vector<std::filesystem::path>& logs_read, ExitCode status,
                      std::ostream& out);
ExitCode LoadAndExport(const Options& options, const std::vector<std::filesystem::path>& files,
                       std::ostream& out, bool only_whole);

}  // namespace veskar1::cli
