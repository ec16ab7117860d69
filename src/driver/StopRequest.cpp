#include "driver/StopRequest.h"

#include <csignal>

namespace virmal {
namespace {

std::atomic<bool> gStop{false};
std::atomic<int> gSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

extern "C" void OnStopSignal(int sig) { RequestStop(sig); }

}  // namespace

void InstallStopHandlers() {
  gStop.store(false);
  gSignal.store(0);
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A closed terminal: the outputs are closed whole as after the others, not cut off.
  sigaction(SIGHUP, &sa, nullptr);
}

const std::atomic<bool>& StopFlag() { return gStop; }

int StopRequested() { return gSignal.load(); }

void RequestStop(int signal) {
  int none = 0;
  gSignal.compare_exchange_strong(none, signal);
  gStop.store(true);
}

}  // namespace virmal
