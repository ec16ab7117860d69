#include "shell/Headless.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <csignal>
#include <memory>
#include <ostream>
#include <thread>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "log/EventLog.h"
#include "log/LogSink.h"
#include "log/Utf8.h"
#include "driver/RunLoop.h"
#include "driver/StopRequest.h"
#include "shell/LoadWorld.h"
#include "shell/Moments.h"
#include "shell/OpenLog.h"
#include "shell/Progress.h"
#include "shell/Recording.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"
#include "world/Tally.h"

namespace virmal {
namespace {

// What the headless runner does after each tick: the video's frame and the progress line.
class HeadlessHook : public RunHook {
 public:
  HeadlessHook(RunRecording& recording, std::optional<ProgressLine>& progress, const uint64_t& ticksBefore,
               MomentWriter& moments, const Rng& rng, std::ostream& err)
      : recording_(recording), progress_(progress), ticksBefore_(ticksBefore), moments_(moments), rng_(rng), err_(err) {}

  bool AfterTick(const World& world, const TickResult&) override {
    ++ran_;
    if (!recording_.AfterTick(ticksBefore_ + ran_, error_)) return false;
    WriteMoments(world);
    if (progress_) progress_->Update(world.TicksDone, ProgressLine::Clock::now());
    return true;
  }
  // --dump-at and --png-at of the tick reached; a file that cannot be written
  // is told at once and the run goes on, so that the others are written.
  void WriteMoments(const World& world) {
    std::string error;
    if (moments_.Write(world, rng_.State(), error)) return;
    if (progress_) progress_->Clear();
    err_ << "virmal: cannot write the " << error << "\n";
    momentsFailed_ = true;
  }
  const std::string& Error() const { return error_; }
  bool MomentsFailed() const { return momentsFailed_; }

