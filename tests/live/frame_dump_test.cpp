// SatNOGS DB frame dumps: the time format, telling dumps from KISS logs and our own exports, and
// a dump made from known frames reading to the same records as a KISS log of those frames, with
// malformed lines skipped and counted.
#include "loading/frame_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/writers.h"
#include "loading/log_files.h"
#include "test_support.h"

namespace veskar1 {
namespace {

using testing_support::ByteVector;
using testing_support::PrintTo;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::ValuesWith;
using testing_support::WriteFile;

// Milliseconds in one day; with it k20240305 counts the days from 1970-01-01 as whole days of
// milliseconds.
constexpr std::uint64_t kDay = 86'400'000;
// 2024-03-05 00:00:00 UTC
constexpr std::uint64_t k20240305 = 19787 * kDay;

// One parse case: ms holds the expected milliseconds since 1970 UTC, or nullopt when the text must
// be rejected.
struct TimeCase {
  const char* name;
  std::string_view text;
  std::optional<std::uint64_t> ms;
};

// Worked values: 14:03:12 is 14*3600+3*60+12 = 50592 s, so 50'592'000 ms. ".5" adds 500 ms, and
// ".123456" adds 123 ms because only milliseconds are kept. 2024-02-29 lies 5 days before March 5,
// and 2023-12-31 23:59:59.999 is 1 ms before 2024-01-01, which is 31+29+4 = 64 days before it.
// Rejected texts include calendar-impossible dates, out-of-range fields, times before 1970, and
// any extra or missing character.
const TimeCase kTimeCases[] = {
    {"Plain", "2024-03-05 14:03:12", k20240305 + 50'592'000},
    {"LetterT", "2024-03-05T14:03:12", k20240305 + 50'592'000},
    {"TrailingZ", "2024-03-05 14:03:12Z", k20240305 + 50'592'000},
    {"FractionOneDigit", "2024-03-05 14:03:12.5", k20240305 + 50'592'500},
    {"FractionMicroseconds", "2024-03-05T14:03:12.123456Z", k20240305 + 50'592'123},
    {"Epoch", "1970-01-01 00:00:00", 0},
    {"LeapDay", "2024-02-29 00:00:00", k20240305 - 5 * kDay},
    {"EndOfDay", "2023-12-31 23:59:59.999", k20240305 - 64 * kDay - 1},
    {"NoLeapDay", "2023-02-29 00:00:00", std::nullopt},
    {"Month13", "2024-13-01 00:00:00", std::nullopt},
    {"Day0", "2024-03-00 00:00:00", std::nullopt},
    {"Hour24", "2024-03-05 24:00:00", std::nullopt},
    {"Second60", "2024-03-05 23:59:60", std::nullopt},
    {"Before1970", "1969-12-31 23:59:59", std::nullopt},
    {"NoSeconds", "2024-03-05 14:03", std::nullopt},
    {"EmptyFraction", "2024-03-05 14:03:12.", std::nullopt},
    {"TrailingBlank", "2024-03-05 14:03:12 ", std::nullopt},
    {"OtherSeparator", "2024/03/05 14:03:12", std::nullopt},
    {"TwoZ", "2024-03-05 14:03:12ZZ", std::nullopt},
    {"Empty", "", std::nullopt},
};

class DumpTime : public testing::TestWithParam<TimeCase> {};

// Comparing the whole optional checks both the value of good texts and the rejection of bad ones.
TEST_P(DumpTime, ReadsAsUtc) { EXPECT_EQ(ParseDumpTime(GetParam().text), GetParam().ms); }

// Each case's name becomes its test name, so the names must stay unique and usable as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(FrameDump, DumpTime, testing::ValuesIn(kTimeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A dump time read back through UtcMillisecondsText gives the same text as a binary KISS
// timestamp, with the one-digit fraction widened to .500.
TEST(DumpTime, TextIsThatOfBinaryTimestamps) {
  EXPECT_EQ(UtcMillisecondsText(*ParseDumpTime("2024-03-05T14:03:12.5Z")),
            "2024-03-05 14:03:12.500 UTC");
}

// head is the start of a file, and dump says whether LooksLikeFrameDump must accept it.
struct DetectCase {
  const char* name;
  std::string head;
  bool dump;
};

// A row in the layout of the magnetometer export, whose time ends in " UTC;", so it must not pass
// for a dump line even without its header.
std::string MagRow() { return "2013-12-01 09:41:00.000 UTC;1.00;2.00;3.00;4.00;5.00\r\n"; }

// Kept as a function-local static vector because some heads are built at run time from
// CsvHeaderLine() and kMagHeader. A dump head is a time, '|' and at least one hex digit. Blank
// lines, CRLF and a UTF-8 byte order mark before it are passed over.
const std::vector<DetectCase>& DetectCases() {
  static const std::vector<DetectCase> cases = {
      {"Line", "2024-03-05 14:03:12|A0B1\n", true},
      {"LowerCaseHex", "2024-03-05 14:03:12|a0\n", true},
      {"BlankLinesFirst", "\n\r\n  \n2024-03-05 14:03:12|A0\n", true},
      {"ByteOrderMark",
       "\xEF\xBB\xBF"
       "2024-03-05T14:03:12.25Z|A0\r\n",
       true},
      {"OnlyLineNoEnd", "2024-03-05 14:03:12|A0", true},
      {"KissLog",
       std::string("\xC0\x09"
                   "2024-03-05 14:03:12.000 UTC\xC0",
                   30),
       false},
      {"CsvExport", CsvHeaderLine() + "4.00;0.00;1.00\r\n", false},
      {"MagExport", std::string(kMagHeader) + "\r\n" + MagRow(), false},
      {"MagRowFirst", MagRow(), false},
      {"NoHexAfterBar", "2024-03-05 14:03:12|\n", false},
      {"NotHexAfterBar", "2024-03-05 14:03:12|xyz\n", false},
      {"BadTime", "2024-03-05 14:63:12|A0\n", false},
      {"NoBar", "2024-03-05 14:03:12 A0\n", false},
      {"Empty", "", false},
      {"OnlyBlankLines", "\n\n  \n", false},
  };
  return cases;
}

class Detect : public testing::TestWithParam<DetectCase> {};

// Only the first line that is not blank may decide; the KISS, CSV and magnetometer heads must all
// be refused.
TEST_P(Detect, FirstNonEmptyLineDecides) {
  EXPECT_EQ(LooksLikeFrameDump(GetParam().head), GetParam().dump);
}

INSTANTIATE_TEST_SUITE_P(FrameDump, Detect, testing::ValuesIn(DetectCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Upper-case hex of the bytes from index from onward. For 0xA0, the high nibble 0xA gives 'A' and
// the low nibble 0 gives '0'. from=1 drops the KISS command byte, so a dump line holds only the
// AX.25 frame.
std::string Hex(const ByteVector& bytes, std::size_t from = 0) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Known frames: telemetry frames with counting packet counters, another station's frame and a
// VESKAR-1 frame of another frame type, each with the time its station heard it.
struct KnownFrame {
  ByteVector content;  // KISS content: command byte 0, then the AX.25 frame
  // Milliseconds since 1970 UTC at which the frame was heard.
  std::uint64_t ms;
};

// This gives eight frames, in the order T0, T1, DK3WN, T2, other type, T3, T4, T5. The six
// telemetry frames are 1500 ms apart from 14:03:12, with field 2 counting 0 to 5. The second
// insert's index counts the first insert already made.
std::vector<KnownFrame> KnownFrames() {
  std::vector<KnownFrame> frames;
  const std::uint64_t start = k20240305 + 50'592'000;
  for (int i = 0; i < 6; ++i) {
    frames.push_back({tools::EncodeTelemetryPayload(ValuesWith({{0, 4}, {2, i}, {41, 39.5}})),
                      start + static_cast<std::uint64_t>(i) * 1500});
  }
  frames.insert(frames.begin() + 2,
                {tools::EncodeTelemetryPayload(ValuesWith({}), "DK3WN"), start});
  frames.insert(frames.begin() + 4,
                {tools::EncodeTelemetryPayload(ValuesWith({}), "VESK0", 1, 2), start + 2000});
  return frames;
}

// The KISS log a receiver would have written of the same frames (binary timestamps).
ByteVector KissLogOf(const std::vector<KnownFrame>& frames) {
  ByteVector log;
  for (const KnownFrame& f : frames) {
    // Each frame follows a timestamp frame with its time, so every record read from the log takes
    // the time its station heard it.
    tools::AppendKissFrame(log, tools::BinaryTimestampContent(f.ms));
    tools::AppendKissFrame(log, f.content);
  }
  return log;
}

// For example, the start time gives "2024-03-05 14:03:12.000": the first 23 characters, without "
// UTC", as a dump writes it.
std::string DumpTimeText(std::uint64_t ms) {
  std::string text = UtcMillisecondsText(ms);  // "YYYY-MM-DD HH:MM:SS.mmm UTC"
  return text.substr(0, 23);                   // with the milliseconds as a fraction
}

// Counts are checked first, so the loop never indexes past either store; records are numbered from
// 1.
void ExpectSameRecords(const RecordStore& got, const RecordStore& want) {
  ASSERT_EQ(got.RecordCount(), want.RecordCount());
  for (std::int64_t n = 1; n <= want.RecordCount(); ++n) {
    EXPECT_EQ(got.Timestamp(n), want.Timestamp(n)) << "record " << n;
    EXPECT_TRUE(std::ranges::equal(got.Fields(n), want.Fields(n))) << "record " << n;
  }
}

struct BadLineCase {
  const char* name;
  std::string line;
};

// Each of these must be counted as a line that is not a frame. HugeLine has more hex than
// kMaxDumpLineChars allows. BinaryNul is given its length, 25, so that the NUL inside it and the
// bytes after it stay in the string.
const std::vector<BadLineCase>& BadLines() {
  static const std::vector<BadLineCase> cases = {
      {"Garbage", "#!%&/(\x01\x02\xff garbage"},
      {"NoBar", "2024-03-05 14:03:12 A0B1"},
      {"TruncatedTime", "2024-03-05 14:0"},
      {"TruncatedAfterBar", "2024-03-05 14:03:12|"},
      {"OddHex", "2024-03-05 14:03:12|A0B"},
      {"NotHex", "2024-03-05 14:03:12|A0G1"},
      {"BlankInsideHex", "2024-03-05 14:03:12|A0 B1"},
      {"ImpossibleDate", "2024-02-30 14:03:12|A0B1"},
      {"HugeLine", "2024-03-05 14:03:12|" + std::string(kMaxDumpLineChars, 'A')},
      {"BinaryNul", std::string("2024-03-05 14:03:12|A0\0B1", 25)},
  };
  return cases;
}

// Each test gets its own frames_, and SetUp builds want_ from a KISS log of them, which serves as
// the reference the dump must match.
class Dump : public testing::Test {
 protected:
  // The dump of the known frames with the given line end, a bad line after every good one.
  std::string DumpText(std::string_view line_end, bool with_bad_lines, bool last_line_end = true) {
    std::string text;
    const auto& bad = BadLines();
    // Bad line i follows good line i. With 8 frames and 10 bad lines, the last two bad lines are
    // appended after the loop.
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      // Line ends go between lines, so last_line_end=false leaves the final line unterminated.
      if (i > 0) text += line_end;
      text += DumpTimeText(frames_[i].ms) + "|" + Hex(frames_[i].content, 1);
      if (with_bad_lines && i < bad.size()) text += std::string(line_end) + bad[i].line;
      if (i == 1) text += std::string(line_end) + "   ";  // an empty line is no malformed line
    }
    if (with_bad_lines) {
      for (std::size_t i = frames_.size(); i < bad.size(); ++i)
        text += std::string(line_end) + bad[i].line;
    }
    if (last_line_end) text += line_end;
    return text;
  }

  void SetUp() override {
    const ByteVector log = KissLogOf(frames_);
    testing_support::ReadBytes(log, want_);
  }

  // frames_ is declared before want_, and SetUp reads it.
  std::vector<KnownFrame> frames_ = KnownFrames();
  RecordStore want_;
  TempDir dir_;
};

TEST_F(Dump, GivesTheRecordsOfTheFramesSent) {
  struct Variant {
    const char* name;
    std::string_view line_end;
    bool last_line_end;
  };
  for (const Variant& v : {Variant{"LF", "\n", true}, Variant{"CRLF", "\r\n", true},
                           Variant{"NoLastLineEnd", "\n", false}}) {
    SCOPED_TRACE(v.name);
    WriteFile(dir_ / "dump.txt", DumpText(v.line_end, true, v.last_line_end));
    RecordStore got;
    const LoadResult result = LoadLogFile(dir_ / "dump.txt", got);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_TRUE(result.frame_dump);
    // All 10 bad lines are counted and the blank-only line is not. Only the 6 telemetry frames
    // become records, out of 8 frames read.
    EXPECT_EQ(result.lines_not_frames, BadLines().size());
    EXPECT_EQ(result.stats.records, 6u);
    EXPECT_EQ(result.stats.frames, frames_.size());
    EXPECT_EQ(result.stats.Skipped(SkipReason::kOtherStation), 1u);
    EXPECT_EQ(result.stats.Skipped(SkipReason::kNotTelemetry), 1u);
    ExpectSameRecords(got, want_);
    EXPECT_EQ(got.Timestamp(1), "2024-03-05 14:03:12.000 UTC");
  }
}

// Each bad line sits between a clean dump and a repeat of frame 0. The repeat still gives a
// record, so exactly one line is counted and 6+1 = 7 records result.
TEST_F(Dump, EachBadLineIsSkippedAndCounted) {
  for (const BadLineCase& bad : BadLines()) {
    SCOPED_TRACE(bad.name);
    const std::string text = DumpText("\n", false) + bad.line + "\n" + DumpTimeText(frames_[0].ms) +
                             "|" + Hex(frames_[0].content, 1) + "\n";
    RecordStore got;
    FrameDumpReader reader(got);
    reader.Feed(Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    reader.Finish();
    EXPECT_EQ(reader.LinesNotFrames(), 1u);
    EXPECT_EQ(got.RecordCount(), 7);
  }
}

// One-byte pieces split every CRLF and hex pair, and 7-byte pieces split at shifting places. The
// records, the malformed-line count and the byte count must all match the text read whole.
TEST_F(Dump, PiecesSplitAnywhereReadAlike) {
  const std::string text = DumpText("\r\n", true);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    SCOPED_TRACE(piece);
    RecordStore got;
    FrameDumpReader reader(got);
    for (std::size_t at = 0; at < text.size(); at += piece) {
      reader.Feed(Bytes(bytes + at, std::min(piece, text.size() - at)));
    }
    reader.Finish();
    EXPECT_EQ(reader.LinesNotFrames(), BadLines().size());
    EXPECT_EQ(reader.Stats().bytes, text.size());
    ExpectSameRecords(got, want_);
  }
}

// Each export is written from a loaded dump and then loaded again. None may be detected as a dump
// or yield records.
TEST_F(Dump, OurOwnExportsAreNeverTakenForDumps) {
  WriteFile(dir_ / "dump.txt", DumpText("\n", false));
  RecordStore store;
  ASSERT_TRUE(LoadLogFile(dir_ / "dump.txt", store).ok());
  const std::vector<std::filesystem::path> logs{dir_ / "dump.txt"};
  ASSERT_TRUE(WriteCsvTable(dir_ / "dump.csv", store, logs).ok());
  ASSERT_TRUE(WriteMagFile(dir_ / "dump_mag.csv", store, logs).ok());
  ASSERT_TRUE(WriteTextReport(dir_ / "dump.tlm", store, 1, logs).ok());
  for (const char* name : {"dump.csv", "dump_mag.csv", "dump.tlm"}) {
    RecordStore again;
    const LoadResult result = LoadLogFile(dir_ / name, again);
    EXPECT_FALSE(result.frame_dump) << name;
    EXPECT_EQ(again.RecordCount(), 0) << name;
  }
}

}  // namespace
}  // namespace veskar1
