// The records table's texts and copied rows, and stepping through records from the keyboard.
#include "views/record_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decoder/display_text.h"
#include "export/writers.h"
#include "test_support.h"
#include "views/record_navigation.h"

namespace veskar1 {
namespace {

using testing_support::AppendValues;
using testing_support::CrLfLines;
using testing_support::ValuesWith;

// Three records with values of every kind of display text: a coded mode, a hexadecimal hash, a
// two-decimal voltage and a plain counter.
class RecordTableTest : public testing::Test {
 protected:
  void SetUp() override {
    store_.SetTimestamp("\t2013-12-01 09:41:00.000 UTC");
    AppendValues(store_, ValuesWith({{0, 4}, {2, 11}, {4, 171}, {16, 4123.5}}));
    store_.SetTimestamp("2013-12-01 09:41:15.123 UTC");
    AppendValues(store_, ValuesWith({{0, 5}, {2, 12}, {4, 0}, {16, 3900}}));
    store_.SetTimestamp("");
    AppendValues(store_, ValuesWith({{0, 7}, {2, 13}, {3, 3'688'571}}));
  }
  RecordStore store_;
};

TEST_F(RecordTableTest, CellsShowWhatThePanelShows) {
  struct Cell {
    std::int64_t n;
    int column;
    const char* text;
  };
  const Cell cells[] = {
      {1, kRecordColumn, "1"},
      {3, kRecordColumn, "3"},
      {1, kTimestampColumn, "2013-12-01 09:41:00.000 UTC"},  // the command byte's tab is gone
      {2, kTimestampColumn, "2013-12-01 09:41:15.123 UTC"},
      {3, kTimestampColumn, ""},
      {1, kFirstValueColumn + 0, "nominal"},
      {2, kFirstValueColumn + 0, "detumbling"},
      {3, kFirstValueColumn + 0, "7"},
      {1, kFirstValueColumn + 4, "&hAB"},
      {1, kFirstValueColumn + 2, "11"},
  };
  for (const Cell& cell : cells) {
    EXPECT_EQ(TableCellText(store_, cell.n, cell.column, "."), cell.text)
        << cell.n << ", " << cell.column;
  }
  // Every value column, under both separators, is the panel's DisplayText.
  for (const char* point : {".", ","}) {
    for (std::int64_t n = 1; n <= store_.RecordCount(); ++n) {
      const Values values = store_.AllValues(n);
      for (int i = 0; i < kValueCount; ++i) {
        ASSERT_EQ(TableCellText(store_, n, kFirstValueColumn + i, point),
                  DisplayText(i, values[i], point))
            << n << ", value " << i;
      }
    }
  }
}

TEST(RecordTable, TimestampLosesTheBlanksAroundIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"\t2013-12-01 09:41:00.000 UTC", "2013-12-01 09:41:00.000 UTC"},
      {" \r\n2013 UTC \t", "2013 UTC"},
      {"\xC2\xA0 12:00 UTC\xC2\x85", "12:00 UTC"},  // Latin-1 no-break space and NEL
      {"a\tb UTC", "a\tb UTC"},                     // blanks inside stay
      {"\xC3\xA9 UTC", "\xC3\xA9 UTC"},             // other Latin-1 letters stay
      {" \t ", ""},
      {"", ""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(ShownTimestamp(text), shown) << text;
}

// The texts a column is sized by include the widest the column can ever show: the ends of every
// field's range, the coded names, the record numbers of ten million records and more.
TEST(RecordTable, WidestTextsHoldEveryCell) {
  struct Widest {
    int column;
    std::int64_t records;
    const char* text;  // among the widest texts
  };
  const Widest widest[] = {
      {kRecordColumn, 0, "99999999"},
      {kRecordColumn, 10'000'000, "99999999"},
      {kRecordColumn, 123'456'789, "999999999"},
      {kTimestampColumn, 0, "0000-00-00 00:00:00.000 UTC"},
      {kFirstValueColumn + 9, 0, "4294967295"},         // OBC epoch
      {kFirstValueColumn + 3, 0, "4294967295"},         // uptime, in seconds
      {kFirstValueColumn + 37, 0, "-2147483648"},       // a signed reading
      {kFirstValueColumn + 28, 0, "-18958.68"},         // a negative scale
      {kFirstValueColumn + 32, 0, "err invalid time"},  // a coded name
      {kFirstValueColumn + 4, 0, "&hFF"},
  };
  for (const Widest& w : widest) {
    const std::vector<std::string> texts = WidestCellTexts(w.column, w.records, ".");
    EXPECT_NE(std::find(texts.begin(), texts.end(), w.text), texts.end())
        << w.column << ", " << w.text;
  }
  // Records at the ends of every field, and between: no cell is longer than its column's widest.
  RecordStore store;
  for (double v : {-1e12, -1000.5, -1.0, 0.0, 7.0, 99.99, 12345.0, 1e12}) {
    Values values{};
    values.fill(v);
    AppendValues(store, values);
  }
  for (const char* point : {".", ","}) {
    for (int column = kFirstValueColumn; column < kTableColumnCount; ++column) {
      std::size_t longest = 0;
      for (const std::string& text : WidestCellTexts(column, 0, point)) {
        longest = std::max(longest, text.size());
      }
      for (std::int64_t n = 1; n <= store.RecordCount(); ++n) {
        EXPECT_LE(TableCellText(store, n, column, point).size(), longest)
            << TableCellText(store, n, column, point) << " in column " << column;
      }
    }
  }
}

TEST(RecordTable, HeadersNameEachColumn) {
  EXPECT_EQ(TableHeaderOf(kRecordColumn).caption, "Record");
  EXPECT_EQ(TableHeaderOf(kTimestampColumn).caption, "Timestamp");
  for (int i = 0; i < kValueCount; ++i) {
    EXPECT_EQ(TableHeaderOf(kFirstValueColumn + i).caption, kCatalogue[i].caption) << i;
    EXPECT_EQ(TableHeaderOf(kFirstValueColumn + i).unit, kCatalogue[i].unit) << i;
  }
  EXPECT_EQ(TableHeaderOf(kFirstValueColumn + 16).unit, "mV");
  EXPECT_EQ(TableHeaderOf(kTableColumnCount - 1).caption, "OBC flash state   ");
}

TEST_F(RecordTableTest, CopiedRowsAreTheCsvExportsLines) {
  for (const char* point : {".", ","}) {
    SCOPED_TRACE(point);
    const std::vector<std::string> table = CrLfLines(CsvTableText(store_, point));
    struct Copy {
      std::vector<std::int64_t> rows;
      std::vector<std::size_t> lines;  // of the export, 0 the header
    };
    const Copy copies[] = {
        {{1, 2, 3}, {0, 1, 2, 3}},
        {{3, 1}, {0, 1, 3}},      // in record order
        {{2, 2, 2}, {0, 2}},      // each record once
        {{0, 2, 4, -1}, {0, 2}},  // rows outside the store are left out
        {{}, {0}},
    };
    for (const Copy& copy : copies) {
      std::vector<std::string> expected;
      for (std::size_t line : copy.lines) expected.push_back(table[line]);
      EXPECT_EQ(CrLfLines(CsvRowsText(store_, copy.rows, point)), expected);
    }
  }
  const std::vector<std::int64_t> all = {1, 2, 3};
  EXPECT_EQ(CsvRowsText(store_, all, "."), CsvTableText(store_, "."));
}

// Copied rows hold what the table shows, tab-separated under a header line, each record once in
// record order; a tab inside a received timestamp cannot add a column.
TEST_F(RecordTableTest, ShownRowsAreTheTablesTexts) {
  store_.SetTimestamp("\tpass\t7 UTC\r\n");
  AppendValues(store_, ValuesWith({{0, 1}}));
  const std::vector<std::int64_t> rows = {4, 3, 1, 1, 9, 0};
  const std::vector<std::string> lines = CrLfLines(ShownRowsText(store_, rows, ","));
  ASSERT_EQ(lines.size(), 4u);
  auto starts = [](const std::string& line, std::string_view begin) {
    return line.substr(0, begin.size()) == begin;
  };
  EXPECT_TRUE(starts(lines[0], "Record\tTimestamp\toperational mode\tboot counter\tpacket"))
      << lines[0];
  EXPECT_NE(lines[0].find("\tbattery voltage [mV]\tsystem current [mA]\t"), std::string::npos);
  EXPECT_TRUE(starts(lines[1], "1\t2013-12-01 09:41:00.000 UTC\tnominal\t0\t11\t")) << lines[1];
  EXPECT_NE(lines[1].find("\t&hAB\t"), std::string::npos) << lines[1];
  EXPECT_TRUE(starts(lines[2], "3\t\t7\t0\t13\t")) << lines[2];
  EXPECT_TRUE(starts(lines[3], "4\tpass 7 UTC\tidle\t")) << lines[3];
  const std::int64_t order[] = {1, 3, 4};
  for (std::size_t line = 0; line < lines.size(); ++line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t tab; (tab = lines[line].find('\t', start)) != std::string::npos;
         start = tab + 1) {
      cells.push_back(lines[line].substr(start, tab - start));
    }
    cells.push_back(lines[line].substr(start));
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(kTableColumnCount)) << lines[line];
    if (line == 0) continue;
    for (int column = 2; column < kTableColumnCount; ++column) {
      EXPECT_EQ(cells[column], TableCellText(store_, order[line - 1], column, ","))
          << "line " << line << " column " << column;
    }
  }
}

