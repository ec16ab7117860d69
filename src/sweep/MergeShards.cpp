// `virmal sweep merge DIR`: the shards' files into the files of one sweep,
// after checking that every run of the plan is there exactly once.
#include <dirent.h>
#include <map>
#include <ostream>
#include <set>
#include <sys/stat.h>
#include <vector>

#include "base/ReadFile.h"
#include "base/ReplaceFile.h"
#include "sweep/Crc32.h"
#include "sweep/ResultCheck.h"
#include "sweep/ResultFile.h"
#include "sweep/Results.h"
#include "sweep/Rows.h"
#include "sweep/ShardStreams.h"
#include "sweep/Sweep.h"
#include "sweep/SweepDir.h"

namespace virmal::sweep {
namespace {

int Refuse(std::ostream& err, const std::string& problem) {
  err << "virmal sweep merge: " << problem << "\n";
  return 2;
}

// N of a file named runs-K-of-N.csv.
bool ShardCountOf(std::string_view name, uint64_t& count) {
  Shard shard;
  std::string error;
  const std::string_view head = "runs-", tail = ".csv";
  if (name.size() <= head.size() + tail.size() || name.substr(0, head.size()) != head ||
      name.substr(name.size() - tail.size()) != tail)
    return false;
  std::string middle(name.substr(head.size(), name.size() - head.size() - tail.size()));
  const std::size_t of = middle.find("-of-");
  if (of == std::string::npos) return false;
  middle.replace(of, 4, "/");
  if (!ParseShard(middle, shard, error)) return false;
  count = shard.count;
  return true;
}

// The counts N of the runs-K-of-N.csv files in `dir`.
std::set<uint64_t> ShardCounts(const std::string& dir) {
  std::set<uint64_t> counts;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return counts;
  while (const dirent* entry = ::readdir(d)) {
    uint64_t count = 0;
    if (ShardCountOf(entry->d_name, count)) counts.insert(count);
  }
  ::closedir(d);
  return counts;
}

// The lines of one shard's runs file: its header, then run K, K + N, ... in
// order, and the bytes its check file gives.
bool ReadShardRuns(const std::string& dir, const Plan& plan, const Shard& shard, const ResultCheck& check,
                   std::vector<std::string>& rows, std::string& error) {
  const std::string name = shard.FileName("runs", ".csv");
  const std::string path = InDir(dir, name);
  const std::string checkPath = InDir(dir, CheckFileName(shard));
  const FileSum* sum = check.Find(name);
  if (!sum) {
    error = checkPath + " does not name " + name;
    return false;
  }
  // No more than the check file says is there; the fields are checked
  // first, as they name what is wrong.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > sum->bytes) {
    error = ChangedFile(path, checkPath);
    return false;
  }
  std::string text;
  if (!base::ReadFileUpTo(path, sum->bytes, text, error)) {
    error = "cannot read " + error;
    return false;
  }
  if (text.compare(0, kRunsHeader.size(), kRunsHeader) != 0) {
    error = path + " does not begin with the header of runs.csv";
    return false;
  }
  rows.clear();
  std::size_t start = kRunsHeader.size();
  while (start < text.size()) {
    const std::size_t eol = text.find('\n', start);
    if (eol == std::string::npos) {
      error = path + " ends in the middle of a line";
      return false;
    }
    const std::string_view line(text.data() + start, eol + 1 - start);
    const uint64_t id = shard.index + rows.size() * shard.count;
    if (id >= plan.RunCount() || !RowFitsRun(line, RunAt(plan, id))) {
      error = path + " line " + std::to_string(rows.size() + 2) + " is not the row of run " + std::to_string(id) +
              " of the plan";
      return false;
    }
    rows.emplace_back(line);
    start = eol + 1;
  }
  if (rows.size() != shard.RunCount(plan)) {
    error = path + " holds " + std::to_string(rows.size()) + " runs of the shard's " +
            std::to_string(shard.RunCount(plan));
    return false;
  }
  // What the rows' own fields cannot show: a changed count, name or leader.
  return MatchesSum(text, *sum, path, checkPath, error);
}

// The next line of a shard's series file, which must be of run `id`, tick `tick`.
bool NextTickRow(ShardStreams& inputs, uint64_t k, uint64_t id, uint64_t tick, std::string& line,
                 std::string& error) {
  const std::string& path = inputs.Path(k);
  switch (inputs.Next(k, line, error)) {
    case ShardStreams::Got::kLine:
      break;
    case ShardStreams::Got::kEnd:
      error = path + " ends before run " + std::to_string(id) + " tick " + std::to_string(tick);
      return false;
    case ShardStreams::Got::kCut:
      error = path + " ends in the middle of a line";
      return false;
    case ShardStreams::Got::kFailed:
      return false;
  }
  const std::string expected = std::to_string(id) + "," + std::to_string(tick) + ",";
  if (line.compare(0, expected.size(), expected) != 0) {
    error = path + " holds '" + line.substr(0, 40) + "' where run " + std::to_string(id) + " tick " +
            std::to_string(tick) + " belongs";
    return false;
  }
  line += '\n';
  return true;
}

enum class Merged { kDone, kBadShard, kNotWritten };

// The shards' series, run by run in run_id order, streamed: a series can be
// far larger than memory. `rows` are the shards' checked runs, which say
// how many ticks each run has; each shard's bytes are summed as they are
// read and must be those of its check file before `series` is closed.
Merged MergeSeries(const std::string& dir, const Plan& plan, const std::vector<std::vector<std::string>>& rows,
                   const std::vector<ResultCheck>& checks, ResultFile& series, const std::string& seriesPath,
                   std::string& error) {
  const uint64_t count = rows.size();
  std::vector<std::string> paths(count);
  for (uint64_t k = 0; k < count; ++k) paths[k] = InDir(dir, Shard{k, count, false}.FileName("series", ".csv"));
  ShardStreams inputs(std::move(paths), MergeOpenFileBudget());
  std::vector<FileSum> read(count);
  auto take = [&](uint64_t k, const std::string& line) {
    read[k].bytes += line.size() + 1;
    read[k].crc = Crc32("\n", Crc32(line, read[k].crc));
  };
  std::string line;
  for (uint64_t k = 0; k < count; ++k) {
    const ShardStreams::Got got = inputs.Next(k, line, error);
    if (got == ShardStreams::Got::kFailed) return Merged::kBadShard;
    if (got != ShardStreams::Got::kLine || line + "\n" != kSeriesHeader) {
      error = inputs.Path(k) + " does not begin with the header of series.csv";
      return Merged::kBadShard;
    }
    take(k, line);
  }
  if (!series.Open(seriesPath, error) || !series.Write(kSeriesHeader, error)) return Merged::kNotWritten;
  for (uint64_t id = 0; id < plan.RunCount(); ++id) {
    const uint64_t k = id % count;
    RowHead head;
    const std::string& row = rows[k][id / count];
    ParseRowHead(std::string_view(row).substr(0, row.size() - 1), head);
    for (uint64_t tick = 1; tick <= head.ticks; ++tick) {
      if (!NextTickRow(inputs, k, id, tick, line, error)) return Merged::kBadShard;
      take(k, line.substr(0, line.size() - 1));
      if (!series.Write(line, error)) return Merged::kNotWritten;
    }
  }
  for (uint64_t k = 0; k < count; ++k) {
    const ShardStreams::Got got = inputs.Next(k, line, error);
    if (got == ShardStreams::Got::kFailed) return Merged::kBadShard;
    if (got != ShardStreams::Got::kEnd) {
      error = inputs.Path(k) + " holds rows after the last run of its shard";
      return Merged::kBadShard;
    }
    const Shard shard{k, count, false};
    const FileSum* sum = checks[k].Find(shard.FileName("series", ".csv"));
    const std::string checkPath = InDir(dir, CheckFileName(shard));
    if (!sum) {
      error = checkPath + " does not name " + shard.FileName("series", ".csv");
      return Merged::kBadShard;
    }
    if (read[k].bytes != sum->bytes || read[k].crc != sum->crc) {
      error = ChangedFile(inputs.Path(k), checkPath);
      return Merged::kBadShard;
    }
  }
  return Merged::kDone;
}

}  // namespace

