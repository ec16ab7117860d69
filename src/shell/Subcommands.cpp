#include "shell/Subcommands.h"

#include "shell/LogCommand.h"
#include "shell/SweepCommand.h"

namespace virmal {

const std::vector<Subcommand>& Subcommands() {
  // A new subcommand joins with one line here, and `--help` lists it.
  static const std::vector<Subcommand> kAll = {
      {"log", "FILE [--grep TEXT]: a log, plain or .zst, printed as UTF-8", RunLogCommand},
      {"sweep", "many runs of maps and seeds as tables and a chart; resumable, in shards", RunSweepCommand},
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
