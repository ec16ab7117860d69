// The start of a headless run over the long log of an earlier one: open the
// log, make a 200 x 200 world and run its first ticks, as far as the Flush of
// the last of them. Dropping the old log from the page cache takes some
// milliseconds; the rows compare emptying it in Open, on the calling thread
// (0), with leaving it to the background writer's thread (1, what a run
// does), and with no old log at all (2), the floor. BM_LogCeiling times the
// writer alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/RunTick.h"
#include "log/BackgroundLogWriter.h"
#include "log/EventLog.h"
#include "log/FileSink.h"
#include "world/GenerateWorld.h"
#include "BusyTick.h"

namespace {

namespace fs = std::filesystem;
using namespace virmal;

// The size of the log of bench/throughput's run: 200 x 200, 50 ticks.
constexpr std::size_t kOldLogBytes = 71000000;
constexpr int kTicks = 10;

// Writes an old log, left in the page cache as a finished run leaves it.
void WriteOldLog(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  const std::vector<char> block(std::size_t{1} << 20, 'x');
  for (std::size_t done = 0; done < kOldLogBytes; done += block.size()) {
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::abort();
  }
  ::close(fd);
}

void BM_HeadlessStart(benchmark::State& state) {
  const auto emptying = state.range(0) == 0 ? FileSink::kEmptyNow : FileSink::kEmptyBeforeFirstWrite;
  const bool oldLog = state.range(0) != 2;
  std::string pattern = (fs::temp_directory_path() / "virmal-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  const fs::path dir = pattern;
  const std::string path = (dir / "Srag.log").string();
  TickTeam team(Workers::DefaultCount());
  const auto blank = std::make_unique<World>();
  auto world = std::make_unique<World>();
  for (auto _ : state) {
    state.PauseTiming();
    if (oldLog) {
      WriteOldLog(path);
    } else {
      ::unlink(path.c_str());
    }
    *world = *blank;
    world->N = 200;
    world->M = 200;
    Rng rng(12345);
    EventLog log;
    state.ResumeTiming();

    std::string error;
    std::unique_ptr<FileSink> file = FileSink::Open(path, emptying, error);
    if (!file) std::abort();
    log.UseOutput(std::make_unique<BackgroundLogWriter>(std::move(file), path));
    GenerateWorld(*world, rng);
    for (int t = 0; t < kTicks; ++t) {
      if (!RunTick(*world, rng, log, nullptr, &team).LogWritten) state.SkipWithError("the log could not be written");
    }

    state.PauseTiming();
    log.Close();
    state.ResumeTiming();
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_HeadlessStart)
    ->ArgName("emptying")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// How fast the background writer takes busy ticks (BusyTick.h, in the
// recorder's chunks) into a new file, with nothing else to do: the most busy
// ticks a second a run can make before its Takes wait for the log.
void BM_LogCeiling(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "virmal-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  const fs::path dir = pattern;
  const std::string path = (dir / "Srag.log").string();
  const LogBatch& busy = bench::BusyTick().batch;
  constexpr std::size_t kChunk = 4096;  // the recorder's chunk
  constexpr int kTicksPerRun = 20;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ::unlink(path.c_str());
    state.ResumeTiming();
    std::string error;
    std::unique_ptr<FileSink> file = FileSink::Open(path, FileSink::kEmptyBeforeFirstWrite, error);
    if (!file) std::abort();
    BackgroundLogWriter writer(std::move(file), path);
    LogBatch batch;
    batch.Reserve(kChunk);
    for (int t = 0; t < kTicksPerRun; ++t) {
      for (std::size_t k = 0; k < busy.count; ++k) {
        batch.Add(0) = busy.records[k];
        if (batch.count == kChunk) {
          writer.Take(batch, false);
          batch.Reserve(kChunk);  // as the recorder does
        }
      }
      if (!writer.Take(batch, true)) state.SkipWithError("the log could not be written");
    }
    if (!writer.Close()) state.SkipWithError("the log could not be written");
    bytes = fs::file_size(path);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kTicksPerRun),
                                                 benchmark::Counter::kIsRate);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}
BENCHMARK(BM_LogCeiling)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
