/*
 * Takes the log's text in pieces of any size, passes it to a file when one is open, and cuts it
 * into lines ending in "\r\n". Each complete line is sorted by its opening words and added to the
 * running counts, which TakeTick hands over and resets.
 */
#include "sweep/TextLogCounter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "log/LogTexts.h"

namespace virmal::sweep {
namespace {

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }
bool Has(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

}  // namespace

TextLogCounter::~TextLogCounter() { Close(); }

bool TextLogCounter::OpenFile(const std::string& path, std::string& error) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error = "cannot write the event log " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// May be called twice, as the destructor calls it again: the descriptor is -1 after the first
// time. Later writes are still counted, just not stored.
void TextLogCounter::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

long TextLogCounter::Write(const char* data, std::size_t size) {
  if (fd_ >= 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) return -errno;
    // After a short write only the bytes the file took are counted, and the return value tells the
    // caller how many. A failed write counts nothing.
    size = static_cast<std::size_t>(n);
  }
  tick_.bytes += size;
  partial_.append(data, size);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = partial_.find("\r\n", start);
    if (end == std::string::npos) break;
    CountLine(std::string_view(partial_).substr(start, end - start));
    start = end + 2;
  }
  // Keeps the unfinished tail for the next call: "ab\r\ncd" counts "ab" and leaves "cd". A "\r"
  // whose "\n" has not come yet waits here too.
  partial_.erase(0, start);
  return static_cast<long>(size);
}

void TextLogCounter::CountLine(std::string_view line) {
  using namespace texts;
  ++tick_.lines;
  if (StartsWith(line, kOccupyOpen.View())) {
    ++tick_.occupations;
  } else if (StartsWith(line, kBattleOpen.View())) {
    if (EndsWith(line, kSiegeHolds.View())) ++tick_.sieges;
    if (EndsWith(line, kFieldSent.View())) ++tick_.fieldBattles;
  } else if (StartsWith(line, kOutcomeOpen.View())) {
    if (Has(line, kTook.View())) ++tick_.victories;
    if (Has(line, kSiegeFailed.View())) ++tick_.siegesHeld;
    if (Has(line, kBattleLost.View())) ++tick_.battlesLost;
  } else if (StartsWith(line, kFallOpen.View())) {
    ++tick_.falls;
  } else if (StartsWith(line, kRevoltOpen.View())) {
    ++tick_.revolts;
  } else if (StartsWith(line, kLeaderOpen.View())) {
    ++tick_.leaderChanges;
  }
}

// A line still unfinished stays in partial_ and counts towards the tick in which its end arrives,
// though its first bytes are already in this one.
LogCounts TextLogCounter::TakeTick() {
  LogCounts t = tick_;
  tick_ = {};
  return t;
}

}  // namespace virmal::sweep
