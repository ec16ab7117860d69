// Under ThreadSanitizer a process's first thread brings one of the
// sanitizer's own. The threaded tests each run as a process of their own, and
// some count the threads of the process (the log's writer starts exactly
// one): the threaded executable starts and ends a thread before any test, so
// that the sanitizer's is there from the start.
#include <thread>

namespace {

const bool kFirstThreadStarted = [] {
  std::thread([] {}).join();
  return true;
}();

}  // namespace
