// KISS framing: splitting a byte stream at FENDs and undoing escapes, however the stream is cut
// into pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoder/ax25_address.h"
#include "decoder/timestamp_frame.h"
#include "loading/log_files.h"
#include "test_support.h"
#include "tools/kiss_log_writer.h"

namespace veskar1 {
namespace {

using testing_support::ByteVector;
using testing_support::PrintTo;

struct FramingCase {
  const char* name;
  ByteVector in;
  std::vector<ByteVector> frames;
  std::uint64_t leading_bytes = 0;
  std::size_t open_frame_bytes = 0;  // content of a frame the stream ends inside
};

ByteVector LongContent() {
  ByteVector content;
  for (int i = 0; i < 5000; ++i) content.push_back(static_cast<std::uint8_t>(i * 7));
  return content;
}

const FramingCase kFramingCases[] = {
    {"OwnFends", {0xC0, 0x00, 0x01, 0xC0, 0xC0, 0x00, 0x02, 0xC0}, {{0x00, 0x01}, {0x00, 0x02}}},
    {"SharedFend", {0xC0, 0x00, 0x01, 0xC0, 0x00, 0x02, 0xC0}, {{0x00, 0x01}, {0x00, 0x02}}},
    {"LeadingGarbage", {0x11, 0x22, 0xDB, 0xC0, 0x00, 0x01, 0xC0}, {{0x00, 0x01}}, 3},
    {"NoFendAtAll", {0x11, 0x22, 0x33}, {}, 3},
    {"ConsecutiveFendsAreEmptyFrames",
     {0xC0, 0xC0, 0xC0, 0x00, 0x01, 0xC0, 0xC0, 0xC0, 0x02, 0xC0},
     {{0x00, 0x01}, {0x02}}},
    {"EscapedFendAndFesc", {0xC0, 0xDB, 0xDC, 0xDB, 0xDD, 0xC0}, {{0xC0, 0xDB}}},
    {"BareTfendTfescStayAsTheyAre", {0xC0, 0xDC, 0xDD, 0x01, 0xC0}, {{0xDC, 0xDD, 0x01}}},
    {"FescBeforeOtherByteKeepsThatByte", {0xC0, 0xDB, 0x41, 0x42, 0xC0}, {{0x41, 0x42}}},
    {"FescBeforeFescKeepsIt", {0xC0, 0xDB, 0xDB, 0xDC, 0xC0}, {{0xDB, 0xDC}}},
    {"FescThenFendStillDelimits",
     {0xC0, 0x01, 0xDB, 0xC0, 0xDC, 0xC0},
     {{0x01}, {0xDC}}},  // the escape does not reach into the next frame
    {"EscapeAtStartOfSecondFrame", {0xC0, 0x01, 0xC0, 0xDB, 0xDC, 0xC0}, {{0x01}, {0xC0}}},
    {"TruncatedAtEnd", {0xC0, 0x00, 0x01, 0xC0, 0x00, 0x02, 0x03}, {{0x00, 0x01}}, 0, 3},
    {"TruncatedRightAfterEscape", {0xC0, 0x05, 0xC0, 0x07, 0xDB}, {{0x05}}, 0, 1},
    {"LongFrame", tools::KissFrame(LongContent()), {LongContent()}},
};

std::vector<ByteVector> Deframe(const ByteVector& in, std::size_t piece, KissDeframer& deframer) {
  std::vector<ByteVector> frames;
  for (std::size_t at = 0; at < in.size(); at += piece) {
    const std::size_t n = std::min(piece, in.size() - at);
    deframer.Feed(Bytes(in.data() + at, n),
                  [&](Bytes frame) { frames.emplace_back(frame.begin(), frame.end()); });
  }
  return frames;
}

class Framing : public testing::TestWithParam<FramingCase> {};

TEST_P(Framing, SplitsAndUnescapesWhole) {
  const FramingCase& c = GetParam();
  KissDeframer deframer;
  EXPECT_EQ(Deframe(c.in, c.in.size() + 1, deframer), c.frames);
  EXPECT_EQ(deframer.LeadingBytes(), c.leading_bytes);
  EXPECT_EQ(deframer.OpenFrameBytes(), c.open_frame_bytes);
}

// Block boundaries fall anywhere in a file: every cut must give the same frames.
TEST_P(Framing, SameFramesWhereverTheStreamIsCut) {
  const FramingCase& c = GetParam();
  for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
    KissDeframer deframer;
    std::vector<ByteVector> frames;
    auto sink = [&](Bytes frame) { frames.emplace_back(frame.begin(), frame.end()); };
    deframer.Feed(Bytes(c.in.data(), cut), sink);
    deframer.Feed(Bytes(c.in.data() + cut, c.in.size() - cut), sink);
    EXPECT_EQ(frames, c.frames) << "cut at " << cut;
    EXPECT_EQ(deframer.LeadingBytes(), c.leading_bytes) << "cut at " << cut;
  }
  KissDeframer byte_by_byte;
  EXPECT_EQ(Deframe(c.in, 1, byte_by_byte), c.frames);
}

INSTANTIATE_TEST_SUITE_P(Kiss, Framing, testing::ValuesIn(kFramingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KissEscaping, EveryByteValueRoundTrips) {
  ByteVector content;
  for (int b = 0; b < 256; ++b) content.push_back(static_cast<std::uint8_t>(b));
  for (int b = 255; b >= 0; --b) content.push_back(static_cast<std::uint8_t>(b));
  content.insert(content.end(), {0xDB, 0xDB, 0xC0, 0xC0, 0xDC, 0xDD, 0xDB});  // runs of specials

  const ByteVector framed = tools::KissFrame(content);
  ASSERT_GE(framed.size(), 2u);
  EXPECT_EQ(framed.front(), kFend);
  EXPECT_EQ(framed.back(), kFend);
  EXPECT_EQ(std::count(framed.begin(), framed.end(), kFend), 2) << "a FEND left unescaped";

  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, framed.size()}) {
    KissDeframer deframer;
    EXPECT_EQ(Deframe(framed, piece, deframer), std::vector<ByteVector>{content})
        << "pieces of " << piece;
  }
}

