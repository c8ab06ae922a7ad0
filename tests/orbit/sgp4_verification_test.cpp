// The propagator against the published verification set of the revised Spacetrack Report #3:
// SGP4-VER.TLE (the element sets, each with a start, stop and step in minutes after column 69)
// and tcppver.out (the reference states). The reference lists minute 0 first, then start, start
// + step, ... and stop; a case whose propagation fails stops its lines at the failure, and a case
// that fails at the epoch repeats the previous case's last line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orbit/sgp4.h"

namespace veskar1 {
namespace {

constexpr double kPositionToleranceKm = 1e-3;                    // 1 m
constexpr double kVelocityToleranceKmS = 1e-6;                   // 1 mm/s
constexpr double kDeepSpaceMeanMotion = kMinutesPerDay / 225.0;  // rev/day at a 225-minute period

struct VerificationCase {
  ElementSet elements;
  double start = 0, stop = 0, step = 0;
};

struct ReferenceLine {
  double minutes;
  TemeState state;
};

// A two-line field with an implied leading decimal point and a power of ten: " 28098-4".
double ImpliedDecimal(const std::string& field) {
  std::string s = field;
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  if (s.empty()) return 0.0;
  double sign = 1.0;
  if (s[0] == '-' || s[0] == '+') {
    sign = s[0] == '-' ? -1.0 : 1.0;
    s.erase(0, 1);
  }
  const std::size_t exponent_at = s.find_last_of("+-");
  const int exponent = exponent_at == std::string::npos ? 0 : std::stoi(s.substr(exponent_at));
  const std::string mantissa = s.substr(0, exponent_at);
  return sign * std::stod("0." + mantissa) * std::pow(10.0, exponent);
}

double Field(const std::string& line, std::size_t column, std::size_t width) {
  return std::stod(line.substr(column - 1, width));
}

std::vector<VerificationCase> ReadCases(const std::string& path) {
  std::ifstream in(path);
  std::vector<VerificationCase> cases;
  std::string line1, line;
  while (std::getline(in, line)) {
    if (line.rfind("1 ", 0) == 0) {
      line1 = line;
      continue;
    }
    if (line.rfind("2 ", 0) != 0) continue;
    VerificationCase c;
    ElementSet& e = c.elements;
    e.norad_id = std::stoll(line1.substr(2, 5));
    e.epoch = EpochFromYearDay(static_cast<int>(Field(line1, 19, 2)), Field(line1, 21, 12));
    e.mean_motion_dot = Field(line1, 34, 10);
    e.mean_motion_ddot = ImpliedDecimal(line1.substr(44, 8));
    e.bstar = ImpliedDecimal(line1.substr(53, 8));
    e.inclination = Field(line, 9, 8);
    e.raan = Field(line, 18, 8);
    e.eccentricity = std::stod("0." + line.substr(26, 7));
    e.arg_of_perigee = Field(line, 35, 8);
    e.mean_anomaly = Field(line, 44, 8);
    e.mean_motion = Field(line, 53, 11);
    std::istringstream range(line.substr(69));
    range >> c.start >> c.stop >> c.step;
    cases.push_back(c);
  }
  return cases;
}

// The reference lines of each case, in the order of the cases.
std::vector<std::vector<ReferenceLine>> ReadReference(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<ReferenceLine>> blocks;
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("xx") != std::string::npos) {
      blocks.emplace_back();
      continue;
    }
    std::istringstream fields(line);
    ReferenceLine r{};
    if (blocks.empty() || !(fields >> r.minutes)) continue;
    for (double& x : r.state.r_km) fields >> x;
    for (double& x : r.state.v_km_s) fields >> x;
    if (fields) blocks.back().push_back(r);
  }
  return blocks;
}

// The times the reference driver steps through: minute 0, then start to stop by step, the last
// step cut short at stop.
std::vector<double> Grid(const VerificationCase& c) {
  std::vector<double> times = {0.0};
  double t = c.start;
  if (std::fabs(t) > 1e-8) t -= c.step;
  while (t < c.stop) {
    t = std::min(t + c.step, c.stop);
    times.push_back(t);
  }
  return times;
}

double Distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

struct Worst {
  double position_km = 0, velocity_km_s = 0;
  std::int64_t position_case = 0, velocity_case = 0;
  double position_minutes = 0, velocity_minutes = 0;
};

class Sgp4Verification : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string tle = VESKAR1_SGP4_VER_TLE;
    const std::string out = VESKAR1_SGP4_VER_OUT;
    if (tle.empty() || out.empty()) {
      GTEST_SKIP() << "The verification set was not found: install python3-sgp4 "
                      "(SGP4-VER.TLE, tcppver.out) and configure again";
    }
    cases_ = ReadCases(tle);
    reference_ = ReadReference(out);
    ASSERT_FALSE(cases_.empty());
    ASSERT_EQ(cases_.size(), reference_.size());
  }

  // Every case of the one branch (deep space or not) against the reference.
  void CheckBranch(bool deep_space) {
    Worst worst;
    int checked = 0;
    for (std::size_t i = 0; i < cases_.size(); ++i) {
      const VerificationCase& c = cases_[i];
      if ((c.elements.mean_motion < kDeepSpaceMeanMotion) != deep_space) continue;
      ++checked;
      SCOPED_TRACE("satellite " + std::to_string(c.elements.norad_id));
      const Sgp4 sgp4(c.elements);
      const std::vector<ReferenceLine>& lines = reference_[i];
      ASSERT_FALSE(lines.empty());
      // A set that fails at its epoch: the reference repeats the previous case's last state.
      if (i > 0 && lines.size() == 1 && !reference_[i - 1].empty() &&
          lines[0].state.r_km == reference_[i - 1].back().state.r_km) {
        EXPECT_NE(sgp4.InitError(), Sgp4Error::kNone);
        continue;
      }
      ASSERT_EQ(sgp4.InitError(), Sgp4Error::kNone);
      for (const ReferenceLine& r : lines) {
        const Sgp4Result got = sgp4.At(r.minutes);
        ASSERT_EQ(got.error, Sgp4Error::kNone) << "at " << r.minutes << " min";
        const double dr = Distance(got.state.r_km, r.state.r_km);
        const double dv = Distance(got.state.v_km_s, r.state.v_km_s);
        EXPECT_LE(dr, kPositionToleranceKm) << "at " << r.minutes << " min";
        EXPECT_LE(dv, kVelocityToleranceKmS) << "at " << r.minutes << " min";
        if (dr > worst.position_km) {
          worst.position_km = dr;
          worst.position_case = c.elements.norad_id;
          worst.position_minutes = r.minutes;
        }
        if (dv > worst.velocity_km_s) {
          worst.velocity_km_s = dv;
          worst.velocity_case = c.elements.norad_id;
          worst.velocity_minutes = r.minutes;
        }
      }
      // Where the reference stops early, the propagation fails at the next time.
      const std::vector<double> grid = Grid(c);
      ASSERT_LE(lines.size(), grid.size());
      if (lines.size() < grid.size()) {
        const double next = grid[lines.size()];
        const Sgp4Result after = sgp4.At(next);
        EXPECT_NE(after.error, Sgp4Error::kNone) << "at " << next << " min";
        std::printf("satellite %lld stops at %.1f min with error %d\n",
                    static_cast<long long>(c.elements.norad_id), next,
                    static_cast<int>(after.error));
      }
    }
    EXPECT_GT(checked, 0);
    std::printf("worst position: %.6f m, satellite %lld at %.1f min\n", worst.position_km * 1e3,
                static_cast<long long>(worst.position_case), worst.position_minutes);
    std::printf("worst velocity: %.6f mm/s, satellite %lld at %.1f min\n",
                worst.velocity_km_s * 1e6, static_cast<long long>(worst.velocity_case),
                worst.velocity_minutes);
  }

  std::vector<VerificationCase> cases_;
  std::vector<std::vector<ReferenceLine>> reference_;
};

TEST_F(Sgp4Verification, NearEarthCases) { CheckBranch(false); }

TEST_F(Sgp4Verification, DeepSpaceCases) { CheckBranch(true); }

}  // namespace
}  // namespace veskar1
