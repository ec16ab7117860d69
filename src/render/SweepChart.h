#pragma once
// The chart of a sweep: how many ticks the runs of each map size took to
// their end and, with a series, how the number of states fell over the
// ticks. Drawn from the result files alone, so the same files always give
// the same picture.
#include <string>

#include <QImage>

#include "sweep/ChartData.h"

namespace virmal {

// Needs a QGuiApplication, for the fonts.
QImage DrawSweepChart(const sweep::ChartData& data);

// Reads the files and writes the PNG; false names the problem.
bool SaveSweepChart(const std::string& runsCsv, const std::string& seriesCsv, const std::string& png,
                    std::string& error);

}  // namespace virmal