 private:
  RunRecording& recording_;
  std::optional<ProgressLine>& progress_;
  const uint64_t& ticksBefore_;
  MomentWriter& moments_;
  const Rng& rng_;
  std::ostream& err_;
  uint64_t ran_ = 0;
  std::string error_;
  bool momentsFailed_ = false;
};

struct Summary {
  uint64_t ticks = 0;  // run by this program, since the start or the load
  bool over = false;
  uint32_t seed = 0;  // for a loaded world: the generator's state the dump held
  bool loaded = false;
};

void PrintSummary(std::ostream& out, const World& world, const Summary& s) {
  const Tally tally = TallyWorld(world);
  out << "ticks " << s.ticks << " over " << (s.over ? "yes" : "no");
  // A loaded run's own ticks are not the world's, and the state it loaded is no seed.
  if (s.loaded) {
    out << " tick_reached " << world.TicksDone << " rng_at_load " << s.seed;
  } else {
    out << " seed " << s.seed;
  }
  out << " states " << tally.states << " biggest "
      << (tally.leader ? Cp1251ToUtf8(tally.leader->Name.View()) : std::string("-")) << " size " << tally.leaderSize
      << "\n";
}

}  // namespace

int RunHeadless(const Options& options, HeadlessPicture* picture, std::ostream& out, std::ostream& err) {
  auto world = std::make_unique<World>();
  Rng rng;
  Summary summary;

  // Everything that can be refused is checked before any file is touched.
  if (options.load) {
    std::string error;
    uint32_t state = 0;
    if (!LoadWorld(*options.load, *world, state, error)) {
      err << "virmal: " << error << "\n";
      return 2;
    }
    if ((options.rows && *options.rows != world->N) || (options.cols && *options.cols != world->M)) {
      err << "virmal: --rows/--cols disagree with the dump " << *options.load << ", which holds " << world->N << " x "
          << world->M << "\n";
      return 2;
    }
    rng.SetState(state);
    summary.seed = state;
    summary.loaded = true;
  } else {
    world->N = *options.rows;
    world->M = *options.cols;
    summary.seed = options.seed ? *options.seed : ClockSeed();
    rng.SetState(summary.seed);
    if (!options.seed && !options.quiet) err << "virmal: seed " << summary.seed << "\n";
  }
  {
    std::string error;
    if (!CheckMoments(options, world->TicksDone, error)) {
      err << "virmal: " << error << "\n";
      return 2;
    }
  }
  // Cell sizes as the start button computes them from the picture.
  world->CellW = options.pictureWidth / world->M;
  world->CellH = options.pictureHeight / world->N;

  // Threads: the run's team and the log's own first; zstd's workers and the
  // video's encoder share the cores left, never more threads than cores.
  // The team's real size: a map too small to share, or more threads asked
  // than a tick can use, leaves cores to the others.
  const int32_t teamThreads = options.threads ? TickThreadsFor(*world, *options.threads) : DefaultTickThreadsFor(*world);
  const int32_t spare = SpareCores(teamThreads + 1);
  const bool compressed = options.log != kLogToStdout && !WritesNoLog(options) && CompressedLogName(options.log);
  const int32_t zstdWorkers = compressed ? std::min(options.record.file ? spare / 2 : spare, 4) : 0;

  // The default name empties an earlier run's log unasked; the user hears of it.
  if (!options.logNamed && !options.quiet) {
    struct stat info {};
    if (::stat(options.log.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
      err << "virmal: emptying " << options.log << ", the log of an earlier run (" << info.st_size
          << " bytes); --log FILE writes elsewhere\n";
  }
  EventLog log;
  std::string error;
  std::unique_ptr<LogOutput> logOutput =
      WritesNoLog(options) ? nullptr : OpenHeadlessLog(options, world->TicksDone + 1, zstdWorkers, error);
  if (!logOutput && !WritesNoLog(options)) {
    err << "virmal: cannot prepare the " << error << "\n";
    return 1;
  }
  log.UseOutput(std::move(logOutput));
  // A reader of the piped log that goes away is a failed write, reported as
  // such, not a signal that would end the run before its dump.
  if (options.log == kLogToStdout) std::signal(SIGPIPE, SIG_IGN);
  RunRecording recording(options.record, picture);
  if (!recording.Start(teamThreads + 1 + zstdWorkers, error)) {
    err << "virmal: cannot write the video " << error << "\n";
    log.Close();
    return 1;
  }
  if (!options.load) GenerateWorld(*world, rng);

  MapCanvas* canvas = picture ? &picture->Canvas() : nullptr;
  if (picture) picture->Watch(*world);
  // No team where it would not make the run faster.
  const std::unique_ptr<TickTeam> team = teamThreads > 1 ? std::make_unique<TickTeam>(teamThreads) : nullptr;
  // Only for a person watching: never into a file or a pipe, where it would be noise.
  std::optional<ProgressLine> progress;
  if (!options.quiet && options.log != kLogToStdout && isatty(STDOUT_FILENO) && isatty(STDERR_FILENO))
    progress.emplace(err, world->TicksDone, options.ticks, ProgressLine::Clock::now());
  int status = 0;
  // The reader of --log - went away (head had its lines): not a failure of the run.
  bool readerGone = false;
  MomentWriter moments(options, picture);
  HeadlessHook hook(recording, progress, summary.ticks, moments, rng, err);
  hook.WriteMoments(*world);  // tick 0, or the loaded world's
  const LoopResult loop =
      RunTicks({*world, rng, log, canvas, team.get()}, {options.ticks, &StopFlag()}, &hook);
  summary.ticks += loop.ticks;
  if (loop.end == LoopEnd::kLogFailed && options.log == kLogToStdout &&
      log.LastError() == DescribeLogFault("on standard output", EPIPE)) {
    readerGone = true;
  } else if (loop.end == LoopEnd::kLogFailed) {
    // The failed bytes are an earlier tick's, written while this one ran.
    if (progress) progress->Clear();
    err << "virmal: cannot write the " << log.LastError() << "; stopped after tick " << world->TicksDone << "\n";
    status = 1;
  } else if (loop.end == LoopEnd::kHook) {
    if (progress) progress->Clear();
    err << "virmal: cannot write the video " << hook.Error() << "; stopped after tick " << world->TicksDone << "\n";
    status = 1;
  } else if (loop.end == LoopEnd::kOver) {
    summary.over = true;
  }
  if (progress) progress->Clear();
  if (hook.MomentsFailed()) status = 1;
  if (const std::vector<uint64_t> unreached = moments.Unreached(world->TicksDone); !unreached.empty()) {
    if (summary.over) {
      err << "virmal: one state owns the map after tick " << world->TicksDone << "; ticks " << TickListText(unreached)
          << " of --dump-at/--png-at are never reached\n";
    } else {
      err << "virmal: the run stopped after tick " << world->TicksDone << "; ticks " << TickListText(unreached)
          << " of --dump-at/--png-at are not written\n";
    }
    // Stopped by a signal (or a reader that went away), the run says so by its status.
    if (loop.end != LoopEnd::kStop && !readerGone) status = 1;
  }

  if (!log.Close() && status == 0 && !readerGone) {
    err << "virmal: cannot write the " << log.LastError() << "\n";
    status = 1;
  }
  // The world after the last complete tick is written even when the log failed.
  if (options.dump && !SaveDump(*options.dump, *world, rng.State(), error)) {
    err << "virmal: cannot write the " << error << "\n";
    status = 1;
  }
  if (!recording.Finish(summary.ticks, error)) {
    err << "virmal: cannot write the video " << error << "\n";
    status = 1;
  }
  if (picture && options.png && !picture->SavePng(*options.png, error)) {
    err << "virmal: cannot write the picture " << error << "\n";
    status = 1;
  }
  // With the log on stdout, the summary goes where the messages go.
  std::ostream& summaryOut = options.log == kLogToStdout ? err : out;
  PrintSummary(summaryOut, *world, summary);
  // A full disk or a closed pipe shows only when the line is flushed.
  if (!summaryOut.flush() && &summaryOut == &out) {
    err << "virmal: cannot write the summary line on standard output\n";
    if (status == 0) status = 1;
  }
  if (status == 0 && StopRequested()) status = 128 + StopRequested();
  if (status == 0 && readerGone) status = 128 + SIGPIPE;
  return status;
}

}  // namespace virmal
