#pragma once
// The process's one request to stop: SIGINT, SIGTERM and SIGHUP set it, and so may
// a front end (a sweep whose write failed, a test). Every run loop reads it
// between ticks, so a run ends on a whole tick.
#include <atomic>

namespace virmal {

// Installs the SIGINT, SIGTERM and SIGHUP handlers and clears an earlier request.
void InstallStopHandlers();
// Set once a stop was asked for; what RunLimits::stop points at.
const std::atomic<bool>& StopFlag();
// The signal that asked to stop, or 0 (none, or asked for by RequestStop(0)).
int StopRequested();
// Asks to stop as a signal would; the first signal given is the one kept.
void RequestStop(int signal);

}  // namespace virmal
