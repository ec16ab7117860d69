#pragma once
// A moment of a run as bytes, for the checkpoints: the world's fields one
// after another over the map and its border ring (each field's values side by
// side, which compresses several times better than whole records), the
// globals, the generator's state and the canvas's memory.
#include <cstdint>
#include <string>
#include <string_view>

#include "world/World.h"

namespace virmal {

// The moment into `out`, whose room is kept from one moment to the next, but
// for the canvas's memory of `memorySize` bytes, which is to follow it: the
// caller compresses it straight from the canvas, sparing a copy of a
// picture's millions of bytes.
void PackMoment(const World& world, uint32_t rngState, uint64_t memorySize, std::string& out);
// The moment back: the world (cells beyond the border ring as a new world
// has them), the generator's state and a view of the canvas's memory within
// `bytes`. False when `bytes` is no moment PackMoment made; the world is
// then cleared, not to be run.
bool UnpackMoment(std::string_view bytes, World& world, uint32_t& rngState, std::string_view& canvasMemory);

}  // namespace virmal
