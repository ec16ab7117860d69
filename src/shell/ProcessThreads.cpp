#include "shell/ProcessThreads.h"

#include <dirent.h>
#include <thread>

namespace virmal {

int ThreadsOfThisProcess() {
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
  ::closedir(dir);
  return count;
}

bool AwaitThreadsAtMost(int count, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const int now = ThreadsOfThisProcess();
    if (now >= 0 && now <= count) return true;
    if (now < 0 || std::chrono::steady_clock::now() >= until) return false;
    // A thread that has finished its work leaves within microseconds; under
    // load it may wait for a core, so this sleeps rather than spins.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace virmal
