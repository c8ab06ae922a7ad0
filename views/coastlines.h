// The world's coastlines for the map: the polylines of an ESRI shapefile (the crude GSHHS shore
// lines that Debian's python-cartopy-data installs), thinned to what an equirectangular map of a
// few thousand pixels can show. A missing or damaged file gives no coastlines and a note.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace veskar1 {

// Where Debian's python-cartopy-data puts the crude GSHHS shore lines (level 1: land and ocean).
inline constexpr char kCoastlineFile[] =
    "/usr/share/cartopy/data/shapefiles/gshhs/c/GSHHS_c_L1.shp";
// Points of a coastline closer to the last point kept than this, in degrees, are left out: a
// tenth of a degree is a pixel of a map 3,600 pixels wide.
inline constexpr double kCoastlineStepDeg = 0.1;

struct LonLat {
  float lon = 0;  // degrees east, -180..180
  float lat = 0;  // degrees north
};

struct Coastlines {
  std::vector<std::vector<LonLat>> lines;  // each a polyline (a closed ring ends where it began)
  std::string note;                        // why there are none, or what was skipped; else empty
};

// Reads the polygon or polyline shapes of a shapefile's main (.shp) file, each part a line,
// leaving out points within step_deg of the last one kept. Shapes of other types, and null
// shapes, are skipped. A file that cannot be read, or whose header is not a shapefile's, gives
// no lines; a damaged record ends the reading with the lines before it; either way with a note.
Coastlines ReadCoastlines(const std::filesystem::path& file, double step_deg = kCoastlineStepDeg);

}  // namespace veskar1
