// The map's core: the coastline reader over good and damaged shapefiles, and the ground geometry
// (horizon circle, terminator) against the orbit's own frames.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "orbit/frames.h"
#include "test_support.h"
#include "views/coastlines.h"
#include "views/ground_track.h"

namespace veskar1 {
namespace {

using testing_support::ByteVector;
using testing_support::TempDir;
using testing_support::WriteFile;

// Builds shapefiles: a header, then records of polygons given as parts of (lon, lat) points.
struct Shape {
  std::int32_t type = 5;  // polygon
  std::vector<std::vector<std::pair<double, double>>> parts;
};

void PutBig(ByteVector& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutLittle(ByteVector& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutDouble(ByteVector& out, double d) {
  const auto v = std::bit_cast<std::uint64_t>(d);
  PutLittle(out, static_cast<std::uint32_t>(v));
  PutLittle(out, static_cast<std::uint32_t>(v >> 32));
}

ByteVector ShapeBytes(const Shape& shape) {
  ByteVector out;
  PutLittle(out, static_cast<std::uint32_t>(shape.type));
  for (int i = 0; i < 4; ++i) PutDouble(out, 0);  // bounding box, unread
  std::uint32_t points = 0;
  for (const auto& part : shape.parts) points += static_cast<std::uint32_t>(part.size());
  PutLittle(out, static_cast<std::uint32_t>(shape.parts.size()));
  PutLittle(out, points);
  std::uint32_t first = 0;
  for (const auto& part : shape.parts) {
    PutLittle(out, first);
    first += static_cast<std::uint32_t>(part.size());
  }
  for (const auto& part : shape.parts) {
    for (const auto& [lon, lat] : part) {
      PutDouble(out, lon);
      PutDouble(out, lat);
    }
  }
  return out;
}

ByteVector RecordBytes(int number, const ByteVector& content) {
  ByteVector out;
  PutBig(out, static_cast<std::uint32_t>(number));
  PutBig(out, static_cast<std::uint32_t>(content.size() / 2));
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

ByteVector ShapefileOf(const std::vector<ByteVector>& contents) {
  ByteVector records;
  int number = 1;
  for (const ByteVector& c : contents) {
    const ByteVector r = RecordBytes(number++, c);
    records.insert(records.end(), r.begin(), r.end());
  }
  ByteVector out;
  PutBig(out, 9994);
  for (int i = 0; i < 5; ++i) PutBig(out, 0);
  PutBig(out, static_cast<std::uint32_t>((100 + records.size()) / 2));
  PutLittle(out, 1000);
  PutLittle(out, 5);
  for (int i = 0; i < 8; ++i) PutDouble(out, 0);
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

const Shape kSquare{5, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}};
const Shape kTwoParts{5,
                      {{{20, 20}, {30, 20}, {30, 30}, {20, 20}},
                       {{-170, -40}, {-160, -40}, {-160, -30}, {-170, -40}}}};

TEST(Coastlines, ReadsEveryPartOfEveryPolygon) {
  TempDir dir;
  const auto path = dir.path() / "coast.shp";
  WriteFile(path, ShapefileOf({ShapeBytes(kSquare), ShapeBytes(kTwoParts)}));
  const Coastlines coasts = ReadCoastlines(path);
  EXPECT_EQ(coasts.note, "");
  ASSERT_EQ(coasts.lines.size(), 3u);
  EXPECT_EQ(coasts.lines[0].size(), 5u);
  EXPECT_FLOAT_EQ(coasts.lines[0][2].lon, 10);
  EXPECT_FLOAT_EQ(coasts.lines[0][2].lat, 10);
  EXPECT_FLOAT_EQ(coasts.lines[2][1].lon, -160);
  EXPECT_FLOAT_EQ(coasts.lines[2][1].lat, -40);
}

// Points closer than the step to the last one kept are left out, but a line keeps its end (a
// ring stays closed); other shape types and null shapes are skipped.
TEST(Coastlines, ThinsToTheStepAndSkipsOtherShapes) {
  TempDir dir;
  const auto path = dir.path() / "coast.shp";
  const Shape dense{5, {{{0, 0}, {0.01, 0}, {0.02, 0.01}, {1, 0}, {1.05, 0}, {0, 0.02}}}};
  const Shape null_shape{0, {}};
  ByteVector point;  // a point shape: type 1, x, y
  PutLittle(point, 1);
  PutDouble(point, 5);
  PutDouble(point, 5);
  WriteFile(path, ShapefileOf({ShapeBytes(null_shape), point, ShapeBytes(dense)}));
  const Coastlines coasts = ReadCoastlines(path, 0.1);
  EXPECT_EQ(coasts.note, "");
  ASSERT_EQ(coasts.lines.size(), 1u);
  ASSERT_EQ(coasts.lines[0].size(), 3u);
  EXPECT_FLOAT_EQ(coasts.lines[0][1].lon, 1);
  EXPECT_FLOAT_EQ(coasts.lines[0][2].lat, 0.02f);
}

// Longitudes east of 180 (some files run 0..360) come to -180..180.
TEST(Coastlines, BringsLongitudesWithinTheDateLine) {
  TempDir dir;
  const auto path = dir.path() / "coast.shp";
  WriteFile(path, ShapefileOf({ShapeBytes({5, {{{190, 0}, {200, 5}}}})}));
  const Coastlines coasts = ReadCoastlines(path);
  ASSERT_EQ(coasts.lines.size(), 1u);
  EXPECT_FLOAT_EQ(coasts.lines[0][0].lon, -170);
}

// Damaged files: no crash, the lines before the damage, and a note naming the file.
struct BadCoastCase {
  const char* name;
  ByteVector bytes;
  std::size_t lines;  // read before the damage
};

ByteVector Truncated(ByteVector bytes, std::size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

ByteVector WithLittleAt(ByteVector bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  return bytes;
}

const ByteVector kGood = ShapefileOf({ShapeBytes(kSquare), ShapeBytes(kTwoParts)});
// Offsets in kGood's second record's content: after the header, the first record (8 + its
// content) and the second record's header.
const std::size_t kSecond = 100 + 8 + ShapeBytes(kSquare).size() + 8;

std::vector<BadCoastCase> BadCoastCases() {
  ByteVector garbage(4096);
  for (std::size_t i = 0; i < garbage.size(); ++i)
    garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
  ByteVector wrong_version = kGood;
  wrong_version[28] = 0xE9;
  ByteVector huge_length = kGood;
  for (int i = 0; i < 4; ++i) huge_length[100 + 4 + static_cast<std::size_t>(i)] = 0x7f;
  ByteVector nan_point = ShapefileOf({ShapeBytes(kSquare), ShapeBytes({5, {{{0, 0}, {1, 1}}}})});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto bits = std::bit_cast<std::uint64_t>(nan);
  nan_point = WithLittleAt(nan_point, nan_point.size() - 8, static_cast<std::uint32_t>(bits));
  nan_point = WithLittleAt(nan_point, nan_point.size() - 4, static_cast<std::uint32_t>(bits >> 32));
  return {
      {"Empty", {}, 0},
      {"Garbage", garbage, 0},
      {"HeaderCutShort", ByteVector(kGood.begin(), kGood.begin() + 60), 0},
      {"NotVersion1000", wrong_version, 0},
      {"RecordHeaderCutShort", Truncated(kGood, ShapeBytes(kTwoParts).size() + 4), 1},
      {"RecordCutShort", Truncated(kGood, 10), 1},
      {"RecordLengthHuge", huge_length, 0},
      {"PartCountHuge", WithLittleAt(kGood, kSecond + 36, 0x7fffffff), 1},
      {"PointCountHuge", WithLittleAt(kGood, kSecond + 40, 0xfffffff0), 1},
      {"PartBeyondItsPoints", WithLittleAt(kGood, kSecond + 48, 1000), 1},
      {"PartCountNegative", WithLittleAt(kGood, kSecond + 36, 0x80000000), 1},
      {"PointNotANumber", nan_point, 1},
  };
}

class BadCoastFile : public testing::TestWithParam<BadCoastCase> {};

TEST_P(BadCoastFile, GivesTheLinesBeforeAndANote) {
  TempDir dir;
  const auto path = dir.path() / "coast.shp";
  WriteFile(path, GetParam().bytes);
  const Coastlines coasts = ReadCoastlines(path);
  EXPECT_EQ(coasts.lines.size(), GetParam().lines);
  EXPECT_NE(coasts.note.find(path.string()), std::string::npos) << coasts.note;
}

INSTANTIATE_TEST_SUITE_P(Coastlines, BadCoastFile, testing::ValuesIn(BadCoastCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Coastlines, MissingFileOrAFolderGivesANote) {
  TempDir dir;
  for (const auto& path : {dir.path() / "absent.shp", dir.path()}) {
    const Coastlines coasts = ReadCoastlines(path);
    EXPECT_TRUE(coasts.lines.empty());
    EXPECT_NE(coasts.note.find("cannot be read"), std::string::npos) << coasts.note;
  }
}

// The Debian package's crude shore lines, where installed: whole, and within the map.
TEST(Coastlines, ReadsThePackagedShoreLines) {
  if (!std::filesystem::exists(kCoastlineFile)) GTEST_SKIP() << kCoastlineFile << " not installed";
  const Coastlines coasts = ReadCoastlines(kCoastlineFile);
  EXPECT_EQ(coasts.note, "");
  EXPECT_GT(coasts.lines.size(), 100u);
  for (const auto& line : coasts.lines) {
    for (const LonLat& p : line) {
      ASSERT_LE(std::abs(p.lon), 180.0f);
      ASSERT_LE(std::abs(p.lat), 90.0f);
    }
  }
}

// ---- Ground geometry ----

TEST(MapGeometry, LightingOfTheSunlitFraction) {
  EXPECT_EQ(LightingOf(0), Lighting::kUmbra);
  EXPECT_EQ(LightingOf(1e-6), Lighting::kPenumbra);
  EXPECT_EQ(LightingOf(0.999), Lighting::kPenumbra);
  EXPECT_EQ(LightingOf(1), Lighting::kSunlit);
}

// At every point of the terminator the Sun stands on the horizon: the subsolar point is 90°
// away, in the Earth-fixed frame the orbit uses.
TEST(MapGeometry, TerminatorIsAQuarterCircleFromTheSubsolarPoint) {
  for (const UnixSeconds t : {UnixTimeOf(2024, 3, 20, 3, 6, 0), UnixTimeOf(2024, 6, 21, 12, 0, 0),
                              UnixTimeOf(2024, 12, 21, 18, 30, 0)}) {
    const LonLat sun = SubsolarPoint(t);
    for (double lon = -180; lon <= 180; lon += 15) {
      const double lat = TerminatorLatitude(lon, sun);
      const double rad = std::numbers::pi / 180;
      const double cos_angle =
          std::sin(lat * rad) * std::sin(sun.lat * rad) +
          std::cos(lat * rad) * std::cos(sun.lat * rad) * std::cos((lon - sun.lon) * rad);
      EXPECT_NEAR(cos_angle, 0, 1e-4) << t << " " << lon;
    }
  }
  // At the June solstice, noon UTC: the Sun over the Tropic of Cancer, near Greenwich.
  const LonLat june = SubsolarPoint(UnixTimeOf(2024, 6, 21, 12, 0, 0));
  EXPECT_NEAR(june.lat, 23.44, 0.05);
  EXPECT_NEAR(june.lon, -0.4, 1.0);
}

}  // namespace
}  // namespace veskar1
