// The sweep's command line, read with CLI11.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <ostream>

#include "base/ParseWhole.h"
#include "base/ReadFile.h"
#include "base/ReplaceFile.h"
#include "sweep/ResultFile.h"
#include "sweep/Sweep.h"
#include "tick/parallel/Workers.h"

namespace virmal::sweep {
namespace {

// One line for a bad argument, as the rest of the program reports one.
int Refuse(std::ostream& err, const std::string& problem) {
  err << "virmal sweep: " << problem << " (see virmal sweep --help)\n";
  return 2;
}

// K of the task from the scheduler's variable, when --shards gives N.
bool ShardFromEnvironment(uint64_t count, Shard& shard, std::string& error) {
  // The first variable that is set decides. If its value is bad the call fails, and the second one
  // is not tried.
  for (const char* name : {"SLURM_ARRAY_TASK_ID", "JOB_COMPLETION_INDEX"}) {
    const char* value = std::getenv(name);
    if (!value) continue;
    // K and N are joined into the text form of --shard, so both ways of naming a shard go through
    // the same parser: a count of 8 and a variable of 3 give "3/8".
    if (!ParseShard(std::string(value) + "/" + std::to_string(count), shard, error)) {
      error = std::string(name) + "=" + value + ": " + error;
      return false;
    }
    return true;
  }
  error = "--shards needs --shard K/N, or SLURM_ARRAY_TASK_ID or JOB_COMPLETION_INDEX to give K";
  return false;
}

// The largest tick cap: a plan's TOML holds integers of 64 bits with a sign.
constexpr uint64_t kMaxTickCap = INT64_MAX;

// A count given on the command line; 0 is let through to the checks that
// name what it would mean.
bool TakeCount(const CLI::App& app, const std::string& flag, const std::string& text, uint64_t hi,
               std::optional<uint64_t>& value, std::string& error) {
  // An option not given leaves `value` empty, which callers tell apart from a given 0.
  if (app.count(flag) == 0) return true;
  uint64_t n = 0;
  // The whole text has to be a number in range. The message asks for 1 or more although 0 passes
  // here: --shards 0 gets its own refusal in RunSweep, and --ticks 0 goes into the plan before
  // CheckPlan looks at it.
  if (!base::ParseWhole(text, uint64_t{0}, hi, n)) {
    error = flag + " " + text + ": a whole number from 1 to " + std::to_string(hi) + " is needed";
    return false;
  }
  value = n;
  return true;
}

}  // namespace

const char* SweepUsageLine() {
  return "virmal sweep --maps RxC,... --seeds A-B,... [--ticks T] --out DIR [--series] [--jobs J] ...\n"
         "virmal sweep merge DIR            (see virmal sweep --help)\n";
}

// Works in stages: declare the options, parse, turn the count texts into numbers, then either
// merge or build the settings and run the plan. Each stage returns at its first problem through
// Refuse, with status 2, before RunPlan or MergeShards has been called.
int RunSweep(int argc, char** argv, const SweepHooks& hooks, std::ostream& out, std::ostream& err) {
  CLI::App app("Runs every map of a plan with every seed, each to its end or the tick cap, and writes\n"
               "one row per run to DIR/runs.csv, a row per run and tick to DIR/series.csv (--series)\n"
               "and a chart to DIR/summary.png. The same command again resumes a stopped sweep.\n",
               "virmal sweep");
  app.footer("\nFor example: virmal sweep --maps 20x30,50x50 --seeds 1-1000 --series --out results\n"
             "Exit status: 0 done; 1 a file could not be written; 2 a bad plan or argument (nothing is\n"
             "touched); 128 + the signal after SIGINT, SIGTERM or SIGHUP (a closed terminal): the\n"
             "finished runs are kept, the files written are whole, and the same command resumes.");
  // Counts are read as text: CLI11 takes -1 for an unsigned number.
  std::string maps, seeds, planFile, dir, shardText, ticksText, shardsText, mergeShardsText;
  // Empty means the option was not given; the plan's own cap or the default shard then stands.
  std::optional<uint64_t> ticks, shards;
  int jobs = Workers::Cores();
  bool series = false, keepLogs = false, keepDumps = false, quiet = false, noChart = false;
  app.add_option("--maps", maps, "map sizes, ROWSxCOLS, comma-separated (each side 1 to 200)")->type_name("LIST");
  app.add_option("--seeds", seeds, "seeds and ranges FIRST-LAST, comma-separated (0 to 4294967295)")->type_name("LIST");
  app.add_option("--ticks", ticksText, "the tick cap of a run, default 100000 (it ends sooner once it is over)")->type_name("T");
  app.add_option("--plan", planFile, "the plan from a TOML file (keys maps, seeds, ticks, series)")->type_name("FILE");
  app.add_option("--out", dir, "the directory of the results")->type_name("DIR");
  app.add_flag("--series", series, "also DIR/series.csv: one row per run and tick");
  app.add_flag("--keep-logs", keepLogs, "write each run's event log to DIR/logs/run-ID.log");
  app.add_flag("--keep-dumps", keepDumps, "write each run's final world to DIR/dumps/run-ID.dump");
  app.add_option("--jobs", jobs, "runs at once, one per thread (default: one per core)")->type_name("J");
  app.add_option("--shard", shardText, "run only the runs with run_id % N == K and write DIR/runs-K-of-N.csv")->type_name("K/N");
  app.add_option("--shards", shardsText, "N for --shard, with K from SLURM_ARRAY_TASK_ID or JOB_COMPLETION_INDEX")->type_name("N");
  app.add_flag("--no-chart", noChart, "do not draw DIR/summary.png");
  app.add_flag("--quiet", quiet, "no progress on the terminal and no summary line");

  // The subcommand is optional to CLI11, so a command line without it is a plain sweep.
  CLI::App* merge = app.add_subcommand("merge", "checks that every shard of DIR's plan is there, every run once, and\n"
                                                "writes DIR/runs.csv, DIR/series.csv and DIR/summary.png from them");
  // Merge has its own variables because its options are parsed by the subcommand: --shards and
  // --quiet exist on both sides and must not overwrite each other.
  std::string mergeDir;
  std::optional<uint64_t> mergeShards;
  bool mergeQuiet = false, mergeNoChart = false;
  merge->footer("\nExit status: 0 written; 1 a file could not be written; 2 a shard missing or damaged, or\n"
                "no sweep in DIR (nothing is written).");
  // CLI11 asks for a required option of a subcommand only when that subcommand is used, so a plain
  // sweep needs no DIR here.
  merge->add_option("DIR", mergeDir, "the sweep's directory")->required()->type_name("");
  merge->add_option("--shards", mergeShardsText, "the number of shards (default: found from the shards' files)")->type_name("N");
  merge->add_flag("--no-chart", mergeNoChart, "do not draw DIR/summary.png");
  merge->add_flag("--quiet", mergeQuiet, "no summary line");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    // Refuse adds its hint and a line end after the text, so a line end already there would split
    // the message in two.
    if (!what.empty() && what.back() == '\n') what.pop_back();
    return Refuse(err, what);
  }

