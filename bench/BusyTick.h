#pragma once
// The log records of a busy tick, as a 200 x 200 opening has them: 7,000
// sieges of a few rounds each, with made-up names and numbers.
#include <cstdint>

#include "log/LogRecord.h"
#include "world/Random.h"

namespace virmal::bench {

struct BusyTickLog {
  LogBatch batch;
  int64_t lines = 0;  // the log lines the records make
};

inline const BusyTickLog& BusyTick() {
  static const BusyTickLog tick = [] {
    BusyTickLog t;
    Rng rng(12345);
    auto name = [&rng] {
      StateName n;
      n.size = 4;
      for (int k = 0; k < 4; ++k) n.bytes[k] = static_cast<char>(166 + rng.Random(90));
      return n;
    };
    auto add = [&t](uint8_t kind, const StateName& a, const StateName& b, int32_t x, int32_t y, int lines) {
      LogRecord& r = t.batch.Add(kind);
      r.a = a;
      r.b = b;
      r.x = x;
      r.y = y;
      t.lines += lines;
    };
    auto random = [&rng](uint32_t below) { return static_cast<int32_t>(rng.Random(below)); };
    for (int siege = 0; siege < 7000; ++siege) {
      const StateName attacker = name(), city = name();
      // The four opening lines in two records, as EventLog::SiegeBegins makes them.
      const int32_t attackers = random(3000), defenders = random(3000);
      add(LogRecord::kSiegeBegins, attacker, city, attackers, defenders, 3);
      add(LogRecord::kFortressLevel, {}, {}, random(12), 0, 1);
      for (uint32_t round = rng.Random(4); round > 0; --round) {
        const int32_t killed = random(400), lost = random(400);
        add(LogRecord::kKills, attacker, city, killed, lost, 2);
      }
      const int32_t row = 1 + random(200), col = 1 + random(200);
      add(LogRecord::kTookCity, attacker, {}, row, col, 1);
    }
    return t;
  }();
  return tick;
}

}  // namespace virmal::bench
