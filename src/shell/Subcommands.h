#pragma once
// Commands of their own, named by the first word after the program's name
// (`virmal sweep ...`). Each parses the rest of the command line itself; the
// program looks at the first word before its own options.
#include <string_view>
#include <vector>

namespace virmal {

struct Subcommand {
  const char* name;
  const char* summary;  // one line for `virmal --help`
  // Gets the command line from the subcommand's name on; returns the exit status.
  int (*run)(int argc, char** argv);
};

const std::vector<Subcommand>& Subcommands();

// The subcommand named `word`, or nullptr.
const Subcommand* FindSubcommand(std::string_view word);

}  // namespace virmal
