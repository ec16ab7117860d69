#include "driver/Checkpoints.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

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
  std::vector<std::string_view> memory;
  std::string compressed;
  mutable std::string unpacked;

  // The packed world and the canvas's memory after it, as one frame.
  std::string Compress(const std::string& world, const std::vector<std::string_view>& memory) {
    std::size_t total = world.size();
    for (std::string_view part : memory) total += part.size();
#if VIRMAL_WITH_ZSTD
    compressed.resize(ZSTD_compressBound(total));
    ZSTD_CCtx_reset(compress, ZSTD_reset_session_only);
    ZSTD_CCtx_setParameter(compress, ZSTD_c_compressionLevel, 1);
    ZSTD_CCtx_setPledgedSrcSize(compress, total);
    ZSTD_outBuffer out{compressed.data(), compressed.size(), 0};
    auto feed = [&](std::string_view part, ZSTD_EndDirective end) {
      ZSTD_inBuffer in{part.data(), part.size(), 0};
      std::size_t left = 0;
      do {
        left = ZSTD_compressStream2(compress, &out, &in, end);
        if (ZSTD_isError(left)) {
          throw std::runtime_error(std::string("cannot compress a checkpoint: ") + ZSTD_getErrorName(left));
        }
      } while (end == ZSTD_e_end ? left != 0 : in.pos < in.size);
    };
    feed(world, ZSTD_e_continue);
    for (std::string_view part : memory) feed(part, ZSTD_e_continue);
    feed({}, ZSTD_e_end);
    return std::string(compressed.data(), out.pos);
#else
    std::string moment = world;
    moment.reserve(total);
    for (std::string_view part : memory) moment.append(part);
    return moment;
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
  // A moment of the largest map with the window's picture costs about two
  // ticks drawn (bench/rewind): one in 32 ticks keeps that near 5 per cent
  // and a rebuild within 31 ticks. Smaller maps in proportion, as both the
  // moment and the tick cost about as much a city.
  return static_cast<uint64_t>(std::clamp<int64_t>(cities / 1250, 1, 32));
}

Checkpoints::Checkpoints(std::size_t budget, uint64_t spacing)
    : budget_(budget), firstSpacing_(spacing), spacing_(std::max<uint64_t>(spacing, 1)), budgetSpacing_(spacing_), codec_(std::make_unique<Codec>()) {}

Checkpoints::~Checkpoints() = default;

void Checkpoints::Clear() {
  moments_.clear();
  bytes_ = 0;
  spacing_ = budgetSpacing_ = std::max<uint64_t>(firstSpacing_, 1);
  keepSeconds_ = 0;
}

bool Checkpoints::Due(uint64_t tick) const {
  if (moments_.empty()) return true;
  const uint64_t first = First();
  return tick > Last() && (tick - first) % spacing_ == 0;
}

void Checkpoints::LimitCostAfter(std::chrono::steady_clock::time_point start, uint64_t tick) {
  using Seconds = std::chrono::duration<double>;
  const auto now = std::chrono::steady_clock::now();
  const double cost = Seconds(now - start).count();
  // The first moment's cost, its buffers' page faults included, is no guide;
  // later ones are averaged, so that one slow moment moves the spacing little.
  if (moments_.size() == 2) keepSeconds_ = cost;
  if (moments_.size() > 2) keepSeconds_ = 0.5 * keepSeconds_ + 0.5 * cost;
  if (moments_.size() > 1 && tick > lastKeptTick_) {
    // A tick's time since the moment before, and the spacing, up or down,
    // at which a moment costs the share allowed; never below the budget's.
    const double perTick = Seconds(start - lastKept_).count() / static_cast<double>(tick - lastKeptTick_);
    uint64_t spacing = 1;
    while (spacing < kMostSpacing && keepSeconds_ > costShare_ * perTick * static_cast<double>(spacing)) spacing *= 2;
    spacing_ = std::max(spacing, budgetSpacing_);
  }
  lastKept_ = now;
  lastKeptTick_ = tick;
}

void Checkpoints::Thin() {
  spacing_ *= 2;
  budgetSpacing_ = spacing_;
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
  const auto start = std::chrono::steady_clock::now();
  codec_->memory.clear();
  if (canvas) canvas->MemoryParts(codec_->memory);
  uint64_t memorySize = 0;
  for (std::string_view part : codec_->memory) memorySize += part.size();
  PackMoment(world, rngState, memorySize, codec_->packed);
  std::string moment = codec_->Compress(codec_->packed, codec_->memory);
  const std::size_t size = moment.capacity();
  // Thinned until it fits; a moment that fits beside the first alone waits for
  // a spacing that has room for it.
  while (bytes_ + size > budget_ && moments_.size() > 1) Thin();
  if (bytes_ + size > budget_ || (!moments_.empty() && (tick - First()) % spacing_ != 0)) return false;
  moments_.emplace(tick, std::move(moment));
  bytes_ += size;
  peak_ = std::max(peak_, bytes_);
  if (costShare_ > 0) LimitCostAfter(start, tick);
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
