// Making the text of a busy tick's log lines, which the log's thread does
// once per tick: sieges of a few rounds each, as a 200 x 200 opening has them.
#include <benchmark/benchmark.h>

#include "log/LogRecord.h"
#include "world/Random.h"

namespace {

using namespace virmal;

StateName Name(Rng& rng) {
  StateName name;
  name.size = 4;
  for (int k = 0; k < 4; ++k) name.bytes[k] = static_cast<char>(166 + rng.Random(90));
  return name;
}

void Line(LogBatch& batch, uint8_t kind, const StateName& a, const StateName& b, int32_t x, int32_t y) {
  LogRecord& r = batch.Add(kind);
  r.a = a;
  r.b = b;
  r.x = x;
  r.y = y;
}

void BM_FormatBatch(benchmark::State& state) {
  LogBatch batch;
  Rng rng(12345);
  int64_t lines = 0;
  for (int siege = 0; siege < 7000; ++siege) {
    const StateName attacker = Name(rng), city = Name(rng);
    // The four opening lines in two records, as EventLog::SiegeBegins makes them.
    Line(batch, LogRecord::kSiegeBegins, attacker, city, static_cast<int32_t>(rng.Random(3000)),
         static_cast<int32_t>(rng.Random(3000)));
    Line(batch, LogRecord::kFortressLevel, {}, {}, static_cast<int32_t>(rng.Random(12)), 0);
    lines += 4;
    for (uint32_t round = rng.Random(4); round > 0; --round) {
      Line(batch, LogRecord::kKills, attacker, city, static_cast<int32_t>(rng.Random(400)),
           static_cast<int32_t>(rng.Random(400)));
      lines += 2;
    }
    Line(batch, LogRecord::kTookCity, attacker, {}, static_cast<int32_t>(1 + rng.Random(200)),
         static_cast<int32_t>(1 + rng.Random(200)));
    lines += 1;
  }
  ByteBuffer text;
  for (auto _ : state) {
    text.size = 0;
    FormatBatch(batch, text);
    benchmark::DoNotOptimize(text.data.get());
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["bytes"] = static_cast<double>(text.size);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size));
}
BENCHMARK(BM_FormatBatch)->Unit(benchmark::kMicrosecond);

}  // namespace
