/*
 * Turns SIGINT and SIGTERM into two atomics that the rest of the program reads, so the handler
 * does nothing but lock-free operations.
 */
#include "sweep/Stop.h"

#include <csignal>

namespace virmal::sweep {
namespace {

std::atomic<bool> gStop{false};
std::atomic<int> gSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

extern "C" void OnSweepStopSignal(int sig) { RequestStop(sig); }

}  // namespace

void InstallStopHandlers() {
  gStop.store(false);
  gSignal.store(0);
  struct sigaction sa {};
  sa.sa_handler = OnSweepStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

const std::atomic<bool>& StopFlag() { return gStop; }

int StopSignal() { return gSignal.load(); }

void RequestStop(int signal) {
  int none = 0;
  // The first signal wins: after SIGINT stores 2, a later SIGTERM finds a non-zero value and
  // changes nothing.
  gSignal.compare_exchange_strong(none, signal);
  // Set after the signal number, so whoever sees the flag true also finds the number.
  gStop.store(true);
}

}  // namespace virmal::sweep
