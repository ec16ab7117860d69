/*
 * Copies one shard's finished runs from the journal into the runs table and, if asked for, the
 * series table, then puts them in place together with a check file of their sizes and checksums.
 * Any failure on the way returns false before the later steps. The chart is drawn separately from
 * the finished tables.
 */
#include <filesystem>

#include "base/ReplaceFile.h"
#include "sweep/Results.h"
#include "sweep/ResultCheck.h"
#include "sweep/ResultFile.h"
#include "sweep/Rows.h"

namespace virmal::sweep {

bool CommitResults(ResultFile& runs, const std::string& runsPath, ResultFile* series, const std::string& seriesPath,
                   const Plan& plan, const std::string& checkPath, std::string& error) {
  // The check lists bare file names, "out/runs.csv" as "runs.csv", so it does not depend on the
  // directory's path.
  auto name = [](const std::string& path) { return std::filesystem::path(path).filename().string(); };
  // Both tables must close without error before the check is written or either is committed.
  if (!runs.Close(error) || (series && !series->Close(error))) return false;
  ResultCheck check;
  check.plan = PlanIdentity(plan);
  check.files.push_back({name(runsPath), runs.Bytes(), runs.Crc()});
  if (series) check.files.push_back({name(seriesPath), series->Bytes(), series->Crc()});
  // The check first: a kill before the tables take their names leaves a
  // check of files not there yet, which the rerun writes again.
  if (!base::ReplaceFile(checkPath, FormatResultCheck(check), error)) {
    error = "cannot write " + error;
    return false;
  }
  if (series && !series->Commit(error)) return false;
  // The runs table comes last, so it is not committed when the series table failed.
  return runs.Commit(error);
}

bool WriteResults(const Journal& journal, const Plan& plan, const Shard& shard, const std::string& runsPath,
                  const std::string& seriesPath, const std::string& checkPath, std::string& error) {
  ResultFile runs, series;
  if (!runs.Open(runsPath, error) || !runs.Write(kRunsHeader, error)) return false;
  if (!seriesPath.empty() && (!series.Open(seriesPath, error) || !series.Write(kSeriesHeader, error))) return false;
  std::string row, lines;
  // Steps through the shard's own runs in rising order: index 1 of count 3 with 8 runs gives 1, 4
  // and 7.
  for (uint64_t id = shard.index; id < plan.RunCount(); id += shard.count) {
    if (!journal.Read(id, row, lines, error) || !runs.Write(row, error)) return false;
    if (!seriesPath.empty() && !series.Write(lines, error)) return false;
  }
  return CommitResults(runs, runsPath, seriesPath.empty() ? nullptr : &series, seriesPath, plan, checkPath, error);
}

// The caller must make sure that hooks.drawChart is set, since calling an empty std::function
// throws.
bool DrawSummary(const SweepHooks& hooks, const std::string& runsPath, const std::string& seriesPath,
                 const std::string& chartPath, std::string& error) {
  // The chart is replaced whole by the drawing itself.
  std::string why;
  if (hooks.drawChart(runsPath, seriesPath, chartPath, why)) return true;
  error = "cannot draw " + chartPath + ": " + why;
  return false;
}

}  // namespace virmal::sweep