struct StepCase {
  const char* name;
  std::int64_t current, count;
  StepKey key;
  std::int64_t page, expected;
};
using testing_support::PrintTo;

const StepCase kStepCases[] = {
    {"right", 5, 100, StepKey::kRight, 10, 6},
    {"left", 5, 100, StepKey::kLeft, 10, 4},
    {"page down", 5, 100, StepKey::kPageDown, 10, 15},
    {"page up", 15, 100, StepKey::kPageUp, 10, 5},
    {"home", 57, 100, StepKey::kHome, 10, 1},
    {"end", 57, 100, StepKey::kEnd, 10, 100},
    {"right at the last", 100, 100, StepKey::kRight, 10, 100},
    {"left at the first", 1, 100, StepKey::kLeft, 10, 1},
    {"page down past the last", 95, 100, StepKey::kPageDown, 10, 100},
    {"page up past the first", 5, 100, StepKey::kPageUp, 10, 1},
    {"huge page", 5, 100, StepKey::kPageDown, INT64_MAX, 100},
    {"huge page up", 5, 100, StepKey::kPageUp, INT64_MAX, 1},
    {"page of 0 moves one", 5, 100, StepKey::kPageDown, 0, 6},
    {"one record", 1, 1, StepKey::kRight, 10, 1},
    {"no records", 0, 0, StepKey::kEnd, 10, 0},
    {"no records, home", 3, 0, StepKey::kHome, 10, 0},
    {"current 0 brought inside", 0, 100, StepKey::kRight, 10, 2},
    {"current past the store (it shrank)", 500, 100, StepKey::kLeft, 10, 99},
};

class Stepping : public testing::TestWithParam<StepCase> {};

TEST_P(Stepping, MovesWithinTheRecords) {
  const StepCase& c = GetParam();
  EXPECT_EQ(SteppedRecord(c.current, c.count, c.key, c.page), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, Stepping, testing::ValuesIn(kStepCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

}  // namespace
}  // namespace veskar1
