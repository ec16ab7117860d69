#pragma once
// The threads of this process as the kernel counts them, and a wait for
// threads that cannot be joined (a library's detached ones) to have left.
#include <chrono>
#include <string>
#include <vector>

namespace virmal {

// The tasks in /proc/self/task: every thread that has not yet left, joined or
// not; with `names`, only those whose name is one of them. -1 when unreadable.
int ThreadsOfThisProcess(const std::vector<std::string>& names = {});

// Waits until at most `count` of those threads are left, looking again every
// millisecond, for at most `limit`; true when they were.
bool AwaitThreadsAtMost(int count, std::chrono::milliseconds limit, const std::vector<std::string>& names = {});

}  // namespace virmal
