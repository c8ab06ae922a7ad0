#!/usr/bin/python3
"""Writes an independent reference for the orbit library's tests, from PyEphem (libastro's SGP4).

For four made-up element sets (a low orbit, the ISS, a Molniya-type orbit and a geostationary
one) and one station, writes
  tests/orbit/fixtures/ephem_reference.csv: where each satellite is at a list of times and how the
      station sees it;
  tests/orbit/fixtures/ephem_passes.csv: the next passes over the station from each set's epoch;
  tests/orbit/fixtures/ephem_elements.tle: the element sets themselves, as three-line sets.
Run it from anywhere with Debian's python3 and python3-ephem (apt-get install python3-ephem);
the tests read only the CSV files. ephem is a separate implementation of SGP4/SDP4 from
Spacetrack Report #3, so expect differences from ours that grow with the time from the epoch,
largest for the deep-space sets; the comparisons need tolerances to match.

Columns of ephem_reference.csv:
  set, utc (ISO 8601), unix_s,
  sublat_geocentric_deg: ephem's sublat, which is geocentric;
  lat_deg: the geodetic latitude of the sub-satellite point on WGS-84, converted here from the
      geocentric one and the height (see GeodeticLatitude);
  lon_deg: east positive;
  alt_km: ephem's elevation, the height above the ellipsoid (ephem keeps it as a single-precision
      float: a few metres at geostationary height);
  azimuth_deg, elevation_deg: from the station, geometric (the observer's pressure is 0, so no
      refraction);
  range_km, range_rate_km_s (positive while receding);
  eclipsed: 1 when ephem finds the satellite in the Earth's shadow.
Columns of ephem_passes.csv: set, aos_utc, tca_utc, los_utc, max_elevation_deg (horizon 0°,
no refraction). A geostationary satellite has no passes, so its set gives none.
"""

import csv
import datetime
import math
import os

import ephem

# Made-up element sets, valid two-line sets with their checksums, all at 2026-12-13 12:00 UTC.
ELEMENT_SETS = [
    ("LOW",
     "1 99001U 26901A   26347.50000000  .00002100  00000-0  10564-3 0  9996",
     "2 99001  97.4500  55.1234 0011200  84.3000 275.9000 15.21000000 12347"),
    ("ISS",
     "1 25544U 98067A   26347.50000000  .00016717  00000-0  29661-3 0  9996",
     "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.50377579483216"),
    ("MOLNIYA",
     "1 99002U 26902A   26347.50000000  .00000120  00000-0  10000-4 0  9994",
     "2 99002  63.4000 120.0000 7200000 270.0000  30.0000  2.00615000  1239"),
    # Over 10° E at the epoch, in view of the station.
    ("GEO",
     "1 99003U 26903A   26347.50000000 -.00000100  00000-0  00000+0 0  9999",
     "2 99003   0.0500  85.0000 0002000 120.0000  67.1900  1.00272000  4566"),
]
EPOCH = datetime.datetime(2026, 12, 13, 12, 0, 0, tzinfo=datetime.timezone.utc)
DEEP_SPACE = {"MOLNIYA", "GEO"}

# Minutes from the epoch: an hour before it, a close look at the first orbits, and later days.
NEAR_EARTH_MINUTES = [-60] + list(range(0, 181, 6)) + [1440 + 10 * k for k in range(4)] + [
    4320, 4330, 4340]
DEEP_SPACE_MINUTES = [-60] + list(range(0, 1441, 60)) + [4320, 4380, 4440]

STATION_LATITUDE_DEG = 40.4
STATION_LONGITUDE_DEG = -3.7
STATION_ALTITUDE_M = 650.0

PASSES_PER_SET = 4

# WGS-84.
EQUATORIAL_RADIUS_KM = 6378.137
FLATTENING = 1.0 / 298.257223563
ECCENTRICITY_SQUARED = FLATTENING * (2.0 - FLATTENING)

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "orbit", "fixtures")


def Checksum(line):
    """The two-line checksum: the digits summed, each minus sign counting 1, modulo 10."""
    return sum(int(c) if c.isdigit() else (1 if c == "-" else 0) for c in line[:68]) % 10


