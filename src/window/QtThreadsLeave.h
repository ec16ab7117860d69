#pragma once
// Declared just before a Qt application, so that it ends just after it. The
// application's end waits for the threads of Qt's global pool and of the X
// connection's reader, but these are detached: QThread::wait returns before
// such a thread has left, and one still leaving as the process exits makes
// LeakSanitizer's tracer read that thread's freed TLS and crash (seen at the
// end of `virmal sweep merge` on a loaded machine, where Qt shares the
// filling of a large polygon among its pool's threads). So this waits until
// the kernel counts no more of them than when it began. Threads that Qt
// keeps until exit (the session bus's) are not waited for.

namespace virmal {

class QtThreadsLeave {
 public:
  QtThreadsLeave();
  ~QtThreadsLeave();
  QtThreadsLeave(const QtThreadsLeave&) = delete;
  QtThreadsLeave& operator=(const QtThreadsLeave&) = delete;

 private:
  int threadsBefore_;
};

}  // namespace virmal
