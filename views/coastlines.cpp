// Reading a shapefile's main file: a 100-byte header, then records of a big-endian number and
// length (in 16-bit words) and a little-endian shape: its type, its bounding box, the count of
// parts and of points, each part's first point, then the points as x (longitude) and y
// (latitude) doubles.
#include "views/coastlines.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

namespace veskar1 {
namespace {

constexpr std::int32_t kFileCode = 9994;  // big-endian at offset 0
constexpr std::int32_t kVersion = 1000;   // little-endian at offset 28
constexpr std::size_t kHeaderBytes = 100;
constexpr std::size_t kRecordHeaderBytes = 8;
constexpr std::int32_t kPolyLine = 3;
constexpr std::int32_t kPolygon = 5;
// Type, bounding box (four doubles), part count and point count.
constexpr std::size_t kPolyFixedBytes = 4 + 32 + 4 + 4;
constexpr std::size_t kPointBytes = 16;
// The full-resolution GSHHS shore lines take some 150 MB: a larger file is read no further than
// its size (it would be held in memory whole).
constexpr std::uintmax_t kLargestFile = std::uintmax_t{256} << 20;

std::uint32_t Read32(std::span<const char> bytes, std::size_t at, bool big_endian) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    v |= std::uint32_t{b} << (big_endian ? 8 * (3 - i) : 8 * i);
  }
  return v;
}

std::int32_t Little32(std::span<const char> bytes, std::size_t at) {
  return static_cast<std::int32_t>(Read32(bytes, at, false));
}

double LittleDouble(std::span<const char> bytes, std::size_t at) {
  const std::uint64_t v =
      Read32(bytes, at, false) | (std::uint64_t{Read32(bytes, at + 4, false)} << 32);
  return std::bit_cast<double>(v);
}

bool Usable(double lon, double lat) {
  return std::isfinite(lon) && std::isfinite(lat) && std::abs(lon) <= 360 && std::abs(lat) <= 90;
}

// The lines of one polygon or polyline shape (its bytes after the record header); false when its
// counts do not fit its bytes.
bool ReadShape(std::span<const char> shape, double step_deg, Coastlines& out) {
  if (shape.size() < 4) return false;
  const std::int32_t type = Little32(shape, 0);
  if (type != kPolygon && type != kPolyLine) return true;  // a null shape, points, patches
  if (shape.size() < kPolyFixedBytes) return false;
  const std::int32_t parts = Little32(shape, 36), points = Little32(shape, 40);
  if (parts < 0 || points < 0) return false;
  const std::size_t first_point = kPolyFixedBytes + 4 * static_cast<std::size_t>(parts);
  if (first_point + kPointBytes * static_cast<std::size_t>(points) > shape.size()) return false;
  for (std::int32_t p = 0; p < parts; ++p) {
    const std::int32_t begin = Little32(shape, kPolyFixedBytes + 4 * static_cast<std::size_t>(p));
    const std::int32_t end =
        p + 1 < parts ? Little32(shape, kPolyFixedBytes + 4 * static_cast<std::size_t>(p + 1))
                      : points;
    if (begin < 0 || end < begin || end > points) return false;
    std::vector<LonLat> line;
    for (std::int32_t i = begin; i < end; ++i) {
      const std::size_t at = first_point + kPointBytes * static_cast<std::size_t>(i);
      const double lon = LittleDouble(shape, at), lat = LittleDouble(shape, at + 8);
      if (!Usable(lon, lat)) return false;
      const bool last = i + 1 == end;
      if (!line.empty() && !last && std::abs(lon - line.back().lon) < step_deg &&
          std::abs(lat - line.back().lat) < step_deg) {
        continue;
      }
      const double east = lon > 180 ? lon - 360 : lon;
      line.push_back({static_cast<float>(east), static_cast<float>(lat)});
    }
    if (line.size() >= 2) out.lines.push_back(std::move(line));
  }
  return true;
}

}  // namespace

Coastlines ReadCoastlines(const std::filesystem::path& file, double step_deg) {
  Coastlines out;
  const std::string name = file.string();
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  std::ifstream in(file, std::ios::binary);
  if (error || !in) {
    out.note = "No coastlines: " + name + " cannot be read";
    return out;
  }
  if (size > kLargestFile) {
    out.note = "No coastlines: " + name + " is too large for a coastline file";
    return out;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  const std::span<const char> all(bytes);
  if (all.size() < kHeaderBytes || static_cast<std::int32_t>(Read32(all, 0, true)) != kFileCode ||
      Little32(all, 28) != kVersion) {
    out.note = "No coastlines: " + name + " is no shapefile";
    return out;
  }
  std::size_t at = kHeaderBytes;
  while (at < all.size()) {
    if (all.size() - at < kRecordHeaderBytes) {
      out.note = "Coastlines: " + name + " ends inside a record";
      break;
    }
    const std::size_t length = 2 * std::size_t{Read32(all, at + 4, true)};
    at += kRecordHeaderBytes;
    if (length > all.size() - at) {
      out.note = "Coastlines: " + name + " ends inside a record";
      break;
    }
    if (!ReadShape(all.subspan(at, length), step_deg, out)) {
      out.note = "Coastlines: " + name + " has a damaged record";
      break;
    }
    at += length;
  }
  return out;
}

}  // namespace veskar1
