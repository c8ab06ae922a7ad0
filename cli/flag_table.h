// The batch tool's flags in one table: the parser, --help, the manual page's OPTIONS section and
// the bash completion are all made from it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace veskar1::cli {

// How many values follow a flag.
enum class Takes {
  kNothing,
  kValue,           // the next argument, whatever it looks like
  kTwoValues,       // the next two arguments
  kOptionalNumber,  // the next argument when it starts like a number
};

// What the completion offers for a flag's value.
enum class Completes { kNothing, kAnyFile, kLog, kSettingsFile, kDirectory, kElements, kDevice };

// A value or a combination that is bad usage; what() is the message shown.
struct UsageError {
  std::string message;
};

struct Flag {
  std::string_view name;        // as typed, "--record"
  std::string_view short_name;  // "-h", or empty
  bool shown;                   // listed by --help; otherwise another name, told in the help text
  std::string_view value;       // the value's name in --help, "N", "FROM TO", "[DAYS]"
  std::string_view help;        // --help's lines, without their indent
  Takes takes;
  Completes completes;
  // Sets what the flag stands for; `used` is the name typed. Throws UsageError.
  void (*apply)(Options& options, std::string_view used, const std::vector<std::string>& values);
  // After the name, when the command line ends before the values.
  std::string_view missing = "needs a value";
};

std::span<const Flag> FlagTable();

// --help's text: the usage lines, the flags and the closing lines.
std::string HelpText();
// The flags as the manual page lists them, in roff.
std::string ManPageOptions();
// The bash completion of the batch tool.
std::string BashCompletion();

}  // namespace veskar1::cli
