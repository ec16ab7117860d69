#include "window/QtThreadsLeave.h"

#include <QThreadPool>

#include "shell/ProcessThreads.h"

namespace virmal {
namespace {

// The names Qt gives the threads an application's end waits for (at most 15 bytes).
const std::vector<std::string>& EndedWithTheApplication() {
  static const std::vector<std::string> names = {"Thread (pooled)", "QXcbEventQueue"};
  return names;
}

}  // namespace

QtThreadsLeave::QtThreadsLeave() : threadsBefore_(ThreadsOfThisProcess(EndedWithTheApplication())) {}

QtThreadsLeave::~QtThreadsLeave() {
  // An application's end has already emptied and deleted the pool.
  if (QThreadPool* pool = QThreadPool::globalInstance()) pool->waitForDone();
  // Far longer than a finished thread takes to leave, even on a loaded machine.
  AwaitThreadsAtMost(threadsBefore_, std::chrono::seconds(30), EndedWithTheApplication());
}

}  // namespace virmal
