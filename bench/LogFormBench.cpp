// What the log's other forms cost the log's thread per busy tick: the
// designed text alone, then in UTF-8 with LF and tick numbers, then
// compressed with zstd on the log's thread or with a few workers (the
// argument). A 200 x 200 opening tick of sieges, as FormatBench makes it.
#include <benchmark/benchmark.h>

#include <memory>

#include "log/LogFormatter.h"
#include "log/LogRecord.h"
#include "log/ReformedFormatter.h"
#if VIRMAL_WITH_ZSTD
#include "log/ZstdFormatter.h"
#endif
#include "world/Random.h"

namespace {

using namespace virmal;

StateName SomeName(Rng& rng) {
  StateName name;
  name.size = 4;
  for (int k = 0; k < 4; ++k) name.bytes[k] = static_cast<char>(166 + rng.Random(90));
  return name;
}

void Add(LogBatch& batch, uint8_t kind, const StateName& a, const StateName& b, int32_t x, int32_t y) {
  LogRecord& r = batch.Add(kind);
  r.a = a;
  r.b = b;
  r.x = x;
  r.y = y;
}

const LogBatch& BusyTick() {
  static LogBatch batch = [] {
    LogBatch b;
    Rng rng(12345);
    for (int siege = 0; siege < 7000; ++siege) {
      const StateName attacker = SomeName(rng), city = SomeName(rng);
      Add(b, LogRecord::kSiegeBegins, attacker, city, static_cast<int32_t>(rng.Random(3000)),
          static_cast<int32_t>(rng.Random(3000)));
      Add(b, LogRecord::kFortressLevel, {}, {}, static_cast<int32_t>(rng.Random(12)), 0);
      for (uint32_t round = rng.Random(4); round > 0; --round) {
        Add(b, LogRecord::kKills, attacker, city, static_cast<int32_t>(rng.Random(400)),
            static_cast<int32_t>(rng.Random(400)));
      }
      Add(b, LogRecord::kTookCity, attacker, {}, static_cast<int32_t>(1 + rng.Random(200)),
          static_cast<int32_t>(1 + rng.Random(200)));
    }
    return b;
  }();
  return batch;
}

void Run(benchmark::State& state, LogFormatter& formatter) {
  const LogBatch& batch = BusyTick();
  ByteBuffer out;
  std::size_t plain = 0;
  {
    ByteBuffer text;
    FormatBatch(batch, text);
    plain = text.size;
  }
  std::size_t written = 0;
  for (auto _ : state) {
    out.size = 0;
    formatter.Format(batch, true, out);
    written += out.size;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain));
  state.counters["ratio"] = written ? static_cast<double>(state.iterations() * plain) / written : 0;
}

void BM_LogDesigned(benchmark::State& state) {
  Cp1251Formatter formatter;
  Run(state, formatter);
}
BENCHMARK(BM_LogDesigned)->Unit(benchmark::kMillisecond);

void BM_LogUtf8LfTicks(benchmark::State& state) {
  ReformedFormatter formatter(std::make_unique<Cp1251Formatter>(), LogTextForm{true, true, true}, 1);
  Run(state, formatter);
}
BENCHMARK(BM_LogUtf8LfTicks)->Unit(benchmark::kMillisecond);

#if VIRMAL_WITH_ZSTD
void BM_LogZstd(benchmark::State& state) {
  ZstdFormatter formatter(std::make_unique<Cp1251Formatter>(), 1, static_cast<int>(state.range(0)));
  Run(state, formatter);
}
BENCHMARK(BM_LogZstd)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
