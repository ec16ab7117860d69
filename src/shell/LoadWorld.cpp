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

}  // namespace virmal
