#pragma once
// The world behind one Python `virmal.World`: the grid, its generator, its
// thread team and its log, stepped through the driver's run loop like every
// other front end's.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "driver/RunLoop.h"
#include "log/EventLog.h"
#include "python/EventTap.h"
#include "world/Random.h"
#include "world/World.h"

namespace virmal::python {

// The picture a headless run assumes, for the cell sizes a dump holds.
inline constexpr int32_t kPictureWidth = 1920;
inline constexpr int32_t kPictureHeight = 1012;

class Simulation {
 public:
  // A new world of rows x cols from `seed`; threads: as --threads, 0 for the default.
  static std::unique_ptr<Simulation> Generate(int32_t rows, int32_t cols, uint32_t seed, int32_t threads);
  // The dump at `path`; false and the command line's message (after "virmal: ") in `error`.
  static std::unique_ptr<Simulation> Load(const std::string& path, int32_t threads, std::string& error);
  // Another world with this one's grid, generator and threads, and no log.
  std::unique_ptr<Simulation> Copy() const;

  bool Save(const std::string& path, std::string& error) const;

  // Runs up to `ticks` ticks (none: to the end) until the end, `stop` or
  // the hook's word; the caller holds no lock and no interpreter.
  LoopResult Run(std::optional<uint64_t> ticks, RunHook* hook);

  // The log from now on: the file's writer, or none to stop writing one.
  void LogTo(std::unique_ptr<LogOutput> writer);
  EventTap& Tap() { return *tap_; }

  World& Grid() { return *world_; }
  const World& Grid() const { return *world_; }
  Rng& Generator() { return rng_; }
  uint32_t RngState() const { return rng_.State(); }
  int32_t Threads() const { return threads_; }
  bool Over() const { return over_; }
  // Held while ticks run or the world is read whole, so that two threads never step one world at once.
  std::mutex& Busy() const { return busy_; }
  // The last write failure of the log, once the loop reported one.
  std::string LogError() { return log_.LastError(); }
  // Waits until the log's writer has written every tick handed to it.
  void WaitForLog() { log_.PendingBytes(); }
  // Closes the log; false names the failure.
  bool CloseLog(std::string& error);

  ~Simulation();

  // The seed a generated world began from; none for a loaded one.
  std::optional<uint32_t> seed;

 private:
  Simulation(int32_t threads);

  std::unique_ptr<World> world_;
  Rng rng_;
  int32_t threads_ = 0;  // as asked; 0: the command line's default
  std::unique_ptr<TickTeam> team_;
  bool teamChosen_ = false;
  bool over_ = false;
  EventLog log_;
  EventTap* tap_ = nullptr;  // owned by log_
  mutable std::mutex busy_;
};

}  // namespace virmal::python
