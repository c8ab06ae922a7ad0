// Small helpers shared by the core tests: temporary folders, whole-file reads and writes, and
// feeding bytes through the log reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/ax25_address.h"
#include "decoder/record_store.h"
#include "decoder/timestamp_frame.h"
#include "loading/log_files.h"
#include "tools/kiss_log_writer.h"

namespace veskar1::testing_support {

using tools::ByteVector;

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const ByteVector& bytes);
void WriteFile(const std::filesystem::path& path, std::string_view text);
std::string ReadFile(const std::filesystem::path& path);

// Joins byte lists: Cat({KissFrame(a), KissFrame(b)}).
ByteVector Cat(std::initializer_list<ByteVector> parts);

// Feeds bytes through a LogReader as one file and finishes it.
LoadStats ReadBytes(const ByteVector& bytes, RecordStore& store);

// Appends a record holding values (encoded as a telemetry frame, so they must be readings the
// layout can carry) and publishes it.
void AppendValues(RecordStore& store, const Values& values);

// Values that are all zero except the given ones.
Values ValuesWith(std::initializer_list<std::pair<int, double>> set);

// Shows a named table row by its name in test listings (bring it in with a using-declaration
// beside the table).
template <typename Case>
requires requires(const Case& c) { std::string_view(c.name); }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The lines of a text split at CR LF; the text must end with CR LF.
std::vector<std::string> CrLfLines(std::string_view text);

}  // namespace veskar1::testing_support
