/*
 * Words the progress of a run as one line of text and redraws that line in place on a stream. Each
 * draw measures a rate from the samples kept so far, has FormatProgress build the text and writes
 * it over the old one after a carriage return. The length shown last is remembered, so that a
 * shorter line or Clear can blank what is left. Ticks must not fall below the first tick, as the
 * differences are unsigned.
 */
#include "shell/Progress.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace virmal {
namespace {

constexpr auto kRedraw = std::chrono::milliseconds(250);
constexpr auto kRateWindow = std::chrono::seconds(5);
constexpr double kShortestRateSpan = 0.2;  // seconds: shorter spans give no rate worth showing

std::string Rate(double perSecond) {
  char text[32];
  std::snprintf(text, sizeof text, perSecond >= 10 ? "%.0f ticks/s" : perSecond >= 1 ? "%.1f ticks/s" : "%.2f ticks/s",
                perSecond);
  return text;
}

// Rounded up, so that 64.2 seconds read "1 min 05 s left". The caller's cap of 1e12 keeps the cast
// in range.
std::string TimeLeft(double seconds) {
  const auto s = static_cast<unsigned long long>(std::ceil(seconds));
  char text[48];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%llu h %02llu min left", s / 3600, s / 60 % 60);
  } else if (s >= 60) {
    std::snprintf(text, sizeof text, "%llu min %02llu s left", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%llu s left", s);
  }
  return text;
}

}  // namespace

std::string FormatProgress(uint64_t tick, uint64_t firstTick, std::optional<uint64_t> total, double ticksPerSecond) {
  std::string line = "tick " + std::to_string(tick);
  const uint64_t done = tick - firstTick;
  if (total && *total > 0) {
    // A sum that wraps around is shown as the largest tick instead.
    const uint64_t last = firstTick + *total < firstTick ? UINT64_MAX : firstTick + *total;
    // Rounded down, so that 100% means done.
    const long double share = std::floor(1000.0L * done / *total) / 10;
    char percent[32];
    // 2999 of 3000 ticks give 999.67, floored to 999 and shown as 99.9%.
    std::snprintf(percent, sizeof percent, " (%.1Lf%%)", share);
    line += " of " + std::to_string(last) + percent;
  }
  if (ticksPerSecond > 0) {
    line += ", " + Rate(ticksPerSecond);
    // Beyond some thirty thousand years the time left says nothing.
    const double left = total && *total > done ? static_cast<double>(*total - done) / ticksPerSecond : -1;
    // The -1 stands for no total or a total already reached; neither shows a time.
    if (left >= 0 && left < 1e12) line += ", " + TimeLeft(left);
  }
  return line;
}

ProgressLine::ProgressLine(std::ostream& out, uint64_t firstTick, std::optional<uint64_t> total, Clock::time_point start)
    : out_(out), firstTick_(firstTick), total_(total) {
  // The start counts as a sample, so the first draw has something to measure from and the deque is
  // never empty.
  samples_.push_back({start, firstTick});
}

void ProgressLine::Update(uint64_t tick, Clock::time_point now) {
  // The first tick is shown at once; then at most one line per kRedraw.
  if (lastDraw_ && now - *lastDraw_ < kRedraw) return;
  lastDraw_ = now;
  while (samples_.size() >= 2 && now - samples_[1].at >= kRateWindow) samples_.pop_front();
  // The front is now the newest sample at least five seconds old, or the start in a younger run.
  const double span = std::chrono::duration<double>(now - samples_.front().at).count();
  const double rate = span >= kShortestRateSpan ? static_cast<double>(tick - samples_.front().tick) / span : 0;
  samples_.push_back({now, tick});
  std::string line = FormatProgress(tick, firstTick_, total_, rate);
  // Taken before the padding, so that blanks do not count as text to cover next time.
  const std::size_t length = line.size();
  if (length < shown_) line.append(shown_ - length, ' ');  // blanks over the longer line before
  out_ << '\r' << line << std::flush;
  shown_ = length;
}

void ProgressLine::Clear() {
  if (shown_ == 0) return;
  out_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
  shown_ = 0;
}

}  // namespace virmal
