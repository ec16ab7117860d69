#pragma once
// SIGINT and SIGTERM ask a sweep to stop: the runs under way end between
// ticks and are dropped, the finished ones are kept for a resume.
#include <atomic>

namespace virmal::sweep {

// Installs the handlers and clears an earlier request.
void InstallStopHandlers();
// Set once a signal came; the runs read it between ticks.
const std::atomic<bool>& StopFlag();
// The signal that asked to stop, or 0.
int StopSignal();
// Asks to stop as a signal would (a failed write, tests).
void RequestStop(int signal);

}  // namespace virmal::sweep
