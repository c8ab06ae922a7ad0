// The batch tool's reading of files and its exports, shared by its two ways of reading: logs named
// on the command line (and a fetched dump) and the live modes' closing exports.
#pragma once

#include <filesystem>
#include <ostream>
#include <vector>

#include "cli/options.h"
#include "decoder/record_store.h"
#include "loading/log_files.h"

namespace veskar1::cli {

// The summary line of a load: records, frames, what was skipped and why.
void PrintLoadSummary(std::ostream& out, const std::filesystem::path& path,
                      const LoadResult& result);
// The requested exports of the records in store, named after last_file and never replacing one of
// logs_read, their "written" lines to out, errors to standard error; status, or a failure.
ExitCode WriteExports(const Options& options, const RecordStore& store,
                      const std::filesystem::path& last_file,
                      const std::vector<std::filesystem::path>& logs_read, ExitCode status,
                      std::ostream& out);
// Files loaded in order (a summary line each to out, errors to standard error), then exported;
// when only_whole, only if every file was read whole.
ExitCode LoadAndExport(const Options& options, const std::vector<std::filesystem::path>& files,
                       std::ostream& out, bool only_whole);

}  // namespace veskar1::cli
