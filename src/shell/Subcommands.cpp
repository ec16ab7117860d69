#include "shell/Subcommands.h"

namespace virmal {

const std::vector<Subcommand>& Subcommands() {
  // A new subcommand joins with one line here, and `--help` lists it.
  static const std::vector<Subcommand> kAll = {
  };
  return kAll;
}

const Subcommand* FindSubcommand(std::string_view word) {
  for (const Subcommand& s : Subcommands()) {
    if (word == s.name) return &s;
  }
  return nullptr;
}

}  // namespace virmal