// A frame after a frame with escapes must not inherit an escape or leftover bytes.
TEST(KissEscaping, FramesAfterEscapedFramesAreClean) {
  const ByteVector a{0x01, 0xC0, 0xDB, 0x02};
  const ByteVector b{0x03, 0x04};
  const ByteVector in =
      testing_support::Cat({tools::KissFrame(a), tools::KissFrame(b), tools::KissFrame(a)});
  KissDeframer deframer;
  EXPECT_EQ(Deframe(in, 2, deframer), (std::vector<ByteVector>{a, b, a}));
}

// A stray FEND before a long run without another FEND must not make the open frame grow without
// bound: its length is counted in full, its content kept only up to the cap.
TEST(KissDeframing, LongOpenFrameKeepsOnlyItsStart) {
  KissDeframer deframer;
  std::vector<std::size_t> sizes;
  auto sink = [&](Bytes frame) { sizes.push_back(frame.size()); };
  const ByteVector fend{0xC0};
  const ByteVector piece(4096, 0x00);
  constexpr int kPieces = 64;  // 256 KiB, four times the cap
  deframer.Feed(Bytes(fend), sink);
  for (int i = 0; i < kPieces; ++i) deframer.Feed(Bytes(piece), sink);
  EXPECT_EQ(deframer.OpenFrameBytes(), std::uint64_t{kPieces} * piece.size());
  deframer.Feed(Bytes(fend), sink);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0], KissDeframer::kMaxKeptFrameBytes);
  EXPECT_EQ(deframer.OpenFrameBytes(), 0u);
}

}  // namespace
}  // namespace veskar1
