// Helpers shared by the core tests.
#include "test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace veskar1::testing_support {

// mkdtemp fills in the trailing XXXXXX in place, so the pattern must be a writable buffer; since
// C++17, std::string::data() gives one.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "veskar1-test-XXXXXX").string();
  // A failure is recorded without stopping the test, and path_ still takes the pattern.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder";
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
  // left behind silently.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no set order, so sorting makes the list comparable across runs.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const std::filesystem::path& path, const ByteVector& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // In a void helper, ASSERT_TRUE returns only from this function, so the calling test goes on
  // after the failure.
  ASSERT_TRUE(out.good()) << path;
}

void WriteFile(const std::filesystem::path& path, std::string_view text) {
  WriteFile(path, ByteVector(text.begin(), text.end()));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ByteVector Cat(std::initializer_list<ByteVector> parts) {
  ByteVector out;
  for (const ByteVector& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

LoadStats ReadBytes(const ByteVector& bytes, RecordStore& store) {
  LogReader reader(store);
  reader.Feed(Bytes(bytes.data(), bytes.size()));
  reader.Finish();
  return reader.Stats();
}

void AppendValues(RecordStore& store, const Values& values) {
  const ByteVector frame = tools::EncodeTelemetryPayload(values);
  store.Append(Bytes(frame.data(), frame.size()));
  store.Publish();
}

Values ValuesWith(std::initializer_list<std::pair<int, double>> set) {
  Values values{};
  // Values{} starts every reading at zero; a repeated index keeps its last value.
  for (const auto& [index, value] : set) values[static_cast<std::size_t>(index)] = value;
  return values;
}

std::vector<std::string> CrLfLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // For "a\r\nb\r\n", CR LF is found at 1 (line "a", start 3), then at 4 (line "b", start 6),
    // and 6 ends the loop; empty text gives no lines.
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "text does not end with CR LF: ..." << text.substr(start);
      // A tail without a closing CR LF is reported and dropped from the lines returned.
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace veskar1::testing_support
