/*
 * Reads a dump's text and parses it into a world, with separate messages for a file that cannot be
 * read and one whose content is bad.
 */
#include "shell/LoadWorld.h"

#include "world/Dump.h"

namespace virmal {

bool LoadWorld(const std::string& path, World& world, uint32_t& rngState, std::string& error) {
  std::string text, why;
  if (!ReadTextFile(path, text, why)) {
    error = "cannot read the dump " + why;
    return false;
  }
  if (!ParseDump(text, world, rngState, why)) {
    error = "bad dump " + path + ", " + why;
    return false;
  }
  return true;
}

bool ReadSavedWorld(const std::string& path, SavedWorld& saved, std::string& error) {
  auto world = std::make_shared<World>();
  uint32_t state = 0;
  if (!LoadWorld(path, *world, state, error)) return false;
  // Reached only after a full load, so a failure leaves `saved` as it was.
  saved = {std::move(world), state, path};
  return true;
}

}  // namespace virmal
