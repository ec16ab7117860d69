/*
 * Turns the rows of runs, and of their ticks if a series path is given, into spreads for a chart.
 * The first pass groups the runs by map and notes each run's map, length and final states; the
 * longest run of a map then fixes its sample ticks. The second pass fills a table of one value per
 * run and sample, and each column of it becomes a Spread per map. Run ids index these tables, so
 * the rows must come as 0, 1, 2 and on without a gap.
 */
#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>

#include "sweep/ResultFile.h"
#include "sweep/ChartData.h"
#include "sweep/Rows.h"

namespace virmal::sweep {
namespace {

struct RunSeen {
  std::size_t map = 0;
  uint64_t ticks = 0;
  int64_t finalStates = 0;
};

// The sample ticks of a map whose longest run took `longest` ticks: every
// tick of the first 64, then steps of a 64th, which the chart's logarithmic
// axis spreads evenly; the last tick always.
std::vector<uint64_t> SampleTicks(uint64_t longest) {
  std::vector<uint64_t> ticks;
  // The whole-number division keeps the step at 1 up to tick 127; it is 2 from 128 and 100 from
  // 6400. Stopping short of longest lets the line below add it exactly once.
  for (uint64_t t = 1; t < longest; t += std::max<uint64_t>(1, t / 64)) ticks.push_back(t);
  if (longest > 0) ticks.push_back(longest);
  return ticks;
}

// The first three fields of a series line: run_id, tick, states.
bool SeriesHead(const std::string& line, uint64_t& id, uint64_t& tick, int64_t& states) {
  const char* p = line.data();
  const char* end = p + line.size();
  auto field = [&](auto& value) {
    const auto res = std::from_chars(p, end, value);
    // A comma must follow even the third number, so a line that ends right after it is refused.
    // The test for the end comes before the character is read.
    if (res.ec != std::errc() || res.ptr == end || *res.ptr != ',') return false;
    p = res.ptr + 1;
    return true;
  };
  return field(id) && field(tick) && field(states);
}

}  // namespace

// Needs the values sorted in rising order. Percentiles are values that occur, taken at the index
// rounded down: with 10 values, last is 9, the lower quartile is index 225 / 100 = 2 and the 90th
// percentile index 8.
Spread SpreadOf(const std::vector<int64_t>& v) {
  Spread s;
  if (v.empty()) return s;
  const std::size_t last = v.size() - 1;
  auto at = [&](std::size_t percent) { return v[last * percent / 100]; };
  s.min = v.front();
  s.low = at(10);
  s.q1 = at(25);
  s.median = at(50);
  s.q3 = at(75);
  s.high = at(90);
  s.max = v.back();
  return s;
}

bool ReadChartData(const std::string& runsCsv, const std::string& seriesCsv, ChartData& data, std::string& error) {
  std::string text;
  if (!ReadWholeFile(runsCsv, text, error)) return false;
  if (text.compare(0, kRunsHeader.size(), kRunsHeader) != 0) {
    error = runsCsv + " does not begin with the header of runs.csv";
    return false;
  }
  data = ChartData{};
  std::vector<RunSeen> runs;
  std::vector<std::string> fields;
  for (std::size_t start = kRunsHeader.size(); start < text.size();) {
    std::size_t eol = text.find('\n', start);
    // A last row without a newline is still read; start then passes the end of the text and stops
    // the loop.
    if (eol == std::string::npos) eol = text.size();
    const std::string_view line(text.data() + start, eol - start);
    RowHead head;
    if (!ParseRowHead(line, head) || !SplitCsvLine(line, fields) || head.planned.id != runs.size()) {
      error = runsCsv + " line " + std::to_string(runs.size() + 2) + " is not the row of run " +
              std::to_string(runs.size());
      return false;
    }
    const MapSize map{head.planned.rows, head.planned.cols};
    auto it = std::find_if(data.outcomes.begin(), data.outcomes.end(), [&](const MapOutcome& o) { return o.map == map; });
    if (it == data.outcomes.end()) {
      MapOutcome fresh;
      fresh.map = map;
      data.outcomes.push_back(std::move(fresh));
      // Adding may move the vector's storage, so the iterator is taken anew.
      it = data.outcomes.end() - 1;
    }
    MapOutcome& outcome = *it;
    ++outcome.runs;
    outcome.atCap += fields[6] != "1";
    outcome.ticks.push_back(static_cast<int64_t>(head.ticks));
    data.tickCap = std::max(data.tickCap, head.planned.tickCap);
    RunSeen seen;
    seen.map = static_cast<std::size_t>(it - data.outcomes.begin());
    seen.ticks = head.ticks;
    seen.finalStates = std::stoll(fields[7]);
    runs.push_back(seen);
    start = eol + 1;
  }
  data.runs = runs.size();
  for (MapOutcome& o : data.outcomes) {
    // SpreadOf needs this order, and spread.max serves below as the length of the map's longest
    // run.
    std::sort(o.ticks.begin(), o.ticks.end());
    o.spread = SpreadOf(o.ticks);
  }
  if (seriesCsv.empty()) return true;

  // Each run's states at its map's sample ticks, read in one pass.
  std::vector<std::vector<uint64_t>> samples(data.outcomes.size());
  for (std::size_t m = 0; m < data.outcomes.size(); ++m)
    samples[m] = SampleTicks(static_cast<uint64_t>(data.outcomes[m].spread.max));
  std::vector<std::vector<int64_t>> states(runs.size());
  // Each sample starts at the run's final states, so a run that ended before a sample tick still
  // counts there with the states it ended on. The series rows overwrite the samples the run did
  // reach.
  for (std::size_t r = 0; r < runs.size(); ++r) states[r].assign(samples[runs[r].map].size(), runs[r].finalStates);
  std::ifstream in(seriesCsv, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || line + "\n" != kSeriesHeader) {
    error = seriesCsv + " does not begin with the header of series.csv";
    return false;
  }
  uint64_t lineNumber = 1;
  std::size_t next = 0;  // the next sample of the current run
  // No run has this id, so the first row always starts a new run.
  uint64_t current = UINT64_MAX;
  while (std::getline(in, line)) {
    ++lineNumber;
    uint64_t id = 0, tick = 0;
    int64_t count = 0;
    if (!SeriesHead(line, id, tick, count) || id >= runs.size() || tick == 0 || tick > runs[id].ticks) {
      error = seriesCsv + " line " + std::to_string(lineNumber) + " is not a row of a run of " + runsCsv;
      return false;
    }
    if (id != current) {
      current = id;
      next = 0;
    }
    // While the id stays the same, next only moves forward, which relies on ticks rising within a
    // run. Where the samples are 128 and 130, the row of tick 129 moves next on to 130 and stores
    // nothing.
    const std::vector<uint64_t>& sample = samples[runs[id].map];
    while (next < sample.size() && sample[next] < tick) ++next;
    if (next < sample.size() && sample[next] == tick) states[id][next++] = count;
  }
  for (std::size_t m = 0; m < data.outcomes.size(); ++m) {
    MapStates curve;
    curve.map = data.outcomes[m].map;
    std::vector<int64_t> values;
    for (std::size_t k = 0; k < samples[m].size(); ++k) {
      values.clear();
      for (std::size_t r = 0; r < runs.size(); ++r) {
        if (runs[r].map == m) values.push_back(states[r][k]);
      }
      std::sort(values.begin(), values.end());
      curve.points.push_back(StatesPoint{samples[m][k], SpreadOf(values)});
    }
    data.states.push_back(std::move(curve));
  }
  return true;
}

}  // namespace virmal::sweep
