// The orbit in the export files: the fixed-decimal numbers, the analysis table's orbit columns,
// the passes file's comparison of heard with predicted, the eclipses and predicted passes files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/record_analysis.h"
#include "export/analysis_table.h"
#include "export/analysis_writers.h"
#include "export/export_plan.h"
#include "export/orbit_columns.h"
#include "orbit/element_files.h"
#include "test_support.h"
#include "views/orbit_text.h"
#include "tools/kiss_log_writer.h"

namespace veskar1 {
namespace {

using testing_support::ByteVector;
using testing_support::CrLfLines;
using testing_support::ReadBytes;
using testing_support::ValuesWith;

// A low orbit with its epoch on the morning of the sample pass (2013-12-01).
constexpr std::string_view kElements =
    "VESKAR-1\n"
    "1 99001U 13901A   13335.37500000  .00002100  00000-0  10564-3 0  9995\n"
    "2 99001  97.4500  55.1234 0011200  84.3000 275.9000 15.21000000 12347\n";


// Builds the orbit inputs from the one element set in kElements and a station at a fixed place;
// `located` decides whether look angles can be computed, and `downlink` decides whether there is a
// Doppler column at all.
OrbitInputs Inputs(bool located, std::optional<double> downlink = std::nullopt) {
  OrbitInputs inputs;
  inputs.history = ElementHistory(ReadElements(kElements).sets);
  inputs.station.located = located;
  inputs.station.place = {30.0, 20.0, 0.0};
  inputs.station.downlink_hz = downlink;
  return inputs;
}

// Records at the given times ("" for a timestamp without a usable time), one record each.
void Load(RecordStore& store, const std::vector<std::string>& times) {
  // Each time becomes two KISS frames: a timestamp frame, then a telemetry frame. An empty time is
  // written as the text "no time", which the tests treat as a timestamp without a usable time.
  ByteVector log;
  int counter = 0;
  for (const std::string& time : times) {
    tools::AppendKissFrame(log, tools::TimestampTextContent(time.empty() ? "no time" : time));
    // The running counter gives each record a different value, so records stay distinct.
    tools::AppendKissFrame(log, tools::EncodeTelemetryPayload(ValuesWith({{2, counter++}})));
  }
  ReadBytes(log, store);
  // Each timestamp-and-telemetry pair must have become exactly one record, or the tests below
  // would misread their rows.
  ASSERT_EQ(store.RecordCount(), static_cast<std::int64_t>(times.size()));
}

// Splits on every separator and keeps empty fields, so n separators always give n+1 fields: "a,,b"
// gives {"a", "", "b"}, and "x," ends with an empty field.
std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t comma; (comma = line.find(separator, start)) != std::string::npos;
       start = comma + 1) {
    fields.push_back(line.substr(start, comma - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// One AppendFixed input and the exact text it must produce; `point` is the decimal separator to
// use.
struct FixedCase {
  double value;
  int decimals;
  const char* point;
  const char* text;
};

TEST(OrbitNumbers, AreRoundedToTheirDecimalsWithoutANegativeZero) {
  // Worked cases: -0.0004 to 3 decimals prints "0.000", not "-0.000", while -0.0006 keeps its sign
  // as "-0.001". 359.9996 carries to "360.000", 2.5 to 0 decimals gives "3", and 1e30 falls back
  // to exponent form.
  const FixedCase cases[] = {
      {40.123456, 5, ".", "40.12346"}, {-0.0004, 3, ".", "0.000"},   {-0.0006, 3, ".", "-0.001"},
      {0.0, 3, ".", "0.000"},          {359.9996, 3, ".", "360.000"}, {-9468.74, 1, ".", "-9468.7"},
      {2.5, 0, ".", "3"},              {6.9690121, 6, ",", "6,969012"}, {1e30, 3, ".", "1e+30"},
      {0.05, 1, ".", "0.1"},
  };
  for (const FixedCase& c : cases) {
    std::string text;
    // AppendFixed appends, so starting from an empty string the text is the number alone.
    AppendFixed(text, c.value, c.decimals, c.point);
    EXPECT_EQ(text, c.text) << c.value << " to " << c.decimals;
  }
}

TEST(OrbitTable, GainsTheColumnsWithTheStationsAndEmptyFieldsWithoutATime) {
  RecordStore store;
  // Three records, of which the middle one has no usable time.
  Load(store, {"2013-12-01 09:41:00.000 UTC", "", "2013-12-01 09:45:00.500 UTC"});
  const std::string plain = TableText(store, {});
  const OrbitInputs inputs = Inputs(true, 435.8e6);
  TableOptions options;
  options.orbit = &inputs;
  // With orbit inputs set, the same table gains the orbit columns on each line.
  const std::vector<std::string> lines = CrLfLines(TableText(store, options));
  const std::vector<std::string> plain_lines = CrLfLines(plain);
  ASSERT_EQ(lines.size(), 4u);
  const std::string orbit_header =
      ",latitude_deg,longitude_deg,altitude_km,sunlit,elevation_deg,azimuth_deg,range_km,"
      "range_rate_km_s,doppler_hz";
  // The header gains nine orbit column names, each led by a comma.
  EXPECT_EQ(lines[0], plain_lines[0] + orbit_header);
  // Each line is the line without elements, then the orbit's fields.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_TRUE(lines[i].starts_with(plain_lines[i])) << i;
  }
  // The untimed record gets its nine orbit fields empty, which is nine bare commas.
  EXPECT_EQ(lines[2], plain_lines[2] + std::string(9, ','));

  // Record 3's fields are the tracker's at its time.
  OrbitTracker tracker(inputs);
  const std::optional<OrbitPoint> point =
      tracker.At(UnixTimeOf(2013, 12, 1, 9, 45, 0.5));
  ASSERT_TRUE(point && point->look && point->doppler_hz);
  // Skips the plain prefix and the comma that joins it, so what remains splits into the nine orbit
  // fields.
  const std::vector<std::string> fields = Fields(lines[3].substr(plain_lines[3].size() + 1), ',');
  ASSERT_EQ(fields.size(), 9u);
  // Same order as the header; altitude is converted from metres to the file's kilometres.
  const double expected[] = {point->sub_point.latitude_deg, point->sub_point.longitude_deg,
                             point->sub_point.altitude_m / 1000, point->sunlit,
                             point->look->elevation_deg, point->look->azimuth_deg,
                             point->look->range_km, point->look->range_rate_km_s,
                             *point->doppler_hz};
  // Per-column tolerances for the printed decimals; Doppler is allowed 0.1 Hz.
  const double tolerance[] = {1e-5, 1e-5, 1e-3, 1e-3, 1e-3, 1e-3, 1e-3, 1e-6, 0.1};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_NEAR(std::stod(fields[i]), expected[i], tolerance[i]) << i;
  }
  EXPECT_GT(point->look->elevation_deg, 0) << "the station sees the satellite then";
}

TEST(OrbitTable, WithoutAPlaceHasNoLookAnglesAndWithoutADownlinkNoDoppler) {
  RecordStore store;
  Load(store, {"2013-12-01 09:41:00.000 UTC"});
  // A downlink but no located station.
  const OrbitInputs inputs = Inputs(false, 435.8e6);
  TableOptions options;
  options.orbit = &inputs;
  const std::vector<std::string> lines = CrLfLines(TableText(store, options));
  ASSERT_TRUE(lines[0].ends_with(",sunlit,elevation_deg,azimuth_deg,range_km,range_rate_km_s,"
                                 "doppler_hz"));
  const std::vector<std::string> fields = Fields(lines[1], ',');
  // The orbit fields are the last nine, whatever the record's own columns are.
  const std::size_t first_orbit = fields.size() - 9;
  // Latitude, longitude, altitude and sunlight need only the elements, so they are filled.
  for (std::size_t i = first_orbit; i < first_orbit + 4; ++i) EXPECT_FALSE(fields[i].empty());
  // Elevation, azimuth, range, range rate and Doppler all need the place, so they stay empty even
  // though a downlink is given.
  for (std::size_t i = first_orbit + 4; i < fields.size(); ++i) EXPECT_EQ(fields[i], "") << i;

  // A located station without a downlink: the Doppler column is left out entirely, not merely
  // emptied.
  const OrbitInputs no_downlink = Inputs(true);
  options.orbit = &no_downlink;
  EXPECT_TRUE(CrLfLines(TableText(store, options))[0].ends_with(",range_rate_km_s"));
}

// A record whose time the elements cannot reach (the propagator fails) gets empty fields, as a
// record without a time does.
TEST(OrbitTable, ATimeThePropagatorFailsAtGivesEmptyFields) {
  RecordStore store;
  // Fifty years past the element epoch.
  Load(store, {"2063-12-01 09:41:00.000 UTC"});
  const OrbitInputs inputs = Inputs(true);
  ASSERT_FALSE(OrbitTracker(inputs).At(UnixTimeOf(2063, 12, 1, 9, 41, 0)).has_value())
      << "fifty years of drag decay the orbit";
  TableOptions options;
  options.orbit = &inputs;
  // With no downlink there are eight orbit columns, so a failed propagation leaves eight bare
  // commas.
  EXPECT_TRUE(CrLfLines(TableText(store, options))[1].ends_with(std::string(8, ',')));
}

TEST(OrbitPasses, AHeardPassGetsThePredictedPassItFallsIn) {
  const OrbitInputs inputs = Inputs(true);
  const UnixSeconds morning = UnixTimeOf(2013, 12, 1, 9, 0, 0);
  // Passes above the horizon (minimum elevation 0) in the hour after 09:00.
  const std::vector<PredictedPass> predicted =
      PredictPasses(inputs.history, inputs.station.place, 0, morning, morning + 3600);
  ASSERT_FALSE(predicted.empty());
  const PredictedPass& pass = predicted.front();
  // Heard from a minute after AOS to a minute before LOS, and once more two hours later, when the
  // satellite is below the horizon.
  auto text = [](UnixSeconds t) {
    std::string iso = OrbitTimeText(t);  // 2013-12-01T09:34:49.390Z
    // Index 10 is the 'T' of the ISO text. This line and the next turn it into the "date time UTC"
    // form that the timestamp frames use.
    iso[10] = ' ';
    iso.pop_back();
    return iso + " UTC";
  };
  RecordStore store;
  // A minute inside AOS and LOS, rounded to whole seconds to match the millisecond timestamps.
  const UnixSeconds first = std::round(pass.aos + 60), last = std::round(pass.los - 60);
  const UnixSeconds below = first + 2 * 3600 + 600;
  Load(store, {text(first), text(last), text(below)});
  // With no limits, Update groups the records into heard passes. The first two records make one
  // heard pass and the third its own, giving three lines with the header.
  RecordAnalysis analysis(store, LimitSet{});
  analysis.Update();
  const std::vector<std::string> lines = CrLfLines(PassesText(analysis, ".", &inputs));
  ASSERT_EQ(lines.size(), 3u);
  // The plain header without its last two characters, then ';' and the six orbit field names.
  EXPECT_EQ(lines[0], PassesHeaderLine(false).substr(0, PassesHeaderLine(false).size() - 2) + ";" +
                          std::string(kPassOrbitFields));
  const std::vector<std::string> heard = Fields(lines[1], ';');
  // The six orbit fields end each line.
  const std::size_t orbit = heard.size() - 6;
  EXPECT_EQ(heard[orbit], OrbitTimeText(pass.aos));
  EXPECT_EQ(heard[orbit + 1], OrbitTimeText(pass.los));
  EXPECT_NEAR(std::stod(heard[orbit + 2]), pass.max_elevation_deg, 1e-3);
  EXPECT_GT(std::stod(heard[orbit + 3]), 0);
  EXPECT_GT(std::stod(heard[orbit + 4]), 0);
  // The share of the predicted pass that was heard: for example, 480 s heard of a 600 s pass gives
  // 0.8.
  EXPECT_NEAR(std::stod(heard[orbit + 5]), (last - first) / (pass.los - pass.aos), 1e-3);

  // The lone record falls in no predicted pass, so the predicted times, maximum elevation and
  // share stay empty. The fourth orbit field is still filled, and here it is negative.
  const std::vector<std::string> alone = Fields(lines[2], ';');
  EXPECT_EQ(alone[orbit], "");
  EXPECT_EQ(alone[orbit + 1], "");
  EXPECT_EQ(alone[orbit + 2], "");
  EXPECT_LT(std::stod(alone[orbit + 3]), 0) << "below the horizon";
  EXPECT_EQ(alone[orbit + 5], "");

  // Without elements the file is as it always was.
  EXPECT_EQ(PassesText(analysis, "."), PassesText(analysis, ".", nullptr));
  // ... and each line is the line with elements up to its orbit fields.
  const std::vector<std::string> plain = CrLfLines(PassesText(analysis, "."));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string cut = lines[i];
    // Cuts at the last ';' six times, which removes exactly the six orbit fields.
    for (int field = 0; field < 6; ++field) cut.erase(cut.rfind(';'));
    EXPECT_EQ(plain[i], cut) << i;
  }
}

TEST(OrbitFiles, EclipsesOverTheRecordsAndPredictedPassesAsRfc4180) {
  const OrbitInputs inputs = Inputs(true);
  RecordStore store;
  // Out of time order, with an untimed record: the span is the earliest to the latest time.
  Load(store, {"2013-12-01 12:00:00.000 UTC", "", "2013-12-01 09:00:00.000 UTC"});
  // The earliest and latest record times; the untimed record is ignored.
  const UnixSeconds from = UnixTimeOf(2013, 12, 1, 9, 0, 0), to = UnixTimeOf(2013, 12, 1, 12, 0, 0);
  const std::vector<EclipseEvent> events = EclipsesOverRecords(inputs, store);
  // EclipseEvents over that span is the reference the record-based events must match one for one.
  const std::vector<EclipseEvent> expected = EclipseEvents(inputs.history, from, to);
  ASSERT_EQ(events.size(), expected.size());
  ASSERT_GE(events.size(), 4u) << "three hours of a low orbit cross the shadow";
  // A header, then one "time,event" line per event in order.
  const std::vector<std::string> lines = CrLfLines(EclipsesText(events));
  EXPECT_EQ(lines[0], "time_utc,event");
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(lines[i + 1],
              OrbitTimeText(expected[i].t) + "," + std::string(EclipseEventName(expected[i].kind)));
  }
  RecordStore untimed;
  Load(untimed, {""});
  // A store with no usable time has no span, and so no events.
  EXPECT_TRUE(EclipsesOverRecords(inputs, untimed).empty());

