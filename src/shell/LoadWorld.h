#pragma once
// A saved world named by --load, read and checked whole.
#include <cstdint>
#include <string>

#include "world/World.h"

namespace virmal {

// Fills `world` and `rngState` from the dump at `path`, or leaves them alone
// and says in `error` (after "virmal: ") what is wrong with the file.
bool LoadWorld(const std::string& path, World& world, uint32_t& rngState, std::string& error);

}  // namespace virmal
