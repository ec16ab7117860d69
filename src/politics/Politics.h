#pragma once
// Political change: allegiance chains resolved and states counted; revolts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "log/EventLog.h"
#include "world/Random.h"
#include "world/World.h"

namespace virmal {

void ResolveAllegiances(World& world);

// The same pass shared by rows, byte for byte. A city whose capital is a root
// as the pass begins takes the same turn whenever it comes (roots stay roots
// and keep their colours), so those turns are taken by blocks of rows in any
// order, on any thread; the rest follow on one thread in row-major order.
// A ghost is the one turn that changes a city taken ahead: that city's turn
// is then made again as the order has it.
struct AllegianceRows {
  struct Colour {
    uint32_t cell;  // row * kGridSide + column
    int32_t r, g, b;
  };
  std::vector<uint32_t> deferred;   // the cities left to the ordered step, in row-major order
  std::vector<Colour> recoloured;   // the colours the cities taken ahead had before
  std::vector<uint32_t> roots;      // the roots, which alone count cities: in row-major order
};
struct SharedAllegiances {
  std::vector<uint8_t> deferred = std::vector<uint8_t>(std::size_t{kGridSide} * kGridSide);  // by cell, 0 between passes
  std::vector<uint32_t> ghosted;
  std::vector<uint32_t> newRoots;  // the cities that became roots in the ordered step: ghosts, ends of cycles
  std::vector<AllegianceRows> blocks;  // one per block of rows, in row order
};
// Rows first..last, every Size from 0 as for the whole pass; threads may run
// other blocks at once (the counts are atomic additions), each with its own `rows`.
void ResolveDirectAllegiances(World& world, int32_t first, int32_t last, SharedAllegiances& shared,
                              AllegianceRows& rows);
// Then, on one thread, once every block of rows is done: shared.blocks[0..blocks-1].
void ResolveDeferredAllegiances(World& world, SharedAllegiances& shared, std::size_t blocks);
void CheckRevolts(World& world, Rng& rng, EventLog& log);
// While revolts are suspended, CheckRevolts only draws: it changes no city.
bool RevoltsSuspended(const World& world);
// City (tr, tc) passes to the rebel state whose capital is (i, j).
void JoinRebel(World& world, int32_t tr, int32_t tc, int32_t i, int32_t j);

}  // namespace virmal
