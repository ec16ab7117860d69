/*
 * Creates a world from a seed, a dump or another world and steps it through RunTicks, keeping the
 * generator, log and thread team between calls. Generate, Load and Copy start from the same
 * constructor, which gives the log its tap, and then fill in the grid and the generator's state.
 * LogTo and CloseLog swap the writer behind that tap, so the log itself stays open until
 * destruction.
 */
#include "python/Simulation.h"

#include "shell/LoadWorld.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"

namespace virmal::python {

Simulation::Simulation(int32_t threads) : world_(std::make_unique<World>()), threads_(threads) {
  auto tap = std::make_unique<EventTap>();
  // Taken before the move: log_ owns the tap afterwards.
  tap_ = tap.get();
  log_.UseOutput(std::move(tap));
}

Simulation::~Simulation() { log_.Close(); }

std::unique_ptr<Simulation> Simulation::Generate(int32_t rows, int32_t cols, uint32_t seed, int32_t threads) {
  std::unique_ptr<Simulation> s(new Simulation(threads));
  World& w = *s->world_;
  w.N = rows;
  w.M = cols;
  // Cell sizes as a headless run computes them from its picture.
  w.CellW = kPictureWidth / cols;
  // Integer division drops the remainder: 30 rows give 1012 / 30 = 33.
  w.CellH = kPictureHeight / rows;
  s->rng_.SetState(seed);
  s->seed = seed;
  GenerateWorld(w, s->rng_);
  return s;
}

std::unique_ptr<Simulation> Simulation::Load(const std::string& path, int32_t threads, std::string& error) {
  std::unique_ptr<Simulation> s(new Simulation(threads));
  uint32_t state = 0;
  if (!LoadWorld(path, *s->world_, state, error)) return nullptr;
  World& w = *s->world_;
  w.CellW = kPictureWidth / w.M;
  w.CellH = kPictureHeight / w.N;
  s->rng_.SetState(state);
  return s;
}

std::unique_ptr<Simulation> Simulation::Copy() const {
  // The copy chooses its own team at its first Run.
  std::unique_ptr<Simulation> s(new Simulation(threads_));
  *s->world_ = *world_;
  s->rng_ = rng_;
  s->over_ = over_;
  s->seed = seed;
  return s;
}

bool Simulation::Save(const std::string& path, std::string& error) const {
  if (SaveDump(path, *world_, rng_.State(), error)) return true;
  error = "cannot write the " + error;
  return false;
}

LoopResult Simulation::Run(std::optional<uint64_t> ticks, RunHook* hook) {
  // The team is sized once, for this map, as the headless runner sizes it.
  if (!teamChosen_) {
    const int team = threads_ > 0 ? TickThreadsFor(*world_, threads_) : DefaultTickThreadsFor(*world_);
    // With a team of one, team_ stays null and RunTicks gets no team.
    if (team > 1) team_ = std::make_unique<TickTeam>(team);
    teamChosen_ = true;
  }
  const LoopResult loop = RunTicks({*world_, rng_, log_, nullptr, team_.get()}, {ticks, nullptr}, hook);
  // A call that ran no tick has no last result, so over_ keeps its value.
  if (loop.ticks > 0) over_ = loop.last.GameOver;
  return loop;
}

void Simulation::LogTo(std::unique_ptr<LogOutput> writer) {
  std::string ignored;
  tap_->UseWriter(std::move(writer), ignored);
}

bool Simulation::CloseLog(std::string& error) {
  if (!tap_->HasWriter()) return true;
  if (tap_->UseWriter(nullptr, error)) return true;
  error = "cannot write the " + error;
  return false;
}

}  // namespace virmal::python