def GeodeticLatitude(geocentric_rad, height_km):
    """The geodetic latitude of a point given by its geocentric latitude and ellipsoidal height.

    Finds φ such that the point h above the ellipsoid along the normal at φ has the given
    geocentric latitude, by correcting φ with the error in geocentric latitude until it settles.
    """
    lat = geocentric_rad
    for _ in range(50):
        sin_lat = math.sin(lat)
        n = EQUATORIAL_RADIUS_KM / math.sqrt(1.0 - ECCENTRICITY_SQUARED * sin_lat * sin_lat)
        p = (n + height_km) * math.cos(lat)
        z = (n * (1.0 - ECCENTRICITY_SQUARED) + height_km) * sin_lat
        error = math.atan2(z, p) - geocentric_rad
        lat -= error
        if abs(error) < 1e-14:
            break
    return lat


def Station(when):
    observer = ephem.Observer()
    observer.lat = str(STATION_LATITUDE_DEG)
    observer.lon = str(STATION_LONGITUDE_DEG)
    observer.elevation = STATION_ALTITUDE_M
    observer.pressure = 0  # no refraction
    observer.horizon = "0"
    observer.date = ephem.Date(when)
    return observer


def Iso(when):
    return when.strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"


def Utc(ephem_date):
    return ephem.Date(ephem_date).datetime().replace(tzinfo=datetime.timezone.utc)


def PositionRows(name, satellite):
    minutes = DEEP_SPACE_MINUTES if name in DEEP_SPACE else NEAR_EARTH_MINUTES
    for minute in minutes:
        when = EPOCH + datetime.timedelta(minutes=minute)
        satellite.compute(Station(when.replace(tzinfo=None)))
        height_km = satellite.elevation / 1000.0
        yield [
            name, Iso(when), "%d" % when.timestamp(),
            "%.6f" % math.degrees(satellite.sublat),
            "%.6f" % math.degrees(GeodeticLatitude(float(satellite.sublat), height_km)),
            "%.6f" % math.degrees(satellite.sublong),
            "%.4f" % height_km,
            "%.5f" % math.degrees(satellite.az),
            "%.5f" % math.degrees(satellite.alt),
            "%.4f" % (satellite.range / 1000.0),
            "%.6f" % (satellite.range_velocity / 1000.0),
            "1" if satellite.eclipsed else "0",
        ]


def PassRows(name, satellite):
    observer = Station(EPOCH.replace(tzinfo=None))
    satellite.compute(observer)  # next_pass starts from the body as computed for the observer
    rows = []
    while len(rows) < PASSES_PER_SET:
        try:
            aos, _, tca, max_elevation, los, _ = observer.next_pass(satellite)
        except ValueError:  # always above or always below the horizon: no passes
            break
        if aos is None or los is None:
            break
        if tca is not None:
            rows.append([name, Iso(Utc(aos)), Iso(Utc(tca)), Iso(Utc(los)),
                         "%.4f" % math.degrees(max_elevation)])
        observer.date = ephem.Date(los + ephem.minute)
        satellite.compute(observer)
    return rows


def main():
    os.makedirs(FIXTURES, exist_ok=True)
    satellites = []
    for name, line1, line2 in ELEMENT_SETS:
        for line in (line1, line2):
            assert len(line) == 69 and int(line[68]) == Checksum(line), (name, line)
        satellites.append((name, ephem.readtle(name, line1, line2)))

    with open(os.path.join(FIXTURES, "ephem_elements.tle"), "w") as out:
        for name, line1, line2 in ELEMENT_SETS:
            out.write(f"{name}\n{line1}\n{line2}\n")

    with open(os.path.join(FIXTURES, "ephem_reference.csv"), "w", newline="") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(["set", "utc", "unix_s", "sublat_geocentric_deg", "lat_deg", "lon_deg",
                         "alt_km", "azimuth_deg", "elevation_deg", "range_km", "range_rate_km_s",
                         "eclipsed"])
        for name, satellite in satellites:
            writer.writerows(PositionRows(name, satellite))

    with open(os.path.join(FIXTURES, "ephem_passes.csv"), "w", newline="") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(["set", "aos_utc", "tca_utc", "los_utc", "max_elevation_deg"])
        for name, satellite in satellites:
            writer.writerows(PassRows(name, satellite))


if __name__ == "__main__":
    main()
