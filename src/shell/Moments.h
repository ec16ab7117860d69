#pragma once
// --dump-at and --png-at: several moments of one run, each written as the run
// passes it, named after the --dump or --png file and the tick.
#include <cstdint>
#include <string>
#include <vector>

#include "view/HeadlessPicture.h"
#include "world/World.h"

namespace virmal {

struct Options;

// "5,17,40": ticks of 0 or more, in any order, each once; false for any other text.
bool ParseTickList(const std::string& text, std::vector<uint64_t>& ticks);
// The ticks as the options write them: "5,17,40".
std::string TickListText(const std::vector<uint64_t>& ticks);

// out/w.dump and tick 5: out/w-tick5.dump; `extension` (".dump", ".png") is
// taken off the name first where it ends it, in any case.
std::string MomentPath(const std::string& file, const std::string& extension, uint64_t tick);

// Every file --dump-at and --png-at write, in the order of their ticks.
std::vector<std::string> DumpMomentPaths(const Options& options);
std::vector<std::string> PngMomentPaths(const Options& options);

// Refuses a moment the run cannot reach: before `firstTick`, the world's tick
// at the start (a loaded world's own), or past --ticks ticks from it.
bool CheckMoments(const Options& options, uint64_t firstTick, std::string& error);

// Writes the moments as the run reaches them.
class MomentWriter {
 public:
  MomentWriter(const Options& options, HeadlessPicture* picture);
  // The moments of tick world.TicksDone; false when one could not be
  // written, with `error` naming it (the others are still written).
  bool Write(const World& world, uint32_t rngState, std::string& error);
  // The moments after `lastTick`, which the run never reached.
  std::vector<uint64_t> Unreached(uint64_t lastTick) const;

 private:
  const Options& options_;
  HeadlessPicture* picture_;
};

}  // namespace virmal
