#include "shell/ProcessThreads.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <thread>

namespace virmal {

int ThreadsOfThisProcess(const std::vector<std::string>& names) {
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    if (names.empty()) {
      ++count;
      continue;
    }
    // A thread that left meanwhile has no name to read, and is not counted.
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && std::find(names.begin(), names.end(), name) != names.end()) ++count;
  }
  ::closedir(dir);
  return count;
}

bool AwaitThreadsAtMost(int count, std::chrono::milliseconds limit, const std::vector<std::string>& names) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const int now = ThreadsOfThisProcess(names);
    if (now >= 0 && now <= count) return true;
    if (now < 0 || std::chrono::steady_clock::now() >= until) return false;
    // A thread that has finished its work leaves within microseconds; under
    // load it may wait for a core, so this sleeps rather than spins.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace virmal
