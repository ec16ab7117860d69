#pragma once
// The second entry point of the Qt module: the chart of a sweep, drawn off
// screen from its result files. Plain C types: a dlsym'd entry names no C++
// type.
#include <cstddef>

// Draws `png` from runs.csv and series.csv (`seriesCsv` may be ""). Returns
// 0, or 1 with the problem in `error` (at most `errorSize` bytes with the
// closing 0).
extern "C" int VirmalDrawSweepChart(const char* runsCsv, const char* seriesCsv, const char* png, char* error,
                                    std::size_t errorSize);

inline constexpr const char* kSweepChartEntryName = "VirmalDrawSweepChart";

#include <string>

namespace virmal {

// Loads the module from beside the program and draws the chart with it.
bool DrawSweepChartWithModule(const std::string& runsCsv, const std::string& seriesCsv, const std::string& png,
                              std::string& error);

}  // namespace virmal
