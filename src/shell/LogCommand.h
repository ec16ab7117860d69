#pragma once
// `virmal log FILE [--grep TEXT]`: a log printed for a terminal (PrintLog.h).
namespace virmal {

// Gets the command line from "log" on; returns the exit status.
int RunLogCommand(int argc, char** argv);

}  // namespace virmal
