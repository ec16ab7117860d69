// Making the text of a busy tick's log lines, which the log's thread does
// once per tick: sieges of a few rounds each, as a 200 x 200 opening has them.
#include <benchmark/benchmark.h>

#include "BusyTick.h"
#include "log/LogRecord.h"

namespace {

using namespace virmal;

void BM_FormatBatch(benchmark::State& state) {
  const bench::BusyTickLog& tick = bench::BusyTick();
  const LogBatch& batch = tick.batch;
  ByteBuffer text;
  for (auto _ : state) {
    text.size = 0;
    FormatBatch(batch, text);
    benchmark::DoNotOptimize(text.data.get());
  }
  state.counters["lines"] = static_cast<double>(tick.lines);
  state.counters["bytes"] = static_cast<double>(text.size);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size));
}
BENCHMARK(BM_FormatBatch)->Unit(benchmark::kMicrosecond);

}  // namespace
