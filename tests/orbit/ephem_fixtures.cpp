// PyEphem's reference tables, read for the orbit tests.
#include "tests/orbit/ephem_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "orbit/element_files.h"

namespace veskar1::testing {

namespace {

std::string FixturePath(const char* name) {
  return std::string(VESKAR1_ORBIT_FIXTURES) + "/" + name;
}

// The rows of a fixture's CSV (no field is quoted), its header left out.
std::vector<std::vector<std::string>> CsvRows(const char* name) {
  // A stream that fails to open only marks the test failed: the loop below reads nothing, so
  // callers get an empty table rather than an abort.
  std::ifstream in(FixturePath(name));
  EXPECT_TRUE(in) << FixturePath(name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  // The first line is dropped as the header; an empty file gives no rows.
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    // A trailing comma yields no empty last field, which changes the count that the size checks
    // below compare against.
    for (std::string field; std::getline(split, field, ',');) fields.push_back(field);
    rows.push_back(std::move(fields));
  }
  return rows;
}

// "2026-12-13T12:31:33.093Z".
UnixSeconds ParseUtc(const std::string& text) {
  // Zero defaults keep the return defined when sscanf matches fewer than six fields; the EXPECT_EQ
  // alone reports it.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0;
  EXPECT_EQ(std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lfZ", &year, &month, &day, &hour, &minute,
                        &second),
            6)
      << text;
  return UnixTimeOf(year, month, day, hour, minute, second);
}

}  // namespace

std::map<std::string, ElementSet> ReadEphemSets() {
  std::string error;
  const ElementRead read = ReadElementFile(FixturePath("ephem_elements.tle"), error);
  EXPECT_TRUE(error.empty()) << error;
  std::map<std::string, ElementSet> sets;
  // Keyed by name, so a later set with a repeated name replaces the earlier one.
  for (const ElementSet& set : read.sets) sets[set.name] = set;
  return sets;
}

std::vector<EphemRow> ReadEphemTable() {
  std::vector<EphemRow> rows;
  for (const std::vector<std::string>& f : CsvRows("ephem_reference.csv")) {
    // Rows with any other field count are skipped without a failure.
    if (f.size() != 12) continue;
    EphemRow row;
    row.set = f[0];
    row.t = std::stod(f[2]);
    row.sublat_geocentric_deg = std::stod(f[3]);
    // The CSV gives the height in kilometres, while the third Geodetic field holds metres.
    row.sub_satellite = {std::stod(f[4]), std::stod(f[5]), std::stod(f[6]) * 1000.0};
    row.look = {std::stod(f[7]), std::stod(f[8]), std::stod(f[9]), std::stod(f[10])};
    // Only the exact text "1" counts as eclipsed.
    row.eclipsed = f[11] == "1";
    rows.push_back(row);
  }
  return rows;
}

std::vector<EphemPass> ReadEphemPasses() {
  std::vector<EphemPass> passes;
  for (const std::vector<std::string>& f : CsvRows("ephem_passes.csv")) {
    if (f.size() != 5) continue;
    // The columns, in order: set name, AOS, TCA, LOS, maximum elevation.
    passes.push_back({f[0], ParseUtc(f[1]), ParseUtc(f[2]), ParseUtc(f[3]), std::stod(f[4])});
  }
  return passes;
}

}  // namespace veskar1::testing
