// Standard error of the batch tool: each message one whole line written under one lock, so that
// the lines of the source's, the sharer's and the main thread never interleave.
#pragma once

#include <sstream>
#include <string_view>

namespace veskar1::cli {

// Writes lines, each ended by '\n', at once.
void ErrorText(std::string_view lines);
// Writes line and '\n' at once.
void ErrorLine(std::string_view line);
// Writes "veskar1-decoder-cli: ", message and '\n' at once.
void ToolErrorLine(std::string_view message);

// The same, with the parts streamed into one line first.
template <typename... Parts>
void ErrorLineOf(const Parts&... parts) {
  std::ostringstream line;
  (line << ... << parts);
  ErrorLine(line.str());
}
template <typename... Parts>
void ToolErrorLineOf(const Parts&... parts) {
  std::ostringstream line;
  (line << ... << parts);
  ToolErrorLine(line.str());
}

}  // namespace veskar1::cli
