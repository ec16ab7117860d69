#include "log/ZstdFormatter.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include <zstd.h>

namespace virmal {

struct ZstdFormatter::Context {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ~Context() { ZSTD_freeCCtx(cctx); }
};

ZstdFormatter::ZstdFormatter(std::unique_ptr<LogFormatter> plain, int level, int workers)
    : plain_(std::move(plain)), zstd_(std::make_unique<Context>()) {
  if (!zstd_->cctx) throw std::bad_alloc();
  ZSTD_CCtx_setParameter(zstd_->cctx, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(zstd_->cctx, ZSTD_c_checksumFlag, 1);
  // A library built without threads refuses, and compresses on the calling thread.
  if (workers > 0) ZSTD_CCtx_setParameter(zstd_->cctx, ZSTD_c_nbWorkers, workers);
}

ZstdFormatter::~ZstdFormatter() = default;

void ZstdFormatter::Format(const LogBatch& batch, bool endsTick, ByteBuffer& out) {
  text_.size = 0;
  plain_->Format(batch, endsTick, text_);
  if (frameText_ == 0) frameStart_ = std::chrono::steady_clock::now();
  const bool end = endsTick && (frameText_ + text_.size >= kFrameText ||
                                std::chrono::steady_clock::now() - frameStart_ >= kFrameTime);
  Compress(end, out);
}

void ZstdFormatter::Finish(ByteBuffer& out) {
  text_.size = 0;
  plain_->Finish(text_);
  Compress(true, out);
}

void ZstdFormatter::Compress(bool end, ByteBuffer& out) {
  if (failed_) throw std::runtime_error("the log's compression failed earlier");
  // An empty frame ends nothing that was not there: the last one is left out,
  // but the very first opens the file, which a run killed before its first
  // frame ends leaves as a valid stream (an empty file is not one).
  const bool frameEnds = end && (frameText_ + text_.size > 0 || !started_);
  // Room first, so that nothing throws once zstd has the bytes: the frame
  // can never grow past the bound of all its text.
  const std::size_t bound = ZSTD_compressBound(frameText_ + text_.size) + ZSTD_CStreamOutSize();
  if (frame_.capacity < bound) frame_.Reserve(bound - frame_.size);
  char* const to = out.Reserve(bound + (started_ ? 0 : kEmptyFrameMax));

  ZSTD_inBuffer in{text_.data.get(), text_.size, 0};
  for (;;) {
    ZSTD_outBuffer dst{frame_.data.get(), frame_.capacity, frame_.size};
    const std::size_t left = ZSTD_compressStream2(zstd_->cctx, &dst, &in, frameEnds ? ZSTD_e_end : ZSTD_e_continue);
    frame_.size = dst.pos;
    if (ZSTD_isError(left)) {
      // The stream cannot be mended: every later call says so.
      failed_ = true;
      throw std::runtime_error(std::string("zstd: ") + ZSTD_getErrorName(left));
    }
    if (frameEnds ? left == 0 : in.pos == in.size) break;
  }
  frameText_ += text_.size;
  std::size_t written = 0;
  if (!started_ && !frameEnds) {
    written = ZSTD_compress(to, kEmptyFrameMax, "", 0, 1);
    if (ZSTD_isError(written)) written = 0;  // cannot fail with this room
  }
  started_ = true;
  if (frameEnds) {
    std::memcpy(to + written, frame_.data.get(), frame_.size);
    written += frame_.size;
    frame_.size = 0;
    frameText_ = 0;
  }
  out.size += written;
}

}  // namespace virmal
