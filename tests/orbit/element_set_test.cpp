// The times element sets are told in.
#include "orbit/element_set.h"

#include <gtest/gtest.h>

namespace veskar1 {
namespace {

struct YearDayCase {
  int year;
  double day;
  UnixSeconds expected;
};

TEST(ElementTimes, TwoLineEpochs) {
  const YearDayCase cases[] = {
      {70, 1.0, 0.0},                        // the Unix epoch
      {0, 1.5, 946684800.0 + 43200.0},       // 2000-01-01T12:00
      {56, 366.0, 2745446400.0},             // 2056 is a leap year: day 366 is 31 December
      {57, 1.0, -410227200.0},               // 1957-01-01, the first year of the 1900s
      {26, 347.25, 1797120000.0 + 21600.0},  // 2026-12-13T06:00
  };
  for (const YearDayCase& c : cases) {
    EXPECT_DOUBLE_EQ(EpochFromYearDay(c.year, c.day), c.expected) << c.year << " " << c.day;
  }
}

TEST(ElementTimes, JulianDates) {
  EXPECT_DOUBLE_EQ(JulianDate(UnixTimeOf(2000, 1, 1, 12, 0, 0)), 2451545.0);  // J2000
  EXPECT_DOUBLE_EQ(JulianDate(UnixTimeOf(1949, 12, 31, 0, 0, 0)), 2433281.5);
}

}  // namespace
}  // namespace veskar1
