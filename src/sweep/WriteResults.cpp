#include <cstdio>

#include "sweep/AtomicFile.h"
#include "sweep/Results.h"
#include "sweep/Rows.h"

namespace virmal::sweep {

bool WriteResults(const Journal& journal, const Plan& plan, const Shard& shard, const std::string& runsPath,
                  const std::string& seriesPath, std::string& error) {
  AtomicFile runs, series;
  if (!runs.Open(runsPath, error) || !runs.Write(kRunsHeader, error)) return false;
  if (!seriesPath.empty() && (!series.Open(seriesPath, error) || !series.Write(kSeriesHeader, error))) return false;
  std::string row, lines;
  for (uint64_t id = shard.index; id < plan.RunCount(); id += shard.count) {
    if (!journal.Read(id, row, lines, error) || !runs.Write(row, error)) return false;
    if (!seriesPath.empty() && !series.Write(lines, error)) return false;
  }
  if (!seriesPath.empty() && !series.Commit(error)) return false;
  return runs.Commit(error);
}

bool DrawSummary(const SweepHooks& hooks, const std::string& runsPath, const std::string& seriesPath,
                 const std::string& chartPath, std::string& error) {
  const std::string temp = TempPathFor(chartPath);
  std::string why;
  if (!hooks.drawChart(runsPath, seriesPath, temp, why)) {
    std::remove(temp.c_str());
    error = "cannot draw " + chartPath + ": " + why;
    return false;
  }
  if (std::rename(temp.c_str(), chartPath.c_str()) != 0) {
    std::remove(temp.c_str());
    error = "cannot rename " + temp + " to " + chartPath;
    return false;
  }
  return true;
}

}  // namespace virmal::sweep
