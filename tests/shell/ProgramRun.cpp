/*
 * Starts the built program as a child process in a temporary directory and collects its exit
 * status and output, or runs the same simulation inside the test process for comparison. Sandbox
 * owns the directory and must outlive the run. Spawn forks and sends the child's output to files
 * beside the working directory; Wait, given the same Sandbox, reaps the child and reads those
 * files. RunVirmal is the two in a row, while a test that must act on a running program calls them
 * separately.
 */
#include "shell/ProgramRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/RunLoop.h"
#include "support/Fixture.h"
#include "world/Dump.h"
#include "world/GenerateWorld.h"

extern char** environ;

namespace virmal::testing {

void Spit(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A '\r' before the line end stays in the line, and a final newline adds no empty line: "a\r\nb\n"
// gives "a\r" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The process id keeps test programs running side by side apart, and the counter does so for
// sandboxes within one. Removing the path first clears what an earlier process with the same id
// may have left.
Sandbox::Sandbox() {
  static int counter = 0;
  root_ = fs::temp_directory_path() / ("virmal-cli-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(root_);
  fs::create_directories(root_ / "work");
}

Sandbox::~Sandbox() {
  // A test may leave a directory read-only; its files still go.
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root_, ec)) {
    // is_directory follows links, so without the symlink test the permissions of a directory
    // outside the sandbox could be changed.
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root_, ec);
}

std::set<std::string> Sandbox::Listing() const {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(Work())) names.insert(entry.path().filename().string());
  return names;
}

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names, const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool dropped = false;
    for (const std::string& n : names) dropped = dropped || n == name;
    if (!dropped) env.push_back(entry);
  }
  // `extra` replaces nothing: a variable that is already set must also be in `names`, or it
  // appears twice.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

pid_t Spawn(const Sandbox& box, const std::vector<std::string>& args, const RunSetup& setup) {
  std::vector<std::string> full{VIRMAL_BINARY};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of `full`, which must stay unchanged until exec. All
  // strings are built before the fork, so the child has no memory to allocate.
  for (std::string& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = setup.environment ? *setup.environment : std::vector<std::string>{};
  std::vector<char*> envp;
  for (std::string& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string work = box.Work().string(), out = box.Out().string(), err = box.Err().string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Exit code 126 tells a failed setup from 127, a failed exec. _exit keeps the child from
    // flushing the parent's buffers or running its exit handlers. The directory changes before
    // exec, so a relative VIRMAL_BINARY would be looked up from the work directory.
    if (::chdir(work.c_str()) != 0) ::_exit(126);
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // Both the limit and the ignored signal survive exec. The limit covers the captured stdout and
    // stderr too.
    if (setup.fileLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(setup.fileLimit), static_cast<rlim_t>(setup.fileLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    }
    // An environment that is set but empty starts the program with no variables at all; only an
    // unset one inherits this process's.
    if (setup.environment) {
      ::execve(argv[0], argv.data(), envp.data());
    } else {
      ::execv(argv[0], argv.data());
    }
    ::_exit(127);
  }
  return pid;
}

RunResult Wait(const Sandbox& box, pid_t pid) {
  RunResult result;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  // Read only after the child has ended, when its output is complete.
  result.out = Slurp(box.Out());
  result.err = Slurp(box.Err());
  return result;
}

RunResult RunVirmal(const Sandbox& box, const std::vector<std::string>& args, const RunSetup& setup) {
  return Wait(box, Spawn(box, args, setup));
}

Reference Simulate(int32_t n, int32_t m, uint32_t seed, uint64_t maxTicks) {
  auto world = std::make_unique<World>();
  world->N = n;
  world->M = m;
  // One generator makes the world and then drives the ticks, and its last state goes into the
  // dump. Reseeding or reordering these steps would change the bytes.
  Rng rng(seed);
  GenerateWorld(*world, rng);
  MemoryLog memory;
  Reference ref;
  ref.ticks = RunTicks({*world, rng, memory.Log()}, {maxTicks}).ticks;
  ref.log = memory.Text();
  ref.dump = FormatDump(*world, rng.State());
  return ref;
}

uint64_t TicksInDump(const std::string& text) {
  auto world = std::make_unique<World>();
  uint32_t rng = 0;
  std::string error;
  // EXPECT does not stop here, so a dump that fails to parse fails the test but still returns a
  // number.
  EXPECT_TRUE(ParseDump(text, *world, rng, error)) << error;
  return world->TicksDone;
}

std::string GoldenStartDump() { return Slurp(fs::path(VIRMAL_GOLDEN_DIR) / "load-extremes-5" / "start.dump"); }

}  // namespace virmal::testing
