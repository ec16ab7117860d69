#pragma once
// What must hold between two ticks of any run, checked by the whole-run tests.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "log/EventLog.h"
#include "log/LogSink.h"
#include "support/Fixture.h"
#include "world/World.h"

namespace virmal::testing {

struct Cell {
  int32_t row = 0;
  int32_t col = 0;
};

// The rebel of the tick, read from its log line. A revolt leaves two things for
// the next recount to mend:
// - a root that revolted against itself counts only the cities that came to it
//   from elsewhere, and the cities already pointing at it keep their colour;
// - an unflagged root next to the rebel (or hit by its scatter) joins it, and
//   its own cities then point at a city that is no root.
// The first shows in the line as the same name twice.
struct Revolt {
  Cell rebel;
  bool sameNames = false;
};

struct InvariantOptions {
  std::optional<Revolt> revolt;
  // The blank grid outside the map is costly to compare on every tick; the
  // ring right around the map is always checked.
  bool wholeOutside = true;
};

// Empty when every invariant holds, else a description of the first violation.
std::string CheckInvariants(const World& world, const InvariantOptions& options = {});

// The revolt of a tick's log bytes, if any.
std::optional<Revolt> FindRevolt(std::string_view logBytes);

// Keeps the bytes of the current tick only, so long runs stay small.
class TickLogSink : public LogSink {
 public:
  explicit TickLogSink(std::string& out) : out_(out) {}
  long Write(const char* data, std::size_t size) override {
    out_.append(data, size);
    return static_cast<long>(size);
  }

 private:
  std::string& out_;
};

// A log for a whole run whose bytes of the last tick land in `bytes`.
struct RunLog {
  RunLog() { testing::UseSink(log, std::make_unique<TickLogSink>(bytes), "tick log"); }
  std::string bytes;
  EventLog log;
};

}  // namespace virmal::testing
