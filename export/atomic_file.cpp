// All-or-nothing files, and the table of temporary files that a signal handler removes.
#include "export/atomic_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "decoder/file_error.h"

namespace veskar1 {

namespace {

using NativeChar = std::filesystem::path::value_type;

// The temporary files being written. A signal handler may read the table at any moment, so it
// holds plain pointers set and cleared atomically; more exports than slots at once only lose the
// clean-up on a signal, never the export.
constexpr int kPendingSlots = 16;
std::array<std::atomic<const NativeChar*>, kPendingSlots> pending{};

int RegisterPending(const NativeChar* name) {
  for (int i = 0; i < kPendingSlots; ++i) {
    const NativeChar* expected = nullptr;
    if (pending[i].compare_exchange_strong(expected, name)) return i;
  }
  return -1;
}

void UnregisterPending(int slot) {
  if (slot >= 0) pending[slot].store(nullptr);
}

void RemoveNative(const NativeChar* name) {
#if defined(_WIN32)
  _wunlink(name);
#else
  unlink(name);
#endif
}

}  // namespace

void RemovePendingTemporaryFiles() {
  for (auto& slot : pending) {
    if (const NativeChar* name = slot.load()) RemoveNative(name);
  }
}

std::filesystem::path TemporaryName(const std::filesystem::path& target, unsigned tag) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", tag);
  const std::string suffix_text(suffix);
  std::string name = target.filename().string();
  const std::size_t room = kNameMax - 1 - suffix_text.size();
  if (name.size() > room) name.resize(room);
  std::filesystem::path temp = target;
  temp.replace_filename("." + name + suffix_text);
  return temp;
}

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
  std::random_device random;
  temp_ = TemporaryName(target_, static_cast<unsigned>(random()));
  // Registered before the file exists: a signal in between only tries to remove a missing file.
  pending_slot_ = RegisterPending(temp_.c_str());
  errno = 0;
#if defined(_WIN32)
  file_ = _wfopen(temp_.c_str(), L"wb");  // the C runtime of mingw knows no "x"
#else
  file_ = std::fopen(temp_.c_str(), "wbx");
#endif
  if (file_ == nullptr) Fail("cannot create", errno);
}

AtomicFile::~AtomicFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_) {
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
  }
  UnregisterPending(pending_slot_);
}

void AtomicFile::Fail(std::string_view what, int err) {
  if (error_.empty()) error_ = FileError(target_, what, err);
}

bool AtomicFile::Write(std::string_view text) {
  if (file_ == nullptr || !error_.empty()) return false;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    Fail("cannot write", errno);
    return false;
  }
  return true;
}

WriteResult AtomicFile::Commit() {
  if (file_ != nullptr) {
    errno = 0;
    if (std::fflush(file_) != 0) Fail("cannot write", errno);
    errno = 0;
    if (std::fclose(file_) != 0) Fail("cannot write", errno);
    file_ = nullptr;
  }
  if (error_.empty()) {
    // A replaced export keeps who may read it: a private file stays private.
    std::error_code ec;
    const auto target_status = std::filesystem::status(target_, ec);
    if (!ec && std::filesystem::is_regular_file(target_status)) {
      std::filesystem::permissions(temp_, target_status.permissions(),
                                   std::filesystem::perm_options::replace, ec);
      if (ec) Fail("cannot set permissions", ec.value());
    }
  }
  if (error_.empty()) {
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
      Fail("cannot replace", ec.value());
    } else {
      committed_ = true;
    }
  }
  return {error_};
}

}  // namespace veskar1
