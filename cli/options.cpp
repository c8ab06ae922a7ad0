// Parsing the batch tool's command line with CLI11, from the flag table.
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>

#include "cli/flag_table.h"

namespace veskar1::cli {

const std::string kUsage = HelpText();

namespace {

bool LooksLikeNumber(std::string_view text) {
  return !text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '.');
}

// What CLI11 would read otherwise than a flag, a value or a file taken whole ("--csv=1",
// "-hv", "-5", and the stand-ins below) is handed to it as a stand-in, and given back where it
// shows: in a value, as a file, or named as an unknown option.
class StandIns {
 public:
  StandIns(const std::vector<std::string_view>& args, std::span<const Flag> table) {
    for (const std::string_view arg : args) {
      const bool flag_like = arg.size() > 1 && arg[0] == '-' && arg != "--";
      const bool known = std::any_of(table.begin(), table.end(), [&](const Flag& f) {
        return arg == f.name || (!f.short_name.empty() && arg == f.short_name);
      });
      const bool marker = arg.find(kMark) != std::string_view::npos;
      if ((flag_like && !known) || marker) {
        // Still read as a flag where CLI11 looks for one, so an unknown option; else as a file.
        std::string stand_in = (flag_like ? std::string(kFlagStandIn) : std::string(1, kMark)) +
                               std::to_string(originals_.size());
        originals_[stand_in] = std::string(arg);
        args_.push_back(std::move(stand_in));
      } else {
        args_.emplace_back(arg);
      }
    }
  }
  // The arguments for CLI11, last first as it takes them.
  std::vector<std::string> Reversed() const { return {args_.rbegin(), args_.rend()}; }
  const std::string& Original(const std::string& arg) const {
    const auto it = originals_.find(arg);
    return it == originals_.end() ? arg : it->second;
  }
  // What --predict is given when no number follows: nothing typed can be it, as typed text
  // holding the mark is replaced by a stand-in.
  static constexpr char kMark = '\x1f';
  static constexpr std::string_view kNoValue = "\x1f";

 private:
  static constexpr std::string_view kFlagStandIn = "--veskar1-stand-in-";
  std::vector<std::string> args_;
  std::map<std::string, std::string> originals_;
};

std::vector<std::string> Originals(const StandIns& stand_ins, const std::vector<std::string>& in) {
  std::vector<std::string> out;
  for (const std::string& s : in) out.push_back(stand_ins.Original(s));
  return out;
}

// The checks of the whole command line, after every flag was read.
void CheckCombination(const Options& options) {
  const int sources = !options.tcp.empty() + !options.serial.empty() + !options.follow.empty();
  const bool no_log = options.files.empty() && sources == 0;
  const struct {
    bool bad;
    std::string_view message;
  } rules[] = {
      {sources > 1, "--tcp, --serial and --follow exclude each other"},
      {sources == 1 && !options.files.empty(), "log files cannot be named with a live source"},
      {!options.follow.empty() && (options.until_closed || !options.log_file.empty()),
       "--follow takes neither --until-closed nor --log"},
      {sources == 0 && (options.until_closed || !options.log_file.empty()),
       "--until-closed and --log need --tcp or --serial"},
      {options.Fetch() && (sources > 0 || !options.files.empty() || options.upload),
       "--fetch-satnogs takes no log file, live source or --upload"},
      {options.upload && sources == 0 && (options.WantsExport() || options.predict_days),
       "--upload of log files writes no exports"},
      {options.retry_rejected && !options.upload, "--retry-rejected needs --upload"},
      {options.fetch_elements && !options.elements.empty(),
       "--fetch-elements and --elements exclude each other"},
      {no_log && !options.Fetch() && !options.help && !options.version && !options.retry_rejected &&
           (!options.OrbitCommand() || options.WantsExport()),
       "no log file given"},
  };
  for (const auto& rule : rules) {
    if (rule.bad) throw UsageError{std::string(rule.message)};
  }
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string_view>& args, std::string& error) {
  const std::span<const Flag> table = FlagTable();
  const StandIns stand_ins(args, table);
  Options options;
  CLI::App app;
  app.set_help_flag();
  app.allow_extras();  // unknown options, said in the order given
  std::vector<std::string> files;
  CLI::Option* files_option = app.add_option("files", files);
  // A value --predict took that does not start like a number is a file, after those before it.
  std::vector<std::pair<std::size_t, std::string>> returned_files;
  // Unknown options come first when they came first.
  auto unknown_so_far = [&] {
    if (app.remaining_size() > 0) {
      throw UsageError{"unknown option " + stand_ins.Original(app.remaining().front())};
    }
  };
  CLI::Option* fetch_option = nullptr;
  for (const Flag& flag : table) {
    std::string names(flag.name);
    if (!flag.short_name.empty()) names = std::string(flag.short_name) + "," + names;
    auto apply = [&, flag](const std::vector<std::string>& typed) {
      unknown_so_far();
      std::vector<std::string> values = Originals(stand_ins, typed);
      if (flag.takes == Takes::kNothing) values.clear();
      if (flag.takes == Takes::kOptionalNumber && !typed.empty()) {
        if (typed.front() == StandIns::kNoValue) {
          values.clear();
        } else if (!LooksLikeNumber(values.front())) {
          returned_files.emplace_back(files_option->count(), values.front());
          values.clear();
        }
      }
      flag.apply(options, flag.name, values);
    };
    CLI::Option* option = nullptr;
    switch (flag.takes) {
      case Takes::kNothing:
        option = app.add_flag_callback(names, [apply] { apply({}); });
        break;
      case Takes::kValue:
      case Takes::kTwoValues:
        option = app.add_option_function<std::vector<std::string>>(names, apply)
                     ->expected(flag.takes == Takes::kValue ? 1 : 2);
        break;
      case Takes::kOptionalNumber:
        option = app.add_option_function<std::vector<std::string>>(names, apply)
                     ->expected(0, 1)
                     ->default_str(std::string(StandIns::kNoValue));
        break;
    }
    option->allow_extra_args(false)->trigger_on_parse();
    if (flag.takes == Takes::kTwoValues) fetch_option = option;
  }
  try {
    try {
      app.parse(stand_ins.Reversed());
    } catch (const CLI::ArgumentMismatch&) {
      // The command line ended before a flag's values: that flag is the last name typed, unless
      // it took a value already (--fetch-satnogs FROM).
      unknown_so_far();
      const std::string last = stand_ins.Original(stand_ins.Reversed().front());
      const auto flag = std::find_if(table.begin(), table.end(), [&](const Flag& f) {
        return fetch_option != nullptr && fetch_option->count() % 2 == 1
                   ? f.takes == Takes::kTwoValues
                   : last == f.name;
      });
      if (flag == table.end()) throw UsageError{"unknown option " + last};
      throw UsageError{std::string(flag->name) + " " + std::string(flag->missing)};
    }
    unknown_so_far();
    options.files = Originals(stand_ins, files);
    for (auto it = returned_files.rbegin(); it != returned_files.rend(); ++it) {
      options.files.insert(options.files.begin() + static_cast<std::ptrdiff_t>(it->first),
                           it->second);
    }
    CheckCombination(options);
  } catch (const UsageError& usage) {
    error = usage.message;
    return std::nullopt;
  } catch (const CLI::Error& other) {
    error = other.what();
    return std::nullopt;
  }
  return options;
}

}  // namespace veskar1::cli
