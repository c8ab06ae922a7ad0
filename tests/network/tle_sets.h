// Three-line element sets of the test satellite and SatNOGS DB's list of them, for the tests of
// the element fetch.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace veskar1::testing_support {

inline constexpr int kNorad = 99999;

// An element line with its checksum: the sum of its digits, each minus sign one, modulo 10.
inline std::string WithChecksum(std::string line) {
  int sum = 0;
  for (const char c : line) {
    if (c >= '0' && c <= '9') sum += c - '0';
    if (c == '-') ++sum;
  }
  return line + static_cast<char>('0' + sum % 10);
}

// A three-line set of `norad` at day `day` ("347.50000000") of 2026.
struct ThreeLines {
  std::string title, line1, line2;
  std::string Text() const { return title + "\n" + line1 + "\n" + line2 + "\n"; }
  std::string Json() const {
    return R"({"tle0":")" + title + R"(","tle1":")" + line1 + R"(","tle2":")" + line2 +
           R"(","tle_source":"Celestrak","norad_cat_id":)" + std::to_string(kNorad) +
           R"(,"updated":"2026-12-13T04:00:00.000000+0000"})";
  }
};

inline ThreeLines Set(const char* day, int norad = kNorad) {
  char line1[80], line2[80];
  std::snprintf(line1, sizeof line1, "1 %05dU 26001A   26%s  .00001000  00000-0  10000-3 0  999",
                norad, day);
  std::snprintf(line2, sizeof line2,
                "2 %05d  97.5000 100.0000 0010000  90.0000 270.0000 15.0000000010000", norad);
  return {"0 VESKAR-1", WithChecksum(line1), WithChecksum(line2)};
}

// A JSON list of the entries.
inline std::string List(const std::vector<std::string>& entries) {
  std::string json = "[";
  for (const std::string& e : entries) json += (json.size() > 1 ? "," : "") + e;
  return json + "]";
}

}  // namespace veskar1::testing_support
