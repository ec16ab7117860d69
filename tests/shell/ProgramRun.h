#pragma once
// The program run as a user or a script runs it: in a working directory of
// its own, with its output captured, and the same run made in this process
// for the bytes it must give.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace virmal::testing {

namespace fs = std::filesystem;

void Spit(const fs::path& path, const std::string& text);
std::vector<std::string> Lines(const std::string& text);

// A working directory of its own for one run, and the run's captured output beside it.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  fs::path Work() const { return root_ / "work"; }
  fs::path File(const std::string& name) const { return Work() / name; }
  fs::path Out() const { return root_ / "stdout"; }
  fs::path Err() const { return root_ / "stderr"; }
  std::set<std::string> Listing() const;

 private:
  fs::path root_;
};

struct RunResult {
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out, err;
};

// How a run is started beyond its arguments.
struct RunSetup {
  long fileLimit = 0;  // > 0 caps the size of every file it writes
  // The environment in place of this process's, "NAME=value" each.
  std::optional<std::vector<std::string>> environment;
};

// This process's environment without the variables named, and with `extra`.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names,
                                            const std::vector<std::string>& extra = {});

pid_t Spawn(const Sandbox& box, const std::vector<std::string>& args, const RunSetup& setup = {});
RunResult Wait(const Sandbox& box, pid_t pid);
RunResult RunVirmal(const Sandbox& box, const std::vector<std::string>& args, const RunSetup& setup = {});

// The same run in this process: the log's bytes and the final dump.
struct Reference {
  std::string log;
  std::string dump;
  uint64_t ticks = 0;
};
Reference Simulate(int32_t n, int32_t m, uint32_t seed, uint64_t maxTicks);
uint64_t TicksInDump(const std::string& text);

// A real 20 x 30 world at tick 30, from the reference runs.
std::string GoldenStartDump();

}  // namespace virmal::testing
