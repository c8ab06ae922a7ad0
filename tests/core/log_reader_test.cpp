// The log reader: source addresses and SSIDs, which frames become records and why the others are
// skipped, timestamp texts, and loading files (errors, several files, progress and stopping).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/ax25_address.h"
#include "decoder/payload_decoder.h"
#include "decoder/timestamp_frame.h"
#include "loading/log_files.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

namespace veskar1 {
namespace {

using testing_support::ByteVector;
using testing_support::Cat;
using testing_support::PrintTo;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::ValuesWith;
using tools::EncodeTelemetryPayload;
using tools::KissFrame;

// ---------------------------------------------------------------------------------------------
// Addresses

TEST(ShiftRight1, DropsBitZeroAndClearsBitSeven) {
  // Each pair is an input byte and its expected output. For example, 0xAC (172) becomes 86, which
  // is 'V'. Both 0x61 and 0x60 become 0x30 ('0'), because bit zero is dropped.
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {
      {0x00, 0x00}, {0x01, 0x00}, {0x02, 0x01}, {0x80, 0x40},
      {0xFF, 0x7F}, {0xAC, 'V'},  {0x61, 0x30}, {0x60, '0'},
  };
  // int{in} makes gtest print the failing byte as a number instead of as a character.
  for (const auto& [in, out] : cases) EXPECT_EQ(ShiftRight1(in), out) << int{in};
  // Every one of the 256 byte values must equal b >> 1, which for an unsigned byte also leaves bit
  // seven clear.
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(ShiftRight1(static_cast<std::uint8_t>(b)), b >> 1) << b;
  }
}

// One address row: the call and SSID given to the frame builder, and the address text that
// SourceAddress must return.
struct AddressCase {
  const char* name;
  std::string call;
  int ssid;
  std::string address;
};

// The rows cover these rules: SSID 0 gets no suffix, blanks are trimmed at both ends but kept
// inside, six characters fit, and an all-blank call still gets its suffix ("-3").
const AddressCase kAddressCases[] = {
    {"SsidAppended", "VESK0", 1, "VESK0-1"},   {"SsidZeroNotShown", "VESK0", 0, "VESK0"},
    {"TwoDigitSsid", "DK3WN", 15, "DK3WN-15"}, {"TrailingBlanksTrimmed", "AB", 10, "AB-10"},
    {"LeadingBlanksTrimmed", "  AB", 0, "AB"}, {"InnerBlanksKept", "A  B", 2, "A  B-2"},
    {"SixCharacters", "PE0SAT", 0, "PE0SAT"},  {"AllBlank", "", 3, "-3"},
};

class SourceAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(SourceAddressTest, DecodesCallAndSsid) {
  const AddressCase& c = GetParam();
  // The frame is addressed to "CQ" and has no information field, so only the source address can
  // change the result.
  EXPECT_EQ(SourceAddress(tools::UiFrameContent("CQ", c.call, c.ssid, {})), c.address);
}

INSTANTIATE_TEST_SUITE_P(Ax25, SourceAddressTest, testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The SSID is read from bits 1 to 4 of byte 14. For 0xE1, (0xE1 >> 1) & 0x0F = 0. For 0xFF it is
// 15, and for 0x0A it is 5.
TEST(SourceAddressTest, OnlyBitsOneToFourOfTheSsidByteCount) {
  ByteVector frame = tools::UiFrameContent("CQ", "VESK0", 0, {});
  frame[14] = 0xE1;  // reserved bits and the last-address bit set, SSID 0
  EXPECT_EQ(SourceAddress(frame), "VESK0");
  frame[14] = 0xFF;
  EXPECT_EQ(SourceAddress(frame), "VESK0-15");
  frame[14] = 0x0A;
  EXPECT_EQ(SourceAddress(frame), "VESK0-5");
}

// ---------------------------------------------------------------------------------------------
// The filter

ByteVector Truncated(ByteVector content, std::size_t size) {
  // Bytes are cut from the end, which gives frames shorter than a whole telemetry frame.
  content.resize(size);
  return content;
}

// The reason is checked only when no record is expected; it defaults to kOtherStation, which the
// station rows rely on.
struct FilterCase {
  const char* name;
  ByteVector content;
  bool record;
  SkipReason reason = SkipReason::kOtherStation;  // when no record
};

// Only values 0, 2, 16 and 54 are set, and these four are the ones compared after decoding.
const Values kSome = ValuesWith({{0, 4}, {2, 1234}, {16, 7400}, {54, 9}});

// The whole numbers of kSome come back exactly (scaled zeros come back as the nearest reading).
void ExpectSomeValues(const Values& v) {
  for (int i : {0, 2, 16, 54}) EXPECT_EQ(v[i], kSome[i]) << "value " << i;
}

// A call is accepted only if it contains "VESK0" in upper case, so "XVESK0" is accepted while
// "vesk0", "VESK1" and "VESK" are other stations. Frame types 0 and 2 are not telemetry. Every
// cut, from 126 bytes down to 14, is kShort: 18 bytes keep the frame type but no value, and 17
// lose the frame type.
const FilterCase kFilterCases[] = {
    {"SatelliteWithSsid", EncodeTelemetryPayload(kSome, "VESK0", 1), true},
    {"SatelliteWithoutSsid", EncodeTelemetryPayload(kSome, "VESK0", 0), true},
    {"CallContainingVesk0", EncodeTelemetryPayload(kSome, "XVESK0", 7), true},
    {"LowerCaseCall", EncodeTelemetryPayload(kSome, "vesk0", 1), false},
    {"OtherSatellite", EncodeTelemetryPayload(kSome, "VESK1", 1), false},
    {"CallWithoutDigit", EncodeTelemetryPayload(kSome, "VESK", 0), false},
    {"OtherStation", EncodeTelemetryPayload(kSome, "DK3WN", 0), false},
    {"FrameTypeTwo", EncodeTelemetryPayload(kSome, "VESK0", 1, 2), false,
     SkipReason::kNotTelemetry},
    {"FrameTypeZero", EncodeTelemetryPayload(kSome, "VESK0", 1, 0), false,
     SkipReason::kNotTelemetry},
    {"OneByteShort", Truncated(EncodeTelemetryPayload(kSome), 126), false, SkipReason::kShort},
    {"HeaderOnly", Truncated(EncodeTelemetryPayload(kSome), 18), false, SkipReason::kShort},
    {"NoFrameType", Truncated(EncodeTelemetryPayload(kSome), 17), false, SkipReason::kShort},
    {"AddressCutOff", Truncated(EncodeTelemetryPayload(kSome), 14), false, SkipReason::kShort},
    {"SingleByte", {0x00}, false, SkipReason::kShort},
};

class Filter : public testing::TestWithParam<FilterCase> {};

TEST_P(Filter, AcceptsOnlyWholeSatelliteTelemetryFrames) {
  const FilterCase& c = GetParam();
  RecordStore store;
  // Each case is one whole KISS frame. It counts as one frame whether or not it becomes a record,
  // and a skipped frame counts once, under its own reason.
  const LoadStats stats = ReadBytes(KissFrame(c.content), store);
  EXPECT_EQ(stats.frames, 1u);
  EXPECT_EQ(store.RecordCount(), c.record ? 1 : 0);
  EXPECT_EQ(stats.records, c.record ? 1u : 0u);
  EXPECT_EQ(stats.SkippedTotal(), c.record ? 0u : 1u);
  if (c.record) {
    ExpectSomeValues(store.AllValues(1));
  } else {
    EXPECT_EQ(stats.Skipped(c.reason), 1u) << SkipReasonText(c.reason);
  }
}

INSTANTIATE_TEST_SUITE_P(Reader, Filter, testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A short frame is never decoded from what an earlier, longer frame left behind.
TEST(Filter, ShortFrameAfterFullFrameGivesNoRecord) {
  RecordStore store;
  // The second frame sets value 2 to 7 and is cut to 100 bytes. If its missing tail were filled
  // from the first frame, it would wrongly become a second record.
  const LoadStats stats =
      ReadBytes(Cat({KissFrame(EncodeTelemetryPayload(kSome)),
                     KissFrame(Truncated(EncodeTelemetryPayload(ValuesWith({{2, 7}})), 100))}),
                store);
  EXPECT_EQ(store.RecordCount(), 1);
  EXPECT_EQ(stats.Skipped(SkipReason::kShort), 1u);
}

TEST(Filter, BytesAfterTheInformationFieldAreIgnored) {
  ByteVector content = EncodeTelemetryPayload(kSome);
  // Three hundred trailing bytes after a whole telemetry content still give exactly one record,
  // with its values unchanged.
  content.insert(content.end(), 300, 0xAA);
  RecordStore store;
  ReadBytes(KissFrame(content), store);
  ASSERT_EQ(store.RecordCount(), 1);
  ExpectSomeValues(store.AllValues(1));
}

TEST(Filter, CountsEveryKindOfSkipInAMixedLog) {
  // Seven frames are counted. The two bytes before the first FEND are leading bytes, not a frame.
  // The timestamp frame counts as a frame but not as a skip. The last frame, cut to 90 bytes with
  // no closing FEND, counts as kTruncated. The byte total covers the whole log.
  const ByteVector log = Cat({
      {0x55, 0x66},                                       // before the first FEND
      KissFrame(EncodeTelemetryPayload(kSome)),           // record
      KissFrame(EncodeTelemetryPayload(kSome, "DK3WN")),  // other station
      KissFrame(tools::TimestampTextContent("2013-12-01 09:41:00.000 UTC")),
      KissFrame(EncodeTelemetryPayload(kSome, "VESK0", 1, 3)),  // not telemetry
      KissFrame(Truncated(EncodeTelemetryPayload(kSome), 60)),  // too short
      KissFrame(EncodeTelemetryPayload(kSome)),                 // record
      Truncated(KissFrame(EncodeTelemetryPayload(kSome)), 90),  // cut off by the end of file
  });
  RecordStore store;
  const LoadStats stats = ReadBytes(log, store);
  EXPECT_EQ(store.RecordCount(), 2);
  EXPECT_EQ(stats.records, 2u);
  EXPECT_EQ(stats.timestamp_frames, 1u);
  EXPECT_EQ(stats.frames, 7u);
  EXPECT_EQ(stats.Skipped(SkipReason::kOtherStation), 1u);
  EXPECT_EQ(stats.Skipped(SkipReason::kNotTelemetry), 1u);
  EXPECT_EQ(stats.Skipped(SkipReason::kShort), 1u);
  EXPECT_EQ(stats.Skipped(SkipReason::kTruncated), 1u);
  EXPECT_EQ(stats.leading_bytes, 2u);
  EXPECT_EQ(stats.bytes, log.size());
}

// ---------------------------------------------------------------------------------------------
// Timestamps

struct TimestampCase {
  const char* name;
  ByteVector content;
  std::string text;
};

// The kept text starts 25 bytes before the first "UTC", counting the command byte shown as "\t".
// So in "RX 2013-..." the "RX" is cut, and texts with fewer bytes before it are kept whole.
// Latin-1 text becomes UTF-8. With no upper-case "UTC" the result is empty. Binary stamps are
// printed as milliseconds since 1970.
const TimestampCase kTimestampCases[] = {
    // The command byte is the text's first character: "UTC" at position 26 keeps everything.
    {"TwentyFiveBeforeUtc", tools::TimestampTextContent("2013-12-01 09:41:00.000 UTC"),
     "\t2013-12-01 09:41:00.000 UTC"},
    {"LongerPrefixCut", tools::TimestampTextContent("RX 2013-12-01 09:41:00.000 UTC, 73"),
     " 2013-12-01 09:41:00.000 UTC, 73"},
    {"FirstUtcCounts", tools::TimestampTextContent("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx UTC UTC"),
     "xxxxxxxxxxxxxxxxxxxxxxxx UTC UTC"},
    {"FewerBeforeUtcKeptWhole", tools::TimestampTextContent("09:41:00 UTC"), "\t09:41:00 UTC"},
    {"UtcRightAfterCommandByte", tools::TimestampTextContent("UTC"), "\tUTC"},
    {"NoUtcIsEmpty", tools::TimestampTextContent("2013-12-01 09:41:00.000 GMT"), ""},
    {"LowerCaseUtcIsNotUtc", tools::TimestampTextContent("2013-12-01 09:41:00 utc"), ""},
    {"CommandByteOnly", {0x09}, ""},
    {"EightTextBytesWithUtc", tools::TimestampTextContent("1234 UTC"), "\t1234 UTC"},
    {"Latin1BecomesUtf8", tools::TimestampTextContent("\xE4\xF6\xFC \xB0 UTC"),
     "\t\xC3\xA4\xC3\xB6\xC3\xBC \xC2\xB0 UTC"},
    {"BinaryMilliseconds", tools::BinaryTimestampContent(1385890860123),
     "2013-12-01 09:41:00.123 UTC"},
    {"BinaryEpoch", tools::BinaryTimestampContent(0), "1970-01-01 00:00:00.000 UTC"},
    {"BinaryLeapDay", tools::BinaryTimestampContent(1456790399999), "2016-02-29 23:59:59.999 UTC"},
    // 00 00 01 55 54 43 00 08: the bytes spell "UTC", yet the frame is binary.
    {"BinaryBytesSpellingUtc", tools::BinaryTimestampContent(1465997525000),
     "2016-06-15 13:32:05.000 UTC"},
    {"EightTextBytesWithoutUtcIsEmpty", tools::TimestampTextContent("12:00GMT"), ""},
};

class TimestampTextTest : public testing::TestWithParam<TimestampCase> {};

TEST_P(TimestampTextTest, ReadsTheFrame) {
  EXPECT_EQ(TimestampText(GetParam().content), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Reader, TimestampTextTest, testing::ValuesIn(kTimestampCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The calendar arithmetic of binary timestamps against the C library's, over a century of days
// and every hour of a day.
TEST(TimestampTextTest, BinaryAgreesWithTheCLibrary) {
  // Each step adds 7 days plus 5 hours and 12 ms, so over 36525 days (about 5000 steps) the time
  // of day and the milliseconds keep shifting. ASSERT stops at the first disagreement, so one
  // fault does not flood the output.
  constexpr std::uint64_t kDayMs = 86'400'000;
  for (std::uint64_t ms = 0; ms < 36525 * kDayMs; ms += 7 * kDayMs + 3'600'001 * 5 + 7) {
    ASSERT_EQ(TimestampText(tools::BinaryTimestampContent(ms)), tools::UtcText(ms)) << ms;
  }
}

TEST(Timestamps, RecordsCarryTheTextInForce) {
  const Values v = ValuesWith({{0, 4}});
  // The DK3WN frame is skipped and leaves the text unchanged. The binary stamp gives record 5 its
  // own text. The "no time here" frame has no UTC, so it clears the text for record 6 instead of
  // keeping the old one.
  const ByteVector log = Cat({
      KissFrame(EncodeTelemetryPayload(v)),
      KissFrame(tools::TimestampTextContent("2013-12-01 09:41:00.000 UTC")),
      KissFrame(EncodeTelemetryPayload(v)),
      KissFrame(EncodeTelemetryPayload(v, "DK3WN")),
      KissFrame(EncodeTelemetryPayload(v)),
      KissFrame(EncodeTelemetryPayload(v)),
      KissFrame(tools::BinaryTimestampContent(1385890875000)),
      KissFrame(EncodeTelemetryPayload(v)),
      KissFrame(tools::TimestampTextContent("no time here")),
      KissFrame(EncodeTelemetryPayload(v)),
  });
  RecordStore store;
  ReadBytes(log, store);
  ASSERT_EQ(store.RecordCount(), 6);
  const std::string first = "\t2013-12-01 09:41:00.000 UTC";
  // Record 1 comes before any timestamp frame, so its text is empty.
  const std::vector<std::string> expected = {"", first, first, first, "2013-12-01 09:41:15.000 UTC",
                                             ""};
  for (std::int64_t n = 1; n <= 6; ++n) EXPECT_EQ(store.Timestamp(n), expected[n - 1]) << n;
}

// A 100 KB timestamp text reads the same wherever its frame sits: inside one read block, with an
// escaped byte, or across a block boundary; and it keeps at most kMaxTimestampChars characters.
TEST(Timestamps, LongTextIsCutToTheSameLengthWherever) {
  // The 100,000 'x' characters make the text far longer than kMaxTimestampChars, so the cap
  // decides where the text ends.
  const std::string body =
      std::string(50, ' ') + "2013-12-01 09:41:00.000 UTC" + std::string(100'000, 'x');
  ByteVector escaped = tools::TimestampTextContent(body);
  // KissFrame escapes this FEND on the wire, and unescaping must not change the kept part.
  escaped[60'000] = kFend;  // escaped on the wire; far beyond the part that is kept
  const ByteVector telemetry = KissFrame(EncodeTelemetryPayload(ValuesWith({{0, 4}})));
  struct Placement {
    const char* name;
    ByteVector log;
  };
  const Placement placements[] = {
      {"InsideABlock", Cat({KissFrame(tools::TimestampTextContent(body)), telemetry})},
      {"WithAnEscapedByte", Cat({KissFrame(escaped), telemetry})},
      {"AcrossABlockBoundary", Cat({ByteVector(kBlockSize - 1000, 0x00),
                                    KissFrame(tools::TimestampTextContent(body)), telemetry})},
  };
  // "UTC" follows 50 blanks and 24 characters; the text starts 25 characters before it.
  const std::string expected = body.substr(49, kMaxTimestampChars);
  for (const Placement& p : placements) {
    TempDir dir;
    testing_support::WriteFile(dir / "log.kss", p.log);
    RecordStore store;
    ASSERT_TRUE(LoadLogFile(dir / "log.kss", store).ok()) << p.name;
    ASSERT_EQ(store.RecordCount(), 1) << p.name;
    // Checking the size on its own shows whether a failure is a wrong length or wrong text.
    EXPECT_EQ(store.Timestamp(1).size(), kMaxTimestampChars) << p.name;
    EXPECT_EQ(store.Timestamp(1), expected) << p.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Loading files

TEST(LoadLogFile, NextFileStartsWithoutTimestamp) {
  TempDir dir;
  const Values v = ValuesWith({{0, 4}});
  testing_support::WriteFile(
      dir / "a.kss", Cat({KissFrame(tools::TimestampTextContent("2013-12-01 09:41:00.000 UTC")),
                          KissFrame(EncodeTelemetryPayload(v))}));
  // This second file has no timestamp frame, so its record shows whether the first file's text
  // carries over between LoadLogFile calls on one store.
  testing_support::WriteFile(dir / "b.kss", KissFrame(EncodeTelemetryPayload(v)));
  RecordStore store;
  ASSERT_TRUE(LoadLogFile(dir / "a.kss", store).ok());
  ASSERT_TRUE(LoadLogFile(dir / "b.kss", store).ok());
  ASSERT_EQ(store.RecordCount(), 2);
  EXPECT_EQ(store.Timestamp(1), "\t2013-12-01 09:41:00.000 UTC");
  EXPECT_EQ(store.Timestamp(2), "");
}

TEST(LoadLogFile, UnreadableFileIsReportedAndOthersStillLoad) {
  TempDir dir;
  const Values v = ValuesWith({{2, 1}});
  testing_support::WriteFile(dir / "good.kss", KissFrame(EncodeTelemetryPayload(v)));
  // A folder named like a log can be opened by path but not read as a file.
  std::filesystem::create_directory(dir / "folder.kss");

  struct Bad {
    std::string name;
    std::string reason;
  };
  const Bad bad[] = {{"missing.kss", "No such file or directory"},
                     {"folder.kss", "Is a directory"}};
  RecordStore store;
  EXPECT_TRUE(LoadLogFile(dir / "good.kss", store).ok());
  for (const Bad& b : bad) {
    const LoadResult result = LoadLogFile(dir / b.name, store);
    EXPECT_FALSE(result.ok()) << b.name;
    // The message must name the full path and give the system's reason.
    EXPECT_NE(result.error.find((dir / b.name).string()), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(b.reason), std::string::npos) << result.error;
    EXPECT_EQ(result.stats.records, 0u);
  }
  // Loading the good file again after the failures appends its record once more, which gives two
  // records in all.
  EXPECT_TRUE(LoadLogFile(dir / "good.kss", store).ok());
  EXPECT_EQ(store.RecordCount(), 2);
}

TEST(LoadLogFile, EmptyFileLoadsNothing) {
  TempDir dir;
  testing_support::WriteFile(dir / "empty.kss", ByteVector{});
  RecordStore store;
  const LoadResult result = LoadLogFile(dir / "empty.kss", store);
  EXPECT_TRUE(result.ok());
  // An empty file counts as read to its end, with no frames and no records.
  EXPECT_EQ(result.stats.frames, 0u);
  EXPECT_EQ(store.RecordCount(), 0);
}

class LoadProgressTest : public testing::Test {
 protected:
  void SetUp() override {
    tools::GeneratorOptions options;
    options.frames = kFrames;  // several reading blocks
    ASSERT_TRUE(tools::WriteGeneratedLog(log_, options).ok());
  }
  // Twenty thousand frames are enough to span several reading blocks, so progress is reported more
  // than once.
  static constexpr std::int64_t kFrames = 20000;
  TempDir dir_;
  // log_ is built from dir_, so dir_ must stay declared first; members are initialised in
  // declaration order.
  std::filesystem::path log_ = dir_ / "long.kss";
};

TEST_F(LoadProgressTest, ReportsGrowingProgress) {
  std::vector<LoadProgress> seen;
  LoadOptions options;
  // Returning true lets the load continue after every report.
  options.progress = [&](const LoadProgress& p) {
    seen.push_back(p);
    return true;
  };
  RecordStore store;
  const LoadResult result = LoadLogFile(log_, store, options);
  EXPECT_TRUE(result.ok());
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(store.RecordCount(), kFrames);
  ASSERT_GE(seen.size(), 2u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // bytes_total is the file size in every report, while bytes_read and records must both grow
    // strictly from one report to the next.
    EXPECT_EQ(seen[i].bytes_total, std::filesystem::file_size(log_));
    EXPECT_LE(seen[i].bytes_read, seen[i].bytes_total);
    if (i > 0) {
      EXPECT_GT(seen[i].bytes_read, seen[i - 1].bytes_read);
      EXPECT_GT(seen[i].records, seen[i - 1].records);
    }
  }
  // The last report must carry a non-empty timestamp text.
  EXPECT_FALSE(seen.back().timestamp.empty());
}

TEST_F(LoadProgressTest, FalseStopsTheLoadAndKeepsWhatWasRead) {
  LoadOptions options;
  int calls = 0;
  // The callback returns true on the first call and false on the second; calls == 2 shows that no
  // report follows the false.
  options.progress = [&](const LoadProgress&) { return ++calls < 2; };
  RecordStore store;
  const LoadResult result = LoadLogFile(log_, store, options);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(calls, 2);
  EXPECT_GT(store.RecordCount(), 0);
  EXPECT_LT(store.RecordCount(), kFrames);
  // Everything read before the stop is kept, so the reader's record count matches the store's.
  EXPECT_EQ(static_cast<std::int64_t>(result.stats.records), store.RecordCount());
  // A load stopped on request must not count its unfinished frame as truncated.
  EXPECT_EQ(result.stats.Skipped(SkipReason::kTruncated), 0u)
      << "a stopped load is not a file cut off";
}

}  // namespace
}  // namespace veskar1
