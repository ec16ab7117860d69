#pragma once
// The progress line of a sweep on a terminal: runs done of all, runs per
// second, time left.
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace virmal::sweep {

class Progress {
 public:
  Progress(std::ostream& err, bool show, uint64_t total, uint64_t kept);
  void Finished() { ++done_; }
  void Show();
  // Clears the line.
  void End();
  uint64_t DoneNow() const { return done_; }
  double Seconds() const;

 private:
  std::ostream& err_;
  bool show_;
  uint64_t total_;
  uint64_t kept_;  // finished before this process began
  uint64_t done_ = 0;
  std::size_t width_ = 0;
  std::chrono::steady_clock::time_point start_;
};

// "3 min 12 s", "1 h 05 min", "12 s".
std::string Duration(double seconds);

}  // namespace virmal::sweep
