// The record store: numbering across files, reset, growth past any fixed limit, shared
// timestamps; and the catalogue's fixed captions.
#include "decoder/record_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "decoder/ax25_address.h"
#include "decoder/catalogue.h"
#include "decoder/stable_array.h"
#include "decoder/timestamp_frame.h"
#include "loading/log_files.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

namespace veskar1 {
namespace {

using testing_support::AppendValues;
using testing_support::ByteVector;
using testing_support::TempDir;
using testing_support::ValuesWith;

TEST(Catalogue, CaptionsKeepTheirBlanks) {
  EXPECT_EQ(kCatalogue[0].caption, "operational mode ");
  EXPECT_EQ(kCatalogue[5].caption, "valid cmd counter");
  EXPECT_EQ(kCatalogue[32].caption, "flight plan status");
  EXPECT_EQ(kCatalogue[20].caption, "2nd battary temp 2");
  EXPECT_EQ(kCatalogue[52].unit, "rec");
  EXPECT_EQ(GroupCaption(kCatalogue[41].group), "Telemetry and Telecommand");
  EXPECT_EQ(GroupCaption(kCatalogue[40].group), "Antenna Systems");
}

// A log of n telemetry frames whose value 1 is the file's number and value 2 the frame's.
ByteVector NumberedLog(int file, int n) {
  ByteVector log;
  for (int i = 1; i <= n; ++i) {
    tools::AppendKissFrame(log, tools::EncodeTelemetryPayload(ValuesWith({{1, file}, {2, i}})));
  }
  return log;
}

TEST(RecordStore, FilesContinueOneNumbering) {
  TempDir dir;
  const int counts[] = {10, 0, 5};
  RecordStore store;
  for (int file = 0; file < 3; ++file) {
    const auto path = dir / (std::string("f") + std::to_string(file) + ".kss");
    testing_support::WriteFile(path, NumberedLog(file, counts[file]));
    ASSERT_TRUE(LoadLogFile(path, store).ok());
  }
  ASSERT_EQ(store.RecordCount(), 15);
  for (std::int64_t n = 1; n <= 15; ++n) {
    const bool third = n > 10;
    EXPECT_EQ(store.Value(n, 1), third ? 2 : 0) << n;
    EXPECT_EQ(store.Value(n, 2), third ? n - 10 : n) << n;
  }
}

TEST(RecordStore, ResetLeavesNothingOfTheEarlierLoad) {
  RecordStore store;
  store.SetTimestamp("first load");
  for (int i = 0; i < 3; ++i) AppendValues(store, ValuesWith({{2, 100.0 + i}}));
  store.Reset();
  EXPECT_EQ(store.RecordCount(), 0);
  EXPECT_EQ(store.TimestampTableSize(), 1u);

  AppendValues(store, ValuesWith({{2, 1}}));
  ASSERT_EQ(store.RecordCount(), 1);
  EXPECT_EQ(store.Timestamp(1), "") << "the earlier load's timestamp leaked";
  EXPECT_EQ(store.Value(1, 2), 1);
}

std::string Tag(std::int64_t n) {
  std::string tag = "t";
  tag += std::to_string(n);
  return tag;
}

TEST(RecordStore, HoldsFarMoreThanTenThousandRecords) {
  constexpr std::int64_t kCount = 140'000;  // crosses two storage blocks
  RecordStore store;
  for (std::int64_t n = 1; n <= kCount; ++n) {
    if (n % 50'000 == 1) store.SetTimestamp(Tag(n));
    AppendValues(store, ValuesWith({{3, static_cast<double>(n)}}));
  }
  ASSERT_EQ(store.RecordCount(), kCount);
  for (std::int64_t n :
       {std::int64_t{1}, std::int64_t{10'000}, std::int64_t{10'001}, std::int64_t{65'536},
        std::int64_t{65'537}, std::int64_t{131'072}, std::int64_t{131'073}, kCount}) {
    EXPECT_EQ(store.Value(n, 3), static_cast<double>(n)) << n;
    EXPECT_EQ(store.Timestamp(n), Tag((n - 1) / 50'000 * 50'000 + 1)) << n;
  }
}

TEST(RecordStore, RecordsShareTheirTimestampText) {
  RecordStore store;
  store.SetTimestamp("\t2013-12-01 09:41:00.000 UTC");
  for (int i = 0; i < 1000; ++i) AppendValues(store, Values{});
  store.SetTimestamp("\t2013-12-01 09:41:00.000 UTC");  // the same text again
  AppendValues(store, Values{});
  store.SetTimestamp("");
  AppendValues(store, Values{});
  EXPECT_EQ(store.TimestampTableSize(), 2u);
  EXPECT_EQ(store.Timestamp(1001), "\t2013-12-01 09:41:00.000 UTC");
  EXPECT_EQ(store.Timestamp(1002), "");
}

TEST(RecordStore, AlternatingTimestampTextsAreKeptOnce) {
  RecordStore store;
  const std::string a(60'000, 'a'), b(60'000, 'b');
  for (int i = 0; i < 4000; ++i) {
    store.SetTimestamp(i % 2 == 0 ? a : b);
    AppendValues(store, Values{});
  }
  EXPECT_EQ(store.TimestampTableSize(), 3u);  // the empty text, a and b
  EXPECT_EQ(store.Timestamp(3999), a);
  EXPECT_EQ(store.Timestamp(4000), b);
  store.Reset();
  EXPECT_EQ(store.TimestampTableSize(), 1u);
}

// Texts are packed into blocks without ever spanning two: many texts of awkward lengths, with
// repeats, read back whole and keep their ids.
TEST(TimestampTable, PacksManyTextsAndFindsRepeats) {
  TimestampTable table;
  std::vector<std::string> texts;
  for (int i = 0; i < 20'000; ++i) texts.push_back(std::string(1 + i % 997, 'a' + i % 26) + Tag(i));
  std::vector<std::uint32_t> ids;
  for (const std::string& t : texts) ids.push_back(table.Intern(t));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(table.Text(ids[i]), texts[i]) << i;
    ASSERT_EQ(table.Intern(texts[i]), ids[i]) << i;
  }
  EXPECT_EQ(table.Size(), texts.size() + 1);
  EXPECT_EQ(table.Intern(""), 0u);
  EXPECT_EQ(table.Text(0), "");
}

// Blocks grow from a small first one to whole ones: every element, on either side of each block
// border, reads back what was written, and a block ends where the next begins.
TEST(StableArray, ElementsReadBackAcrossGrowingAndWholeBlocks) {
  StableArray<std::uint32_t, 6, 2> array;  // blocks of 4, 4, 8, 16, 32, then 64 each
  constexpr std::uint32_t kCount = 1000;
  for (std::uint32_t i = 0; i < kCount; ++i) {
    array.Reserve(i);
    array[i] = i * 7 + 1;
  }
  for (std::uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(array[i], i * 7 + 1) << i;
  const std::pair<std::size_t, std::size_t> ends[] = {{0, 4},   {3, 4},    {4, 8},    {7, 8},
                                                      {8, 16},  {31, 32},  {32, 64},  {63, 64},
                                                      {64, 128}, {127, 128}, {128, 192}, {999, 1024}};
  for (const auto& [i, end] : ends) EXPECT_EQ((decltype(array)::BlockEnd(i)), end) << i;
  array.Clear();
  EXPECT_EQ(array.MemoryBytes(), 0u);
}

// An empty store costs next to nothing and a few records a small block: memory follows the
// records instead of whole blocks made up front.
TEST(RecordStore, SmallStoresCostKilobytes) {
  constexpr std::size_t kKiB = 1024;
  RecordStore store;
  const std::size_t empty = store.MemoryBytes();
  EXPECT_LE(empty, 4 * kKiB);
  store.SetTimestamp("\t2013-12-01 09:41:00.000 UTC");
  for (int i = 0; i < 10; ++i) AppendValues(store, Values{});
  EXPECT_LE(store.MemoryBytes(), 16 * kKiB);
  for (int i = 0; i < 100'000; ++i) AppendValues(store, Values{});
  // A large store is whole blocks, with the growing ones in front: less than one block more.
  EXPECT_GE(store.MemoryBytes(), 100'010 * sizeof(TelemetryRecord));
  EXPECT_LE(store.MemoryBytes(), 100'010 * sizeof(TelemetryRecord) + 65'536 * sizeof(TelemetryRecord));
  store.Reset();
  EXPECT_EQ(store.MemoryBytes(), empty);
}

// Texts longer than the small first blocks of characters start a block large enough for them and
// read back whole, up to the longest text kept.
TEST(TimestampTable, TextsLongerThanTheFirstBlocksReadBackWhole) {
  TimestampTable table;
  const std::string texts[] = {"short",
                               std::string(1000, 'a'),
                               std::string(1024, 'b'),  // exactly a first block
                               std::string(5000, 'c'),
                               "tail",
                               std::string(TimestampTable::kMaxTextBytes, 'd'),
                               std::string(TimestampTable::kMaxTextBytes - 1, 'e'),
                               "last"};
  std::vector<std::uint32_t> ids;
  for (const std::string& t : texts) ids.push_back(table.Intern(t));
  for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(table.Text(ids[i]), texts[i]) << i;
}

// One thread appends while another reads the records already published: appends never move what
// a reader holds (run under the sanitizers, a moved block would show as a use after free).
TEST(RecordStore, ReadersOfPublishedRecordsAreNotDisturbedByAppends) {
  RecordStore store;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int n = 1; n <= 200'000; ++n) {
      if (n % 7 == 1) store.SetTimestamp(Tag(n));
      AppendValues(store, ValuesWith({{3, static_cast<double>(n)}}));
    }
    done = true;
  });
  std::int64_t checked = 0;
  while (!done || checked < store.RecordCount()) {
    const std::int64_t count = store.RecordCount();
    for (std::int64_t n = checked + 1; n <= count; n += 97) {
      ASSERT_EQ(store.Value(n, 3), static_cast<double>(n));
      ASSERT_EQ(store.Timestamp(n), Tag((n - 1) / 7 * 7 + 1));
    }
    checked = count;
  }
  writer.join();
  EXPECT_EQ(store.RecordCount(), 200'000);
}

}  // namespace
}  // namespace veskar1
