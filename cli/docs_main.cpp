// veskar1-cli-docs: writes what the build makes from the batch tool's flag table.
//   veskar1-cli-docs man TEMPLATE OUT   the manual page: TEMPLATE with its @OPTIONS@ line replaced
//   veskar1-cli-docs completion OUT     the bash completion
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/flag_table.h"

namespace {

constexpr std::string_view kOptionsLine = "@OPTIONS@";

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::cerr << "veskar1-cli-docs: cannot write " << path << '\n';
  return static_cast<bool>(out);
}

int ManPage(const std::string& template_path, const std::string& out_path) {
  std::ifstream in(template_path, std::ios::binary);
  if (!in) {
    std::cerr << "veskar1-cli-docs: cannot read " << template_path << '\n';
    return 1;
  }
  std::string page;
  bool replaced = false;
  for (std::string line; std::getline(in, line);) {
    if (line == kOptionsLine) {
      page += veskar1::cli::ManPageOptions();
      replaced = true;
    } else {
      page += line + "\n";
    }
  }
  if (!replaced) {
    std::cerr << "veskar1-cli-docs: no " << kOptionsLine << " line in " << template_path << '\n';
    return 1;
  }
  return Write(out_path, page) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "man" && argc == 4) return ManPage(argv[2], argv[3]);
  if (command == "completion" && argc == 3) {
    return Write(argv[2], veskar1::cli::BashCompletion()) ? 0 : 1;
  }
  std::cerr << "usage: veskar1-cli-docs man TEMPLATE OUT | completion OUT\n";
  return 2;
}
