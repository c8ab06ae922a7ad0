// What is made from the flag table besides --help: the manual page lists the flags --help lists,
// every manual page is clean for groff, and the bash completion completes flags and their values.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#ifndef VESKAR1_CLI
#error "VESKAR1_CLI must name the batch tool's binary"
#endif
#ifndef VESKAR1_CLI_PAGE
#error "VESKAR1_CLI_PAGE must name the batch tool's generated manual page"
#endif
#ifndef VESKAR1_MAN_PAGES
#error "VESKAR1_MAN_PAGES must list the manual pages, separated by '|'"
#endif
#ifndef VESKAR1_COMPLETION
#error "VESKAR1_COMPLETION must name the generated bash completion"
#endif

namespace {

namespace fs = std::filesystem;

// A command's standard output (standard error too with " 2>&1" in it) and exit status.
std::pair<int, std::string> Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int raw = pclose(pipe);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

// The flags --help lists, in its order: each line that starts a flag's entry.
std::vector<std::string> HelpFlags() {
  const auto [status, help] = Shell(std::string("'") + VESKAR1_CLI + "' --help");
  EXPECT_EQ(status, 0);
  return Matches(help, std::regex(R"((?:^|\n)  (--[a-z-]+))"));
}

TEST(ManPage, ListsTheFlagsHelpLists) {
  const std::string page = ReadAll(VESKAR1_CLI_PAGE);
  std::vector<std::string> listed =
      Matches(page, std::regex(R"(\n\.TP\n\\fB((?:\\-|[a-z])+)\\fR)"));
  for (std::string& flag : listed) flag = std::regex_replace(flag, std::regex(R"(\\-)"), "-");
  const std::vector<std::string> help = HelpFlags();
  EXPECT_GT(help.size(), 20u);
  EXPECT_EQ(listed, help);
}

TEST(ManPage, EveryPageIsCleanForGroff) {
  std::string pages = VESKAR1_MAN_PAGES;
  for (std::size_t start = 0; start < pages.size();) {
    const std::size_t end = std::min(pages.find('|', start), pages.size());
    const std::string page = pages.substr(start, end - start);
    start = end + 1;
    ASSERT_TRUE(fs::exists(page)) << page;
    const auto [status, out] = Shell("groff -ww -z -man '" + page + "' 2>&1");
    EXPECT_EQ(status, 0) << page;
    EXPECT_EQ(out, "") << page;
  }
}

// Completes the last word of `line` (the batch tool's command line) in `dir` with the generated
// completion sourced, as bash would on Tab; the candidates, one a line, sorted.
std::string Complete(const fs::path& dir, const std::string& line) {
  const fs::path script = dir.string() + ".complete.sh";  // beside the folder, not in it
  std::ofstream(script) << "source /usr/share/bash-completion/bash_completion\n"
                        << "source '" << VESKAR1_COMPLETION << "'\n"
                        << "COMP_LINE='" << line << "'; COMP_POINT=${#COMP_LINE}\n"
                        << "read -ra COMP_WORDS <<<\"$COMP_LINE\"\n"
                        << "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
                        << "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                        << "_veskar1_decoder_cli veskar1-decoder-cli \"${COMP_WORDS[-1]}\" "
                           "\"${COMP_WORDS[-2]}\"\n"
                        << "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
  const auto [status, out] =
      Shell("cd '" + dir.string() + "' && bash '" + script.string() + "' 2>&1");
  EXPECT_EQ(status, 0) << out;
  fs::remove(script);
  return out;
}

class Completion : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists("/usr/share/bash-completion/bash_completion"))
        << "bash-completion is not installed";
    dir_ = fs::temp_directory_path() /
           ("veskar1_completion_" + std::to_string(static_cast<long>(getpid())));
    fs::create_directories(dir_ / "logs");
    for (const char* name : {"pass.kss", "dump.txt", "station.ini", "notes.md", "sets.tle"}) {
      std::ofstream(dir_ / name) << "x";
    }
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(Completion, FlagsAreThoseHelpLists) {
  EXPECT_EQ(Complete(dir_, "veskar1-decoder-cli --ou"), "--output-dir\n");
  std::vector<std::string> help = HelpFlags();
  std::sort(help.begin(), help.end());
  std::string expected;
  for (const std::string& flag : help) expected += flag + "\n";
  EXPECT_EQ(Complete(dir_, "veskar1-decoder-cli --csv -"), expected);
}

TEST_F(Completion, ValuesAreTheFilesEachFlagTakes) {
  const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      {"veskar1-decoder-cli ", "dump.txt\nlogs\npass.kss\n"},
      {"veskar1-decoder-cli --output-dir ", "logs\n"},
      {"veskar1-decoder-cli --config ", "logs\nstation.ini\n"},
      {"veskar1-decoder-cli --elements ", "dump.txt\nlogs\nsets.tle\n"},
      {"veskar1-decoder-cli --limits ",
       "dump.txt\nlogs\nnotes.md\npass.kss\nsets.tle\nstation.ini\n"},
      // A value that is typed, not a file.
      {"veskar1-decoder-cli --record ", "\n"},
      {"veskar1-decoder-cli --tcp ", "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Complete(dir_, c.line), c.expected) << c.line;
}

}  // namespace
