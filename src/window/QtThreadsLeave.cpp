#include "window/QtThreadsLeave.h"

#include <QThreadPool>

#include "shell/ProcessThreads.h"

namespace virmal {

QtThreadsLeave::QtThreadsLeave() : threadsBefore_(ThreadsOfThisProcess()) {}

QtThreadsLeave::~QtThreadsLeave() {
  // An application's end has already emptied and deleted the pool.
  if (QThreadPool* pool = QThreadPool::globalInstance()) pool->waitForDone();
  // Far longer than a finished thread takes to leave, even on a loaded machine.
  AwaitThreadsAtMost(threadsBefore_, std::chrono::seconds(30));
}

}  // namespace virmal
