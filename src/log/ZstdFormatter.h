#pragma once
// The log compressed with zstd as it goes (--log FILE.zst): `zstd -dc` of
// the file gives the bytes of the plain log. The compressed bytes of a frame
// are held here until the frame ends, always after a tick's last lines, so
// the file holds only whole frames of whole ticks and a run killed at any
// moment leaves a valid stream. A frame ends once it holds 4 MiB of text or
// began a second ago: a frame per tick would cost a small map half its
// compression.
#include <chrono>
#include <cstdint>
#include <memory>

#include "log/LogFormatter.h"

namespace virmal {

class ZstdFormatter final : public LogFormatter {
 public:
  // `workers` are the threads zstd may start besides the log's; 0 compresses on the log's thread.
  ZstdFormatter(std::unique_ptr<LogFormatter> plain, int level, int workers);
  ~ZstdFormatter() override;
  ZstdFormatter(const ZstdFormatter&) = delete;
  ZstdFormatter& operator=(const ZstdFormatter&) = delete;

  void Format(const LogBatch& batch, bool endsTick, ByteBuffer& out) override;
  void Finish(ByteBuffer& out) override;

  static constexpr std::size_t kFrameText = std::size_t{4} << 20;
  static constexpr std::chrono::milliseconds kFrameTime{1000};
  static constexpr std::size_t kEmptyFrameMax = 32;

 private:
  // Feeds text_ to the frame; ends it when `end`, then hands what it holds to `out`.
  void Compress(bool end, ByteBuffer& out);

  std::unique_ptr<LogFormatter> plain_;
  struct Context;
  std::unique_ptr<Context> zstd_;
  ByteBuffer text_;   // the plain bytes of the batch at hand
  ByteBuffer frame_;  // the compressed bytes of the frame not yet ended
  std::size_t frameText_ = 0;
  std::chrono::steady_clock::time_point frameStart_;
  bool started_ = false;  // the opening empty frame is out
  bool failed_ = false;
};

}  // namespace virmal
