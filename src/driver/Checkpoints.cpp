#include "driver/Checkpoints.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "driver/PackMoment.h"
#include "driver/RunLoop.h"

#if VIRMAL_WITH_ZSTD
#include <zstd.h>
#endif

namespace virmal {

// zstd's fastest level: a large map's moment packs in a few milliseconds and
// shrinks several times over; higher levels cost more time than they save room.
struct Checkpoints::Codec {
#if VIRMAL_WITH_ZSTD
  ZSTD_CCtx* compress = ZSTD_createCCtx();
  ZSTD_DCtx* decompress = ZSTD_createDCtx();
  ~Codec() {
    ZSTD_freeCCtx(compress);
    ZSTD_freeDCtx(decompress);
  }
#endif
  // The buffers of a moment before compression, kept from one to the next:
  // a fresh one of a large map's three million bytes costs more in page
  // faults than its compression.
  std::string packed;
  std::string compressed;
  mutable std::string unpacked;

  std::string Compress(const std::string& bytes) {
#if VIRMAL_WITH_ZSTD
    compressed.resize(ZSTD_compressBound(bytes.size()));
    const std::size_t size =
        ZSTD_compressCCtx(compress, compressed.data(), compressed.size(), bytes.data(), bytes.size(), 1);
    if (ZSTD_isError(size)) {
      throw std::runtime_error(std::string("cannot compress a checkpoint: ") + ZSTD_getErrorName(size));
    }
    return std::string(compressed.data(), size);
#else
    return bytes;
#endif
  }

  std::string_view Decompress(const std::string& bytes) const {
#if VIRMAL_WITH_ZSTD
    const unsigned long long size = ZSTD_getFrameContentSize(bytes.data(), bytes.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN) {
      throw std::runtime_error("a checkpoint is damaged");
    }
    unpacked.resize(size);
    const std::size_t got = ZSTD_decompressDCtx(decompress, unpacked.data(), unpacked.size(), bytes.data(), bytes.size());
    if (ZSTD_isError(got) || got != size) throw std::runtime_error("a checkpoint is damaged");
    return unpacked;
#else
    return bytes;
#endif
  }
};

uint64_t CheckpointSpacingFor(int64_t cities) {
  // About one moment per 2,500 cities a tick: packing costs some 40 ns a
  // city against a tick's 200 (bench/rewind).
  return static_cast<uint64_t>(std::clamp<int64_t>(cities / 2500, 1, 16));
}

Checkpoints::Checkpoints(std::size_t budget, uint64_t spacing)
    : budget_(budget), firstSpacing_(spacing), spacing_(std::max<uint64_t>(spacing, 1)), codec_(std::make_unique<Codec>()) {}

Checkpoints::~Checkpoints() = default;

void Checkpoints::Clear() {
  moments_.clear();
  bytes_ = 0;
  spacing_ = std::max<uint64_t>(firstSpacing_, 1);
}

bool Checkpoints::Due(uint64_t tick) const {
  if (moments_.empty()) return true;
  const uint64_t first = First();
  return tick > Last() && (tick - first) % spacing_ == 0;
}

void Checkpoints::Thin() {
  spacing_ *= 2;
  const uint64_t first = First();
  for (auto it = moments_.begin(); it != moments_.end();) {
    if ((it->first - first) % spacing_ != 0) {
      bytes_ -= it->second.capacity();
      it = moments_.erase(it);
    } else {
      ++it;
    }
  }
}

bool Checkpoints::Offer(const World& world, uint32_t rngState, MapCanvas* canvas) {
  const uint64_t tick = world.TicksDone;
  if (moments_.empty() && firstSpacing_ == 0) spacing_ = CheckpointSpacingFor(int64_t{world.N} * world.M);
  if (!Due(tick)) return false;
  const std::string memory = canvas ? canvas->SaveMemory() : std::string();
  PackMoment(world, rngState, memory, codec_->packed);
  std::string moment = codec_->Compress(codec_->packed);
  const std::size_t size = moment.capacity();
  // Thinned until it fits; a moment that fits beside the first alone waits for
  // a spacing that has room for it.
  while (bytes_ + size > budget_ && moments_.size() > 1) Thin();
  if (bytes_ + size > budget_ || (!moments_.empty() && (tick - First()) % spacing_ != 0)) return false;
  moments_.emplace(tick, std::move(moment));
  bytes_ += size;
  peak_ = std::max(peak_, bytes_);
  return true;
}

std::optional<uint64_t> Checkpoints::Nearest(uint64_t tick) const {
  auto it = moments_.upper_bound(tick);
  if (it == moments_.begin()) return std::nullopt;
  return std::prev(it)->first;
}

std::optional<uint64_t> Checkpoints::Restore(uint64_t tick, World& world, uint32_t& rngState, MapCanvas* canvas) const {
  auto it = moments_.upper_bound(tick);
  if (it == moments_.begin()) return std::nullopt;
  --it;
  std::string_view memory;
  if (!UnpackMoment(codec_->Decompress(it->second), world, rngState, memory)) {
    throw std::runtime_error("a checkpoint is damaged");
  }
  if (canvas) canvas->RestoreMemory(memory);
  return it->first;
}

bool RebuildTick(const Checkpoints& checkpoints, uint64_t tick, World& world, Rng& rng, EventLog& log,
                 MapCanvas* canvas, TickTeam* team, RunHook* hook) {
  if (checkpoints.Empty() || tick < checkpoints.First()) return false;
  uint32_t state = 0;
  const std::optional<uint64_t> from = checkpoints.Restore(tick, world, state, canvas);
  rng.SetState(state);
  RunTicks({world, rng, log, canvas, team}, {tick - *from, nullptr}, hook);
  return true;
}

}  // namespace virmal
