// Writing a file all or nothing: the text goes to a temporary file beside the target, which then
// replaces the target in one rename. A process stopped by a signal can remove its temporary files
// through RemovePendingTemporaryFiles, so no half-written export is left behind.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace veskar1 {

struct WriteResult {
  std::string error;  // empty on success; otherwise names the file and the reason
  bool ok() const { return error.empty(); }
};

// Longest file name the file systems we write to take, in bytes.
inline constexpr std::size_t kNameMax = 255;

class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile();  // removes the temporary file unless Commit succeeded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool Write(std::string_view text);
  // Flushes, closes and moves the temporary file over the target. A replaced target's permission
  // bits carry over to the new file; a new file gets the usual mode.
  WriteResult Commit();

  const std::filesystem::path& TemporaryPath() const { return temp_; }

 private:
  void Fail(std::string_view what, int err);

  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  std::string error_;
  bool committed_ = false;
  int pending_slot_ = -1;  // where the temporary file is registered for removal on a signal
};

// The temporary name of target: "." + name + ".<8 hex digits>.tmp" in the target's folder, the
// name shortened so that the whole stays within kNameMax bytes.
std::filesystem::path TemporaryName(const std::filesystem::path& target, unsigned tag);

// Removes the temporary files of every AtomicFile not yet committed. Async-signal-safe: meant
// for a handler of SIGINT, SIGTERM and SIGHUP before the process ends.
void RemovePendingTemporaryFiles();

}  // namespace veskar1