  // A hand-made pass whose printed form is known exactly.
  PredictedPass pass;
  pass.aos = from;
  pass.tca = from + 300.25;
  pass.los = from + 600.5;
  pass.max_elevation_deg = 45.12345;
  pass.aos_azimuth_deg = 10;
  pass.los_azimuth_deg = 200.0004;
  pass.sunlit_at_tca = 0.5;
  // Passes are numbered from 1, and the duration 600.5 is LOS minus AOS. Angles and sunlight are
  // printed to three decimals, so 200.0004 becomes "200.000". Each line ends in CRLF.
  EXPECT_EQ(PredictedPassesText({pass}),
            "pass,aos_utc,tca_utc,los_utc,duration_s,max_elevation_deg,aos_azimuth_deg,"
            "los_azimuth_deg,sunlit_at_tca\r\n"
            "1,2013-12-01T09:00:00.000Z,2013-12-01T09:05:00.250Z,2013-12-01T09:10:00.500Z,600.5,"
            "45.123,10.000,200.000,0.500\r\n");
}

// The orbit line under the panel: hemispheres, sunlight in words, the station's part only with a
// place, Doppler only with a downlink, the user's decimal point.
TEST(OrbitLine, SaysWhereAndHowInOneLine) {
  // One orbit point and the exact line it must read as.
  struct Case {
    const char* name;
    double lat, lon, sunlit;
    bool look, doppler;
    const char* point;
    const char* text;
  };
  // 503420 m reads "503.4 km"; negative latitude and longitude show as S and W with the sign
  // dropped. Sunlit 1 reads "sunlit", 0 reads "in eclipse", and 0.404 reads "penumbra 40 %".
  // ±0.0004 still picks N and W, though each rounds to 0.000.
  const Case cases[] = {
      {"NorthEastSunlit", 23.68469, 22.76066, 1, true, true, ".",
       "23.685\u00B0 N  22.761\u00B0 E   503.4 km   sunlit   elevation 29.4\u00B0  azimuth "
       "158.0\u00B0   Doppler -7633 Hz"},
      {"SouthWestInEclipseNoStation", -4.32494, -17.0796, 0, false, false, ",",
       "4,325\u00B0 S  17,080\u00B0 W   503,4 km   in eclipse"},
      {"Penumbra", 0.0004, -0.0004, 0.404, false, false, ".",
       "0.000\u00B0 N  0.000\u00B0 W   503.4 km   penumbra 40 %"},
  };
  for (const Case& c : cases) {
    OrbitPoint point;
    point.sub_point = {c.lat, c.lon, 503420};
    point.sunlit = c.sunlit;
    // As the first case's text shows, the first value is the azimuth (158.0) and the second the
    // elevation (29.4).
    if (c.look) point.look = LookAngles{158.04, 29.43, 1200, 4.2};
    // Printed as a whole number, -7633 Hz.
    if (c.doppler) point.doppler_hz = -7633.2;
    EXPECT_EQ(OrbitLineText(point, c.point), c.text) << c.name;
  }
  const OrbitInputs inputs = Inputs(true);
  // A record without a time is named in the message rather than given an orbit.
  EXPECT_EQ(OrbitLineFor(1, std::nullopt, &inputs, "."), "record 1 has no usable time: no orbit");
  // Without orbit inputs the line is the fixed no-elements text, whatever the time.
  EXPECT_EQ(OrbitLineFor(1, 0, nullptr, "."), kNoElementsText);
}

TEST(OrbitFiles, TheExportPlanRefusesEclipsesWithoutElements) {
  RecordStore store;
  Load(store, {"2013-12-01 12:00:00.000 UTC"});
  ExportRequest request;
  request.file = ExportFile::kEclipses;
  request.last_file = "/tmp/pass.kss";
  // Asking for the eclipses file with no elements is refused before any target is chosen.
  EXPECT_EQ(PlanExport(request, store, {}).refusal, ExportRefusal::kNoElements);
  const OrbitInputs inputs = Inputs(true);
  request.orbit = &inputs;
  const ExportPlan plan = PlanExport(request, store, {});
  EXPECT_TRUE(plan.ok());
  // The target is the last file's path with its extension replaced: "/tmp/pass.kss" becomes
  // "/tmp/pass_eclipses.csv".
  EXPECT_EQ(plan.target, "/tmp/pass_eclipses.csv");
}

}  // namespace
}  // namespace veskar1
