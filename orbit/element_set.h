// One set of mean orbital elements of a satellite at an epoch, as the two-line format and the
// CCSDS Orbit Mean-Elements Message (OMM) carry them for SGP4, and the times they are told in.
#pragma once

#include <cstdint>
#include <string>

namespace veskar1 {

// Seconds since 1970-01-01T00:00:00 UTC, leap seconds not counted (as Unix time counts them).
using UnixSeconds = double;

inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr double kMinutesPerDay = 1440.0;
// The Julian date of 1970-01-01T00:00:00.
inline constexpr double kUnixEpochJulianDate = 2440587.5;

struct ElementSet {
  std::string name;          // OBJECT_NAME, or the title line of a three-line set
  std::string object_id;     // the international designator (OBJECT_ID), e.g. "2026-123A"
  std::int64_t norad_id = 0;  // NORAD_CAT_ID: up to 9 digits in OMM, Alpha-5 in two-line sets
  char classification = 'U';
  int ephemeris_type = 0;
  int element_set_no = 0;
  std::int64_t rev_at_epoch = 0;
  UnixSeconds epoch = 0;      // EPOCH, UTC
  double mean_motion = 0;     // revolutions per day (Kozai mean motion, as published)
  double eccentricity = 0;
  double inclination = 0;     // degrees
  double raan = 0;            // right ascension of the ascending node, degrees
  double arg_of_perigee = 0;  // degrees
  double mean_anomaly = 0;    // degrees
  double bstar = 0;           // drag term, per Earth radius
  double mean_motion_dot = 0;   // first derivative of mean motion / 2, revolutions per day squared
  double mean_motion_ddot = 0;  // second derivative / 6, revolutions per day cubed
};

// The Julian date (UT) of a Unix time.
constexpr double JulianDate(UnixSeconds t) { return kUnixEpochJulianDate + t / kSecondsPerDay; }

// The Unix time of a two-line epoch: a two-digit year (57..99 are 1957..1999, 00..56 are
// 2000..2056) and the day of the year with its fraction, day 1.0 being 1 January at 0h.
UnixSeconds EpochFromYearDay(int two_digit_year, double day_of_year);

// The Unix time of a calendar date and time of day (UTC), for any year from 1 on.
UnixSeconds UnixTimeOf(int year, int month, int day, int hour, int minute, double second);

}  // namespace veskar1
