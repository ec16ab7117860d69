#include "tick/Economy.h"

namespace virmal {

void ChooseCityAction(World& world, Rng& rng, int32_t i, int32_t j) {
  uint32_t action = rng.Random(3);
  // A fortress the city cannot afford turns into recruitment in the same turn.
  if (action == 1 && !BuildFortress(world, i, j)) action = 0;
  if (action == 0) RecruitWarriors(world, i, j);
  if (action == 2) DispatchTroops(world, rng, i, j);
}

}  // namespace virmal
