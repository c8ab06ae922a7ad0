// The batch tool's lines on standard error.
#include "cli/error_lines.h"

#include <iostream>
#include <mutex>
#include <string>

#include "decoder/program.h"

namespace veskar1::cli {

namespace {

std::mutex& ErrorMutex() {
  // One mutex shared by every writer in this file, so lines from different threads never
  // interleave.
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void ErrorText(std::string_view lines) {
  // Empty text returns without taking the lock.
  if (lines.empty()) return;
  std::lock_guard lock(ErrorMutex());
  // The whole text is written in one call and flushed while the lock is still held.
  std::cerr.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  std::cerr.flush();
}

void ErrorLine(std::string_view line) {
  // The line is built before locking, so the lock covers only the write.
  std::string text(line);
  text.push_back('\n');
  ErrorText(text);
}

void ToolErrorLine(std::string_view message) {
  std::string text(kBatchToolName);
  text += ": ";
  text += message;
  text.push_back('\n');
  ErrorText(text);
}

}  // namespace veskar1::cli
