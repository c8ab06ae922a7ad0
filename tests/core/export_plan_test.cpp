// The plan of the named exports: each guard refuses in its turn, the target is named after the
// last log read, and a plan that refuses nothing writes the file its writer writes.
#include "export/export_plan.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "decoder/display_text.h"
#include "export/analysis_table.h"
#include "export/analysis_writers.h"
#include "test_support.h"

namespace veskar1 {
namespace {

using testing_support::AppendValues;
using testing_support::PrintTo;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::ValuesWith;

// One row of the plan table: the request's fields, the refusal expected and the target expected.
// An empty last_file, output_dir or target becomes the empty path through In. The record field
// matters only for reports; with three records stored, 3 is the last one, and 0 and 4 both give
// kNoRecord.
struct PlanCase {
  const char* name;
  ExportFile file;
  const char* last_file;  // in the test's folder; "" for none
  const char* output_dir;
  std::int64_t record;
  bool has_limits;
  ExportRefusal refusal;
  const char* target;  // in the test's folder
};

// The store holds 3 records; "pass.kss" and "pass.csv" are the logs read.
const PlanCase kPlanCases[] = {
    {"csv beside the log", ExportFile::kCsv, "day.kss", "", 0, false, ExportRefusal::kNone,
     "day.csv"},
    {"no log read", ExportFile::kCsv, "", "", 0, false, ExportRefusal::kNoInputFile, ""},
    {"no log read comes first", ExportFile::kReport, "", "", 9, false, ExportRefusal::kNoInputFile,
     ""},
    {"report of the last record", ExportFile::kReport, "day.kss", "", 3, false,
     ExportRefusal::kNone, "day.tlm"},
    {"report of record 0", ExportFile::kReport, "day.kss", "", 0, false, ExportRefusal::kNoRecord,
     ""},
    {"report past the last record", ExportFile::kReport, "day.kss", "", 4, false,
     ExportRefusal::kNoRecord, ""},
    {"alarms without limits", ExportFile::kAlarms, "day.kss", "", 0, false,
     ExportRefusal::kNoLimits, ""},
    {"alarms with limits", ExportFile::kAlarms, "day.kss", "", 0, true, ExportRefusal::kNone,
     "day_alarms.csv"},
    {"passes without limits", ExportFile::kPasses, "day.kss", "", 0, false, ExportRefusal::kNone,
     "day_passes.csv"},
    {"magnetometer file into a folder", ExportFile::kMag, "day.kss", "out", 0, false,
     ExportRefusal::kNone, "out/day_mag.csv"},
    {"analysis table beside the log", ExportFile::kTable, "day.kss", "", 0, false,
     ExportRefusal::kNone, "day_table.csv"},
    {"target one of the logs read", ExportFile::kCsv, "pass.kss", "", 0, false,
     ExportRefusal::kTargetIsLog, "pass.csv"},
};

class Plan : public ::testing::TestWithParam<PlanCase> {
 protected:
  void SetUp() override {
    // Three records are appended, with value 0 set to 4 and value 16 set to 0, 100 and 200. This
    // makes the store hold the 3 records that the table's comment counts on.
    for (int n = 0; n < 3; ++n) AppendValues(store_, ValuesWith({{0, 4}, {16, 100.0 * n}}));
    // Both logs are real files. "pass.csv" is the name a CSV export of "pass.kss" would get, so
    // that row is refused with kTargetIsLog.
    testing_support::WriteFile(dir_ / "pass.kss", std::string_view("log"));
    testing_support::WriteFile(dir_ / "pass.csv", std::string_view("also a log"));
    // The magnetometer row writes into "out", so this folder must exist before the write.
    std::filesystem::create_directory(dir_ / "out");
  }
  // The table's "" maps to an empty path, meaning none; a refused plan's target is compared
  // against that same empty path.
  std::filesystem::path In(const char* name) const {
    return *name == '\0' ? std::filesystem::path() : dir_ / name;
  }
  TempDir dir_;
  RecordStore store_;
};

TEST_P(Plan, GuardsRefuseInTurnAndTheTargetIsNamedAfterTheLog) {
  const PlanCase& c = GetParam();
  ExportRequest request;
  request.file = c.file;
  // An empty output_dir puts the target beside the log ("day.csv"); a folder name puts it there
  // instead ("out/day_mag.csv").
  request.last_file = In(c.last_file);
  request.output_dir = In(c.output_dir);
  request.record = c.record;
  request.has_limits = c.has_limits;
  // The target-is-log guard checks the target against this list of logs read.
  const std::vector<std::filesystem::path> logs = {dir_ / "pass.kss", dir_ / "pass.csv"};
  const ExportPlan plan = PlanExport(request, store_, logs);
  EXPECT_EQ(plan.refusal, c.refusal);
  EXPECT_EQ(plan.target, In(c.target));
  // log_error is set only for kTargetIsLog, and then it must equal LogTargetError for the same
  // path and list; for every other outcome it stays empty.
  EXPECT_EQ(plan.log_error,
            c.refusal == ExportRefusal::kTargetIsLog ? LogTargetError(In(c.target), logs) : "");
  // A refused plan writes nothing, so only plans that pass every guard go on to check the file.
  if (!plan.ok()) return;
  // Written as its own writer writes it.
  RecordAnalysis analysis(store_, LimitSet{});
  analysis.Update();
  ASSERT_TRUE(WritePlanned(request, plan, store_, &analysis, logs).ok());
  // The writer and the expected text use the same decimal point, taken from the locale, so the
  // test holds under any locale.
  const std::string point = LocaleDecimalPoint();
  // The expected text is chosen by file kind. The only report row that passes every guard asks for
  // record 3, and every kind not named in the chain falls through to the passes text.
  const std::string expected = c.file == ExportFile::kCsv      ? CsvTableText(store_, point)
                               : c.file == ExportFile::kReport ? ReportText(store_, 3, point)
                               : c.file == ExportFile::kMag    ? MagFileText(store_, point)
                               : c.file == ExportFile::kAlarms ? AlarmsText(analysis, point)
                               : c.file == ExportFile::kTable  ? TableText(store_, TableOptions{})
                                                               : PassesText(analysis, point);
  // The whole file is compared with the writer's text, not just its start.
  EXPECT_EQ(ReadFile(plan.target), expected);
}

// The batch tool writes the files that need no analysis without one; the two that do refuse in
// words rather than read through a null analysis.
TEST(PlanWithoutAnalysis, AlarmsAndPassesRefuse) {
  TempDir dir;
  RecordStore store;
  // Alarms and passes are the kinds that need an analysis, so both are tried against an empty
  // store.
  for (const ExportFile file : {ExportFile::kAlarms, ExportFile::kPasses}) {
    ExportRequest request;
    request.file = file;
    request.last_file = dir / "day.kss";
    // With limits set, the alarms row gets past the kNoLimits guard, so the refusal must come from
    // the write itself.
    request.has_limits = true;
    // No logs are given, so the target cannot clash with one and the plan passes.
    const ExportPlan plan = PlanExport(request, store, {});
    ASSERT_TRUE(plan.ok());
    EXPECT_FALSE(WritePlanned(request, plan, store, nullptr, {}).ok());
    // A write that fails leaves no file behind at the planned target.
    EXPECT_FALSE(std::filesystem::exists(plan.target));
  }
}

// gtest accepts only letters, digits and '_' in parameter names, so "csv beside the log" is run as
// "csv_beside_the_log".
INSTANTIATE_TEST_SUITE_P(Exports, Plan, ::testing::ValuesIn(kPlanCases), [](const auto& info) {
  std::string name = info.param.name;
  // The char is cast to unsigned char because std::isalnum is undefined for negative values other
  // than EOF.
  for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

}  // namespace
}  // namespace veskar1
