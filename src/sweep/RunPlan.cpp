// A sweep of a plan, or of one shard of it, in its directory.
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <unistd.h>

#include "sweep/Journal.h"
#include "sweep/Progress.h"
#include "sweep/ResultCheck.h"
#include "sweep/Results.h"
#include "sweep/RunJobs.h"
#include "driver/StopRequest.h"
#include "sweep/Sweep.h"
#include "sweep/SweepDir.h"

namespace virmal::sweep {
namespace {

int Fail(std::ostream& err, const std::string& problem) {
  err << "virmal sweep: " << problem << "\n";
  return 1;
}

// The summary line, which a script may read: lost on a full disk is a failure.
int Summary(std::ostream& out, std::ostream& err, const std::string& line) {
  out << line << std::flush;
  if (out) return 0;
  return Fail(err, "cannot write the summary line on standard output");
}

}  // namespace

int RunPlan(const SweepSettings& s, const SweepHooks& hooks, std::ostream& out, std::ostream& err) {
  const std::string planToml = PlanToml(s.plan);
  std::string error;
  // Everything that can be refused is refused before anything is touched.
  if (!CheckSweepDir(s.dir, planToml, error) || !PrepareSweepDir(s.dir, planToml, error)) {
    err << "virmal sweep: " << error << "\n";
    return 2;
  }

  const std::string runsPath = InDir(s.dir, s.shard.FileName("runs", ".csv"));
  const std::string seriesPath = s.plan.series ? InDir(s.dir, s.shard.FileName("series", ".csv")) : "";
  const std::string chartPath = InDir(s.dir, "summary.png");
  const bool chart = s.shard.whole && s.chart && hooks.drawChart;
  // The result file is written last, so once it is there the shard is done.
  const std::string journalPath = InDir(s.dir, s.shard.FileName("finished", ".journal"));
  const std::string checkPath = InDir(s.dir, CheckFileName(s.shard));
  if (FileExists(runsPath)) {
    // Done only when they are this plan's tables as they were written.
    if (!VerifyResults(s.dir, s.plan, s.shard, error)) {
      err << "virmal sweep: " << error << "\n";
      return 2;
    }
    // Left by a sweep stopped between writing its results and removing it.
    ::unlink(journalPath.c_str());
    if (chart && !FileExists(chartPath) && !DrawSummary(hooks, runsPath, seriesPath, chartPath, error))
      return Fail(err, error);
    return s.quiet ? 0 : Summary(out, err, "virmal sweep: " + runsPath + " is there already; nothing to run\n");
  }

  Journal journal;
  bool busy = false;
  if (!journal.Open(journalPath, s.plan, s.shard, busy, error)) {
    err << "virmal sweep: " << error << "\n";
    return busy ? 2 : 1;
  }
  // The lock is ours: what a killed run of this shard left half written goes.
  RemoveLeftTemps(s.dir, s.plan, s.shard);
  const uint64_t total = s.shard.RunCount(s.plan);
  const uint64_t kept = journal.Count();

  JobsSetup setup;
  setup.plan = &s.plan;
  setup.shard = s.shard;
  setup.done = journal.Ids();
  setup.jobs = s.jobs;
  const std::string logs = InDir(s.dir, "logs");
  const std::string dumps = InDir(s.dir, "dumps");
  std::error_code ec;
  if ((s.keepLogs && !std::filesystem::create_directories(logs, ec) && ec) ||
      (s.keepDumps && !std::filesystem::create_directories(dumps, ec) && ec))
    return Fail(err, "cannot make " + (s.keepLogs && !std::filesystem::is_directory(logs) ? logs : dumps) + ": " +
                         ec.message());
  setup.files = [&](const PlannedRun& planned) {
    RunFiles files;
    const std::string name = "run-" + std::to_string(planned.id);
    if (s.keepLogs) files.log = InDir(logs, name + ".log");
    if (s.keepDumps) files.dump = InDir(dumps, name + ".dump");
    return files;
  };
  Progress progress(err, !s.quiet && ::isatty(STDERR_FILENO), total, kept);
  setup.finished = [&](FinishedRun& run, std::string& why) {
    progress.Finished();
    if (!journal.Append(run.id, run.row, run.series, why)) return false;
    if (hooks.runKept) hooks.runKept(progress.DoneNow());
    return true;
  };
  setup.progress = [&] { progress.Show(); };

  InstallStopHandlers();
  const RunEnd end = setup.Count() == 0 ? RunEnd::kDone : RunJobs(setup, error);
  progress.End();
  if (end == RunEnd::kFailed) return Fail(err, error);
  if (end == RunEnd::kStopped) {
    const int sig = StopRequested();
    err << "virmal sweep: stopped with " << (kept + progress.DoneNow()) << " of " << total
        << " runs finished; the same command resumes\n";
    return 128 + sig;
  }

  if (!WriteResults(journal, s.plan, s.shard, runsPath, seriesPath, checkPath, error)) return Fail(err, error);
  journal.Remove();
  if (chart && !DrawSummary(hooks, runsPath, seriesPath, chartPath, error)) return Fail(err, error);
  if (!s.quiet) {
    char rate[64];
    const double seconds = progress.Seconds();
    std::snprintf(rate, sizeof rate, "%.1f s, %.1f runs/s", seconds,
                  seconds > 0 ? static_cast<double>(progress.DoneNow()) / seconds : 0.0);
    return Summary(out, err, "virmal sweep: " + std::to_string(total) + " runs (" + std::to_string(progress.DoneNow()) +
                                 " run now, " + std::to_string(kept) + " kept from before) in " + rate + ": " +
                                 runsPath + "\n");
  }
  return 0;
}

}  // namespace virmal::sweep