int MergeShards(const MergeSettings& s, const SweepHooks& hooks, std::ostream& out, std::ostream& err) {
  Plan plan;
  std::string error;
  if (!ReadSweepPlan(s.dir, plan, error)) return Refuse(err, error);
  uint64_t count = 0;
  if (s.shards) {
    count = *s.shards;
  } else {
    const std::set<uint64_t> counts = ShardCounts(s.dir);
    if (counts.empty()) return Refuse(err, s.dir + " holds no shard (no runs-K-of-N.csv)");
    if (counts.size() > 1) {
      std::string list;
      for (uint64_t n : counts) list += (list.empty() ? "" : ", ") + std::to_string(n);
      return Refuse(err, s.dir + " holds shards of " + list + ": give --shards N");
    }
    count = *counts.begin();
  }

  // Every shard's files are there before anything is held for them: a count
  // given by mistake (--shards 100000000000) stops at the first missing one.
  for (uint64_t k = 0; k < count; ++k) {
    const Shard shard{k, count, false};
    const std::string path = InDir(s.dir, shard.FileName("runs", ".csv"));
    const std::string name = "shard " + std::to_string(k) + "/" + std::to_string(count);
    if (!FileExists(path)) return Refuse(err, name + " is missing (" + path + "); run it again");
    if (plan.series && !FileExists(InDir(s.dir, shard.FileName("series", ".csv"))))
      return Refuse(err, name + " has no " + InDir(s.dir, shard.FileName("series", ".csv")) + "; delete " + path +
                             " and run it again");
  }
  // Every shard's runs are read and checked before anything is written.
  std::vector<std::vector<std::string>> rows(count);
  std::vector<ResultCheck> checks(count);
  for (uint64_t k = 0; k < count; ++k) {
    const Shard shard{k, count, false};
    if (!ReadResultCheck(s.dir, plan, shard, checks[k], error) ||
        !ReadShardRuns(s.dir, plan, shard, checks[k], rows[k], error))
      return Refuse(err, error);
  }

  const uint64_t total = plan.RunCount();
  const std::string runsPath = InDir(s.dir, "runs.csv");
  const std::string seriesPath = plan.series ? InDir(s.dir, "series.csv") : "";
  ResultFile runs, series;
  if (plan.series) {
    switch (MergeSeries(s.dir, plan, rows, checks, series, seriesPath, error)) {
      case Merged::kDone:
        break;
      case Merged::kBadShard:
        return Refuse(err, error);
      case Merged::kNotWritten:
        err << "virmal sweep merge: " << error << "\n";
        return 1;
    }
  }
  bool ok = runs.Open(runsPath, error) && runs.Write(kRunsHeader, error);
  for (uint64_t id = 0; ok && id < total; ++id) ok = runs.Write(rows[id % count][id / count], error);
  if (!ok || !CommitResults(runs, runsPath, plan.series ? &series : nullptr, seriesPath, plan,
                            InDir(s.dir, CheckFileName(Shard{})), error)) {
    err << "virmal sweep merge: " << error << "\n";
    return 1;
  }
  if (s.chart && hooks.drawChart && !DrawSummary(hooks, runsPath, seriesPath, InDir(s.dir, "summary.png"), error)) {
    err << "virmal sweep merge: " << error << "\n";
    return 1;
  }
  if (s.quiet) return 0;
  out << "virmal sweep merge: " << total << " runs of " << count << " shards: " << runsPath << "\n" << std::flush;
  if (out) return 0;
  err << "virmal sweep merge: cannot write the summary line on standard output\n";
  return 1;
}

}  // namespace virmal::sweep
