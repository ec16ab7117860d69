#pragma once
// A saved world named by --load, read and checked whole.
#include <cstdint>
#include <memory>
#include <string>

#include "world/World.h"

namespace virmal {

// Fills `world` and `rngState` from the dump at `path`, or leaves them alone
// and says in `error` (after "virmal: ") what is wrong with the file.
bool LoadWorld(const std::string& path, World& world, uint32_t& rngState, std::string& error);

// A world read from a dump, with the generator's state it was saved with:
// what the command line hands the window for --load.
struct SavedWorld {
  std::shared_ptr<const World> world;
  uint32_t rngState = 0;
  std::string path;
};

// Reads a dump as LoadWorld does, into `saved`.
bool ReadSavedWorld(const std::string& path, SavedWorld& saved, std::string& error);

}  // namespace virmal
