#pragma once
// `virmal sweep`: the sweep's command line, with its chart drawn by the Qt module.

namespace virmal {

int RunSweepCommand(int argc, char** argv);

}  // namespace virmal
