// Parsing the batch tool's command line.
#include "cli/options.h"

#include <charconv>

namespace veskar1::cli {

namespace {

bool ParseRecordNumber(std::string_view text, std::int64_t& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string_view>& args, std::string& error) {
  Options options;
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    auto value = [&](std::string_view& out) {
      if (i + 1 >= args.size()) {
        error = std::string(arg) + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    if (only_files || arg.empty() || arg[0] != '-' || arg == "-") {
      options.files.emplace_back(arg);
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "--csv") {
      options.csv = true;
    } else if (arg == "--mag") {
      options.mag = true;
    } else if (arg == "--tlm") {
      options.tlm = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--record") {
      std::string_view text;
      if (!value(text)) return std::nullopt;
      if (!ParseRecordNumber(text, options.record)) {
        error = "--record needs a whole number, not \"" + std::string(text) + "\"";
        return std::nullopt;
      }
    } else if (arg == "--output-dir") {
      std::string_view text;
      if (!value(text)) return std::nullopt;
      options.output_dir = text;
    } else {
      error = "unknown option " + std::string(arg);
      return std::nullopt;
    }
  }
  if (options.files.empty() && !options.help && !options.version) {
    error = "no log file given";
    return std::nullopt;
  }
  return options;
}

}  // namespace veskar1::cli