  std::string error;
  // The third call asks `merge`, not `app`, as each counts only its own options. The chain stops
  // at the first bad count, whose message is the one shown.
  if (!TakeCount(app, "--ticks", ticksText, kMaxTickCap, ticks, error) ||
      !TakeCount(app, "--shards", shardsText, UINT64_MAX, shards, error) ||
      !TakeCount(*merge, "--shards", mergeShardsText, UINT64_MAX, mergeShards, error))
    return Refuse(err, error);

  // A merge returns from this block, so the checks below on the plan, --out and --jobs hold for a
  // sweep only.
  if (merge->parsed()) {
    MergeSettings settings;
    settings.dir = mergeDir;
    // Passed on even when empty, which leaves the number of shards to be found from the files.
    settings.shards = mergeShards;
    settings.quiet = mergeQuiet;
    settings.chart = !mergeNoChart;
    if (mergeShards && *mergeShards == 0) return Refuse(err, "--shards must be at least 1");
    return MergeShards(settings, hooks, out, err);
  }

  SweepSettings settings;
  if (!planFile.empty()) {
    // Of the options that describe the plan, --series is left out of this list, as it can add to a
    // plan file. A plan file together with --ticks 500, for example, is refused rather than one of
    // the two silently winning.
    for (const auto& [given, flag] : {std::pair{!maps.empty(), "--maps"}, std::pair{!seeds.empty(), "--seeds"},
                                      std::pair{ticks.has_value(), "--ticks"}}) {
      if (given) return Refuse(err, std::string(flag) + " cannot be given with --plan, which holds the whole plan");
    }
    std::string text;
    if (!base::ReadFileUpTo(planFile, kPlanFileLimit, text, error)) return Refuse(err, "--plan " + error);
    if (!ParsePlanToml(text, planFile, settings.plan, error)) return Refuse(err, error);
  } else {
    // Parsed only when given, so a missing option leaves the plan's list as it was built and
    // CheckPlan judges the result. The test is on count(), so an empty text that was given still
    // reaches the parser.
    if (app.count("--maps") && !ParseMaps(maps, settings.plan.maps, error)) return Refuse(err, "--maps: " + error);
    if (app.count("--seeds") && !ParseSeeds(seeds, settings.plan.seeds, error)) return Refuse(err, "--seeds: " + error);
    if (ticks) settings.plan.tickCap = *ticks;
  }
  // The flag can only switch the series on: without it, a plan file that asks for the series keeps
  // it.
  if (series) settings.plan.series = true;
  // Has to come after both ways of filling the plan and after --series, so that it sees the plan
  // exactly as it will run.
  if (!CheckPlan(settings.plan, error)) return Refuse(err, error);
  if (dir.empty()) return Refuse(err, "--out DIR is needed: the directory of the results");
  if (jobs < 1) return Refuse(err, "--jobs must be at least 1");

  if (!shardText.empty()) {
    if (!ParseShard(shardText, settings.shard, error)) return Refuse(err, "--shard: " + error);
    // Giving N twice is allowed when both agree: --shard 3/8 with --shards 8 passes, with --shards
    // 16 it is refused.
    if (shards && *shards != settings.shard.count)
      return Refuse(err, "--shard " + shardText + " and --shards " + std::to_string(*shards) + " disagree");
  } else if (shards) {
    // Reached only without --shard, so the scheduler's variables are never read when K was given
    // by hand. With neither option the shard stays as the settings start it.
    if (*shards == 0) return Refuse(err, "--shards must be at least 1");
    if (!ShardFromEnvironment(*shards, settings.shard, error)) return Refuse(err, error);
  }
  settings.dir = dir;
  // Never more threads than cores.
  settings.jobs = std::min(jobs, Workers::Cores());
  settings.keepLogs = keepLogs;
  settings.keepDumps = keepDumps;
  settings.quiet = quiet;
  settings.chart = !noChart;
  // The result is the exit status: RunPlan returns 2 for a directory it refuses, 1 for a failure
  // on the way, and 128 plus the signal when stopped.
  return RunPlan(settings, hooks, out, err);
}

}  // namespace virmal::sweep
