// The compressed log: what it hands the file is only ever whole frames, of
// whole ticks, that decompress to the plain log's bytes.
#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zstd.h>

#include "log/ZstdFormatter.h"
#include "log/LogTestSupport.h"

namespace virmal {
namespace {

using testing::PiecesFormatter;

// The bytes of `stream`, which must be whole frames only.
std::string Decompress(const std::string& stream) {
  std::string plain;
  std::size_t at = 0;
  while (at < stream.size()) {
    const std::size_t frame = ZSTD_findFrameCompressedSize(stream.data() + at, stream.size() - at);
    EXPECT_FALSE(ZSTD_isError(frame)) << "not a whole frame at " << at;
    if (ZSTD_isError(frame)) return plain;
    const unsigned long long size = ZSTD_getFrameContentSize(stream.data() + at, frame);
    std::string out(size == ZSTD_CONTENTSIZE_UNKNOWN ? 64u << 20 : size + 1, '\0');
    ZSTD_DCtx* d = ZSTD_createDCtx();
    ZSTD_inBuffer in{stream.data() + at, frame, 0};
    ZSTD_outBuffer dst{out.data(), out.size(), 0};
    const std::size_t left = ZSTD_decompressStream(d, &dst, &in);
    ZSTD_freeDCtx(d);
    EXPECT_EQ(left, 0u);
    plain.append(out.data(), dst.pos);
    at += frame;
  }
  return plain;
}

// A tick of `lines` lines of some 60 bytes, different from tick to tick.
std::string Tick(int t, int lines) {
  std::string text;
  for (int k = 0; k < lines; ++k) {
    text += "\xC3\xEE\xF0\xEE\xE4 " + std::to_string(int64_t{t} * 7919 + int64_t{k} * 104729) + " \xE2\xE7\xFF\xEB \xE3\xEE\xF0\xEE\xE4 " +
            std::to_string((t + k) % 97) + "\r\n";
  }
  return text;
}

struct Compressed {
  std::string plain;
  std::string file;
  std::vector<std::size_t> handedOver;  // the bytes each tick's end gave the file
};

Compressed Compress(const std::vector<std::string>& ticks, int workers) {
  Compressed run;
  std::deque<std::string> pieces(ticks.begin(), ticks.end());
  ZstdFormatter formatter(std::make_unique<PiecesFormatter>(pieces), 1, workers);
  ByteBuffer out;
  LogBatch batch;
  for (const std::string& t : ticks) {
    const std::size_t before = out.size;
    formatter.Format(batch, true, out);
    run.handedOver.push_back(out.size - before);
    run.plain += t;
  }
  formatter.Finish(out);
  run.file.assign(out.data.get(), out.size);
  return run;
}

TEST(ZstdFormatter, SmallTicksShareAFrameThatDecompressesToThePlainLog) {
  std::vector<std::string> ticks;
  for (int t = 0; t < 200; ++t) ticks.push_back(Tick(t, 3));
  const Compressed run = Compress(ticks, 0);
  EXPECT_TRUE(Decompress(run.file) == run.plain);
  EXPECT_LT(run.file.size(), run.plain.size() / 3);
}

TEST(ZstdFormatter, AFrameEndsAfterTheTickThatFillsItAndHoldsWholeTicks) {
  // Ticks of about 1.4 MB: a frame every third tick.
  std::vector<std::string> ticks;
  for (int t = 0; t < 10; ++t) ticks.push_back(Tick(t, 45000));
  std::vector<std::size_t> tickEnds = {0}, frameEnds = {0};
  for (const std::string& t : ticks) {
    tickEnds.push_back(tickEnds.back() + t.size());
    if (tickEnds.back() - frameEnds.back() >= ZstdFormatter::kFrameText) frameEnds.push_back(tickEnds.back());
  }
  ASSERT_EQ(frameEnds, (std::vector<std::size_t>{0, tickEnds[3], tickEnds[6], tickEnds[9]}));
  for (int workers : {0, 2}) {
    const Compressed run = Compress(ticks, workers);
    std::string file;
    std::vector<std::size_t> covered;
    for (std::size_t t = 0; t < ticks.size(); ++t) {
      if (run.handedOver[t] == 0) continue;
      // What the file holds at this moment is whole frames of whole ticks.
      file.append(run.file, file.size(), run.handedOver[t]);
      const std::string plain = Decompress(file);
      EXPECT_TRUE(plain == run.plain.substr(0, plain.size())) << "tick " << t << " workers " << workers;
      EXPECT_NE(std::find(tickEnds.begin(), tickEnds.end(), plain.size()), tickEnds.end()) << plain.size();
      covered.push_back(plain.size());
    }
    // The opening empty frame, then a frame after every third tick.
    EXPECT_EQ(covered, frameEnds) << workers;
    EXPECT_TRUE(Decompress(run.file) == run.plain) << workers;
  }
}

TEST(ZstdFormatter, AChunkThatIsNotATicksEndNeverEndsAFrame) {
  // Two chunks of more than a frame's text, then the tick's last.
  std::deque<std::string> pieces = {Tick(0, 150000), Tick(1, 150000), Tick(2, 1)};
  const std::string plain = pieces[0] + pieces[1] + pieces[2];
  ZstdFormatter formatter(std::make_unique<PiecesFormatter>(pieces), 1, 0);
  ByteBuffer out;
  LogBatch batch;
  formatter.Format(batch, false, out);
  const std::size_t opening = out.size;  // the empty frame
  EXPECT_EQ(Decompress(std::string(out.data.get(), out.size)), "");
  formatter.Format(batch, false, out);
  EXPECT_EQ(out.size, opening);
  formatter.Format(batch, true, out);
  EXPECT_GT(out.size, opening);
  formatter.Finish(out);
  EXPECT_TRUE(Decompress(std::string(out.data.get(), out.size)) == plain);
}

TEST(ZstdFormatter, AThrowLeavesItAsItWas) {
  std::deque<std::string> pieces = {Tick(0, 5), "!", Tick(1, 5), Tick(2, 5)};
  const std::string plain = pieces[0] + pieces[2] + pieces[3];
  ZstdFormatter formatter(std::make_unique<PiecesFormatter>(pieces), 1, 0);
  ByteBuffer out;
  LogBatch batch;
  formatter.Format(batch, true, out);
  EXPECT_THROW(formatter.Format(batch, true, out), std::bad_alloc);
  formatter.Format(batch, true, out);
  formatter.Format(batch, true, out);
  formatter.Finish(out);
  EXPECT_TRUE(Decompress(std::string(out.data.get(), out.size)) == plain);
}

TEST(ZstdFormatter, AnEmptyLogAndTheStartOfAnyRunAreAValidStream) {
  {
    std::deque<std::string> pieces = {"", ""};
    ZstdFormatter formatter(std::make_unique<PiecesFormatter>(pieces), 1, 0);
    ByteBuffer out;
    LogBatch batch;
    formatter.Format(batch, true, out);
    // An empty file is not a zstd stream; the first tick always leaves a frame.
    EXPECT_GT(out.size, 0u);
    formatter.Format(batch, true, out);
    formatter.Finish(out);
    EXPECT_EQ(Decompress(std::string(out.data.get(), out.size)), "");
  }
  {
    // A log that never saw a tick.
    std::deque<std::string> pieces = {""};
    ZstdFormatter formatter(std::make_unique<PiecesFormatter>(pieces), 1, 0);
    ByteBuffer out;
    formatter.Finish(out);
    EXPECT_GT(out.size, 0u);
    EXPECT_EQ(Decompress(std::string(out.data.get(), out.size)), "");
  }
}

}  // namespace
}  // namespace virmal
