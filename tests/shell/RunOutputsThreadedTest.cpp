// Where a headless run's outputs end up when stdout is full or its reader
// goes away, and what it tells about the earlier log it empties.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "shell/ProgramRun.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

using testing::Reference;
using testing::Sandbox;
using testing::Simulate;
using testing::Slurp;
using testing::Spit;
using testing::TicksInDump;

// The program's exit status in a shell line, a pipe's first command's included.
int RunInShell(const Sandbox& box, const std::string& line) {
  const std::string command = "cd '" + box.Work().string() + "' && bash -c '" + line + "; exit ${PIPESTATUS[0]}'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct EndCase {
  const char* name;
  const char* line;  // after the program's path; stderr goes to err.txt, the dump to d.dump
  int32_t rows, cols;
  uint32_t seed;
  int status;
  const char* says;     // stderr must hold this
  const char* neverSays;  // and never this
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class OutputEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(OutputEnds, AreToldTruthfullyAndTheDumpIsTheLastWholeTick) {
  const EndCase& k = GetParam();
  Sandbox box;
  const std::string run = std::string(VIRMAL_BINARY) + " --headless --rows " + std::to_string(k.rows) + " --cols " +
                          std::to_string(k.cols) + " --seed " + std::to_string(k.seed) +
                          " --quiet --dump d.dump " + k.line;
  EXPECT_EQ(RunInShell(box, run), k.status) << Slurp(box.File("err.txt"));
  const std::string err = Slurp(box.File("err.txt"));
  EXPECT_NE(err.find(k.says), std::string::npos) << err;
  EXPECT_EQ(err.find(k.neverSays), std::string::npos) << err;
  const std::string dump = Slurp(box.File("d.dump"));
  const uint64_t ticks = TicksInDump(dump);
  ASSERT_GE(ticks, 1u) << dump.substr(0, 80);
  const Reference ref = Simulate(k.rows, k.cols, k.seed, ticks);
  EXPECT_TRUE(ref.dump == dump) << "the dump is not the world after tick " << ticks;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OutputEnds,
    ::testing::Values(
        // The summary line is lost: a failure, not a success.
        EndCase{"SummaryOnAFullStdout", "--ticks 3 >/dev/full 2>err.txt", 4, 5, 9, 1,
                "virmal: cannot write the summary line on standard output\n", "Broken pipe"},
        // A reader that stops early is normal on a pipe: the run stops quietly after its tick.
        EndCase{"LogReaderTakesOneByte", "--log - 2>err.txt | head -c 1 >/dev/null", 60, 60, 3, 141, "ticks ",
                "cannot write"},
        EndCase{"LogReaderTakesOneLine", "--log - 2>err.txt | head -n 1 >/dev/null", 60, 60, 3, 141, "ticks ",
                "cannot write"},
        EndCase{"LogReaderReadsNothing", "--log - 2>err.txt | true", 60, 60, 3, 141, "ticks ", "cannot write"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without --log the designed Srag.log is emptied; a log an earlier run left there is not lost unannounced.
struct EarlierLogCase {
  const char* name;
  const char* args;
  const char* earlier;  // Srag.log before the run, or nullptr for none
  bool told;
};

void PrintTo(const EarlierLogCase& c, std::ostream* os) { *os << c.name; }

class EarlierLog : public ::testing::TestWithParam<EarlierLogCase> {};

TEST_P(EarlierLog, EmptiedWithALineOnStderrUnlessNamedOrQuiet) {
  const EarlierLogCase& k = GetParam();
  Sandbox box;
  if (k.earlier) Spit(box.File("Srag.log"), k.earlier);
  const std::string run = std::string(VIRMAL_BINARY) + " --headless --rows 3 --cols 4 --seed 2 --ticks 2 " + k.args +
                          " >out.txt 2>err.txt";
  ASSERT_EQ(RunInShell(box, run), 0) << Slurp(box.File("err.txt"));
  const std::string told = "virmal: emptying Srag.log, the log of an earlier run (16 bytes); --log FILE writes elsewhere\n";
  EXPECT_EQ(Slurp(box.File("err.txt")), k.told ? told : "");
  const Reference ref = Simulate(3, 4, 2, 2);
  EXPECT_TRUE(Slurp(box.File("Srag.log")) == ref.log) << "the log is the run's own, as designed";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EarlierLog,
    ::testing::Values(EarlierLogCase{"DefaultNameOverAnEarlierLog", "", "an earlier run\r\n", true},
                      EarlierLogCase{"Quiet", "--quiet", "an earlier run\r\n", false},
                      EarlierLogCase{"NamedByLog", "--log Srag.log", "an earlier run\r\n", false},
                      EarlierLogCase{"EmptyEarlierLog", "", "", false},
                      EarlierLogCase{"NoEarlierLog", "", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virmal
