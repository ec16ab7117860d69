/*
 * Counts finished runs and redraws one line with the rate and the time left. Runs kept from before
 * count as finished but not towards the rate, which covers only the time since construction. Each
 * draw remembers its width so that the next one, or End, can blank what would stay behind.
 */
#include "sweep/Progress.h"

#include <cstdio>
#include <ostream>

namespace virmal::sweep {

std::string Duration(double seconds) {
  // Rounds before the unit is chosen, so 59.6 gives "1 min 00 s" and not "60 s".
  const auto s = static_cast<uint64_t>(seconds + 0.5);
  char text[64];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%llu h %02llu min", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60));
  } else if (s >= 60) {
    std::snprintf(text, sizeof text, "%llu min %02llu s", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(s));
  }
  return text;
}

Progress::Progress(std::ostream& err, bool show, uint64_t total, uint64_t kept)
    : err_(err), show_(show), total_(total), kept_(kept), start_(std::chrono::steady_clock::now()) {}

double Progress::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::Show() {
  if (!show_) return;
  const double seconds = Seconds();
  const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0;
  const uint64_t finished = kept_ + done_;
  char line[160];
  // Before the first run has finished there is no rate to divide by, so no time left is shown.
  if (done_ > 0 && rate > 0) {
    std::snprintf(line, sizeof line, "%llu/%llu runs, %.1f runs/s, %s left", static_cast<unsigned long long>(finished),
                  static_cast<unsigned long long>(total_), rate,
                  Duration(static_cast<double>(total_ - finished) / rate).c_str());
  } else {
    std::snprintf(line, sizeof line, "%llu/%llu runs", static_cast<unsigned long long>(finished),
                  static_cast<unsigned long long>(total_));
  }
  std::string text(line);
  const std::size_t width = text.size();
  // A carriage return erases nothing: after a line of 40 characters, one of 37 needs three blanks.
  if (width < width_) text.append(width_ - width, ' ');
  width_ = width;
  err_ << '\r' << text << std::flush;
}

void Progress::End() {
  if (!show_ || width_ == 0) return;
  err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  width_ = 0;
}

}  // namespace virmal::sweep
