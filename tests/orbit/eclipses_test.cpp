// Entering and leaving the Earth's shadow: the order of the events, the light on either side of
// each, and the times against PyEphem's eclipsed flag (ephem_reference.csv).
#include "orbit/eclipses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "orbit/sgp4.h"
#include "orbit/sun.h"
#include "tests/orbit/ephem_fixtures.h"

namespace veskar1 {
namespace {

using testing::EphemRow;
using testing::ReadEphemSets;
using testing::ReadEphemTable;

constexpr double kHour = 3600.0;
// ephem's shadow is a plain cylinder, ours a cone with a penumbra: its crossings may lie this far
// from our umbra's.
constexpr double kShadowCrossingSeconds = 10.0;
// Looked at this far either side of an event, past its tolerance.
constexpr double kJustAside = 0.2;

// ephem's eclipsed flag at each time of the set's rows.
std::vector<EphemRow> ReadFlags(const std::string& set) {
  std::vector<EphemRow> rows = ReadEphemTable();
  std::erase_if(rows, [&set](const EphemRow& row) { return row.set != set; });
  return rows;
}

double SunlitAt(const Sgp4& orbit, UnixSeconds t) {
  return SunlitFraction(orbit.AtTime(t).state.r_km, SunPosition(t));
}

// What the light is on each side of each kind of event: full sun (1), part (between), none (0).
enum class Light { kFull, kPart, kNone };
Light LightOf(double fraction) {
  return fraction >= 1.0 ? Light::kFull : fraction <= 0.0 ? Light::kNone : Light::kPart;
}
struct Sides {
  EclipseEvent::Kind kind;
  Light before, after;
};
constexpr Sides kSides[] = {{EclipseEvent::kPenumbraEntry, Light::kFull, Light::kPart},
                            {EclipseEvent::kUmbraEntry, Light::kPart, Light::kNone},
                            {EclipseEvent::kUmbraExit, Light::kNone, Light::kPart},
                            {EclipseEvent::kPenumbraExit, Light::kPart, Light::kFull}};

// Long enough for each set to be eclipsed several times: the Molniya-type orbit is eclipsed only
// every other day or so, near perigee.
struct Window {
  const char* set;
  double hours;
};
constexpr Window kWindows[] = {{"LOW", 24}, {"ISS", 24}, {"MOLNIYA", 20 * 24}};

// The four events follow each other in their cycle (a partial eclipse skipping the umbra), and on
// each side of each the light is as its kind says.
TEST(Eclipses, EventsCycleAndTheLightIsAsTheirKindSays) {
  const std::map<std::string, ElementSet> sets = ReadEphemSets();
  for (const Window& window : kWindows) {
    SCOPED_TRACE(window.set);
    const ElementSet& set = sets.at(window.set);
    const Sgp4 orbit(set);
    const std::vector<EclipseEvent> events =
        EclipseEvents(ElementHistory({set}), set.epoch, set.epoch + window.hours * kHour);
    ASSERT_GE(events.size(), 4u);
    for (std::size_t i = 0; i < events.size(); ++i) {
      SCOPED_TRACE(i);
      const EclipseEvent& event = events[i];
      if (i > 0) {
        EXPECT_GT(event.t, events[i - 1].t);
        const EclipseEvent::Kind previous = events[i - 1].kind;
        if (previous == EclipseEvent::kPenumbraEntry) {  // a partial eclipse leaves again
          EXPECT_TRUE(event.kind == EclipseEvent::kUmbraEntry ||
                      event.kind == EclipseEvent::kPenumbraExit);
        } else {
          EXPECT_EQ(event.kind, (previous + 1) % 4);
        }
      }
      const Sides& sides = kSides[event.kind];
      EXPECT_EQ(LightOf(SunlitAt(orbit, event.t - kJustAside)), sides.before);
      EXPECT_EQ(LightOf(SunlitAt(orbit, event.t + kJustAside)), sides.after);
    }
  }
}

// No stay in the shadow is stepped over: sampled every few seconds, the light changes as often as
// the events say, each change just after an event of its kind.
TEST(Eclipses, NoShadowIsSteppedOver) {
  constexpr double kSampleSeconds = 4.0;
  const std::map<std::string, ElementSet> sets = ReadEphemSets();
  for (const Window& window : kWindows) {
    SCOPED_TRACE(window.set);
    const ElementSet& set = sets.at(window.set);
    const Sgp4 orbit(set);
    const UnixSeconds from = set.epoch, to = set.epoch + window.hours * kHour;
    const std::vector<EclipseEvent> events = EclipseEvents(ElementHistory({set}), from, to);
    std::size_t changes = 0;
    Light previous = LightOf(SunlitAt(orbit, from));
    for (UnixSeconds t = from + kSampleSeconds; t <= to; t += kSampleSeconds) {
      const Light light = LightOf(SunlitAt(orbit, t));
      if (light == previous) continue;
      SCOPED_TRACE(t);
      const bool found = std::any_of(events.begin(), events.end(), [&](const EclipseEvent& e) {
        return e.t > t - kSampleSeconds && e.t <= t + kEclipseTimeToleranceSeconds &&
               kSides[e.kind].after == light;
      });
      EXPECT_TRUE(found);
      ++changes;
      previous = light;
    }
    EXPECT_EQ(changes, events.size());
  }
}

// The window starting in the umbra (LOW at its epoch, ephem_reference.csv) begins with its exit;
// one ending in it ends with its entry.
TEST(Eclipses, WindowStartingOrEndingInTheShadow) {
  const ElementSet low = ReadEphemSets().at("LOW");
  const Sgp4 orbit(low);
  ASSERT_EQ(SunlitAt(orbit, low.epoch), 0.0);
  const std::vector<EclipseEvent> day =
      EclipseEvents(ElementHistory({low}), low.epoch, low.epoch + 24 * kHour);
  ASSERT_GE(day.size(), 4u);
  EXPECT_EQ(day.front().kind, EclipseEvent::kUmbraExit);
  // A window from the first exit to the middle of the next umbra.
  const EclipseEvent* entry = nullptr;
  const EclipseEvent* exit = nullptr;
  for (const EclipseEvent& e : day) {
    if (e.kind == EclipseEvent::kUmbraEntry && entry == nullptr) entry = &e;
    if (entry != nullptr && e.kind == EclipseEvent::kUmbraExit && exit == nullptr) exit = &e;
  }
  ASSERT_TRUE(entry != nullptr && exit != nullptr);
  const std::vector<EclipseEvent> cut =
      EclipseEvents(ElementHistory({low}), day.front().t + 1.0, 0.5 * (entry->t + exit->t));
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(cut[0].kind, EclipseEvent::kPenumbraExit);
  EXPECT_EQ(cut[2].kind, EclipseEvent::kUmbraEntry);
  EXPECT_NEAR(cut[2].t, entry->t, 0.2);
}

// Between two rows of ephem's table, our umbra is crossed an odd number of times where ephem's
// flag changes (first the way it changes) and an even number where it does not: rows next to one
// of our crossings, where the two shadows' shapes may differ, are left out.
TEST(Eclipses, UmbraCrossingsAgreeWithEphemsFlag) {
  const ElementSet low = ReadEphemSets().at("LOW");
  const std::vector<EphemRow> rows = ReadFlags("LOW");
  ASSERT_GE(rows.size(), 2u);
  const std::vector<EclipseEvent> events =
      EclipseEvents(ElementHistory({low}), rows.front().t - kHour, rows.back().t + kHour);
  std::vector<EclipseEvent> umbra;
  std::copy_if(events.begin(), events.end(), std::back_inserter(umbra), [](const EclipseEvent& e) {
    return e.kind == EclipseEvent::kUmbraEntry || e.kind == EclipseEvent::kUmbraExit;
  });
  auto near_crossing = [&](UnixSeconds t) {
    return std::any_of(umbra.begin(), umbra.end(), [&](const EclipseEvent& e) {
      return std::abs(e.t - t) <= kShadowCrossingSeconds;
    });
  };
  int changes = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const EphemRow& a = rows[i - 1];
    const EphemRow& b = rows[i];
    if (near_crossing(a.t) || near_crossing(b.t)) continue;
    SCOPED_TRACE(b.t);
    std::vector<EclipseEvent::Kind> between;
    for (const EclipseEvent& e : umbra) {
      if (e.t > a.t && e.t < b.t) between.push_back(e.kind);
    }
    changes += a.eclipsed != b.eclipsed;
    EXPECT_EQ(between.size() % 2, a.eclipsed != b.eclipsed ? 1u : 0u);
    if (!between.empty()) {
      EXPECT_EQ(between.front(), a.eclipsed ? EclipseEvent::kUmbraExit : EclipseEvent::kUmbraEntry);
    }
  }
  EXPECT_GT(changes, 2);  // the table does cross the shadow
}

// In December the Sun stands 23° south of the equator: the geostationary orbit's shadow passes
// below it all day.
TEST(Eclipses, NoneWhereTheShadowMisses) {
  const ElementSet geo = ReadEphemSets().at("GEO");
  EXPECT_TRUE(EclipseEvents(ElementHistory({geo}), geo.epoch, geo.epoch + 24 * kHour).empty());
}

TEST(Eclipses, NothingWithoutSetsOrWindow) {
  const ElementSet low = ReadEphemSets().at("LOW");
  EXPECT_TRUE(EclipseEvents(ElementHistory(std::vector<ElementSet>{}), low.epoch, low.epoch + kHour)
                  .empty());
  EXPECT_TRUE(EclipseEvents(ElementHistory({low}), low.epoch + kHour, low.epoch).empty());
}

}  // namespace
}  // namespace veskar1
