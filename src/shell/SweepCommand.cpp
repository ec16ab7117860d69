/*
 * Runs the sweep on the standard streams, with the module's chart drawing hooked in when built
 * with the window.
 */
#include "shell/SweepCommand.h"

#include <iostream>

#include "shell/SweepChartModule.h"
#include "sweep/Sweep.h"

namespace virmal {

int RunSweepCommand(int argc, char** argv) {
  sweep::SweepHooks hooks;
#if VIRMAL_WITH_WINDOW
  hooks.drawChart = DrawSweepChartWithModule;
#endif
  return sweep::RunSweep(argc, argv, hooks, std::cout, std::cerr);
}

}  // namespace virmal
