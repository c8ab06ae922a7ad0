// The times element sets are told in.
#include "orbit/element_set.h"

namespace veskar1 {

namespace {

constexpr int kTwoDigitYearPivot = 57;  // two-line years from 57 are of the 1900s

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

}  // namespace

UnixSeconds UnixTimeOf(int year, int month, int day, int hour, int minute, double second) {
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return static_cast<double>(days) * kSecondsPerDay + hour * 3600.0 + minute * 60.0 + second;
}

UnixSeconds EpochFromYearDay(int two_digit_year, double day_of_year) {
  const int year = two_digit_year + (two_digit_year < kTwoDigitYearPivot ? 2000 : 1900);
  return UnixTimeOf(year, 1, 1, 0, 0, 0) + (day_of_year - 1.0) * kSecondsPerDay;
}

}  // namespace veskar1
