// What the log's other forms cost the log's thread per busy tick: the
// designed text alone, then in UTF-8 with LF and tick numbers, then
// compressed with zstd on the log's thread or with a few workers (the
// argument). The busy tick of BusyTick.h.
#include <benchmark/benchmark.h>

#include <memory>

#include "log/LogFormatter.h"
#include "log/LogRecord.h"
#include "log/ReformedFormatter.h"
#if VIRMAL_WITH_ZSTD
#include "log/ZstdFormatter.h"
#endif
#include "BusyTick.h"

namespace {

using namespace virmal;

void Run(benchmark::State& state, LogFormatter& formatter) {
  const LogBatch& batch = bench::BusyTick().batch;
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
