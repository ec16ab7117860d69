#pragma once
// Declared just before a Qt application, so that it ends just after it: the
// application's end empties Qt's global pool, whose threads are detached,
// and this waits until the kernel counts no more threads than when it began.
// QThread::wait returns before such a thread has left, and one still leaving
// as the process exits makes LeakSanitizer's tracer read that thread's freed
// TLS and crash (seen at the end of `virmal sweep merge` on a loaded machine,
// where Qt shares the filling of a large polygon among its pool's threads).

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
