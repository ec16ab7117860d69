#pragma once
// The threads of this process as the kernel counts them, and a wait for
// threads that cannot be joined (a library's detached ones) to have left.
#include <chrono>

namespace virmal {

// The tasks in /proc/self/task: every thread that has not yet left, joined or not.
int ThreadsOfThisProcess();

// Waits until at most `count` threads are left, looking again every
// millisecond, for at most `limit`; true when they were.
bool AwaitThreadsAtMost(int count, std::chrono::milliseconds limit);

}  // namespace virmal
