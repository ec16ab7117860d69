#include "shell/SweepCommand.h"

#include <iostream>

#include "shell/SweepChartModule.h"
#include "sweep/Sweep.h"

namespace virmal {

int RunSweepCommand(int argc, char** argv) {
  sweep::SweepHooks hooks;
  hooks.drawChart = DrawSweepChartWithModule;
  return sweep::RunSweep(argc, argv, hooks, std::cout, std::cerr);
}

}  // namespace virmal
