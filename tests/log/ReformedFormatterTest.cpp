// The log for a person or a pipe: UTF-8, LF, the tick in front of each line,
// made from the designed bytes whatever chunks they come in.
#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/ReformedFormatter.h"
#include "log/LogTestSupport.h"

namespace virmal {
namespace {

using testing::PiecesFormatter;

// One Format call of a case: the bytes PiecesFormatter will hand out for it, and the endsTick flag
// the test passes with that same call. The two travel separately, so both loops of the test must
// walk the pieces in the same order.
struct Piece {
  std::string bytes;
  bool endsTick;
};

struct FormCase {
  const char* name;
  LogTextForm form;
  // Number of the tick open before the first piece. Each piece with endsTick set moves it on by
  // one, so from 7 the third piece of TicksNumberEachLine is marked t=8.
  uint64_t firstTick;
  std::vector<Piece> pieces;
  std::string expected;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

// "Атака\r\n" and "Мир\r\n" in CP1251.
const std::string kAttack = "\xC0\xF2\xE0\xEA\xE0\r\n", kPeace = "\xCC\xE8\xF0\r\n";

std::vector<FormCase> Cases() {
  // The flags stand in the order UTF-8, LF, tick numbers.
  const LogTextForm designed{}, utf8{true, false, false}, lf{false, true, false}, ticks{false, false, true},
      all{true, true, true};
  // A line bears the number of the tick its first byte came in. "a" opens a line in tick 1 and
  // ends that tick, yet "b\r\n" completes it as "t=1 ab". Two empty ticks move the count from 1 to
  // 3 before the third piece starts a line.
  return {
      {"DesignedIsTheSameBytes", designed, 1, {{kAttack, false}, {kPeace, true}}, kAttack + kPeace},
      {"Utf8KeepsCrLf", utf8, 1, {{kAttack + kPeace, true}}, "Атака\r\nМир\r\n"},
      {"LfKeepsCp1251", lf, 1, {{kAttack + kPeace, true}}, "\xC0\xF2\xE0\xEA\xE0\n\xCC\xE8\xF0\n"},
      {"TicksNumberEachLine", ticks, 7, {{kAttack, false}, {kPeace, true}, {kAttack, true}},
       "t=7 " + kAttack + "t=7 " + kPeace + "t=8 " + kAttack},
      {"AllThree", all, 1, {{kAttack + kPeace, true}, {kPeace, true}}, "t=1 Атака\nt=1 Мир\nt=2 Мир\n"},
      // A chunk may end inside a line: between its pieces, or between CR and LF.
      {"CrAndLfInTwoChunks", all, 3, {{"\xC0\xF2\r", false}, {"\n\xCC", false}, {"\xE8\xF0\r\n", true}},
       "t=3 Ат\nt=3 Мир\n"},
      {"LineAcrossTicksTakesItsStartsTick", ticks, 1, {{"a", true}, {"b\r\n", true}}, "t=1 ab\r\n"},
      {"EmptyTicksCount", ticks, 1, {{"", true}, {"", true}, {kPeace, true}}, "t=3 " + kPeace},
      {"LoneCrStays", lf, 1, {{"a\rb\r\n", false}, {"c\r", true}, {"d\r\n", true}}, "a\rb\nc\rd\n"},
      {"ByteWithoutALetterIsReplaced", utf8, 1, {{"\x98\r\n", true}}, "\xEF\xBF\xBD\r\n"},
      {"BigTickNumbers", ticks, 18446744073709551615ull, {{"x\r\n", true}}, "t=18446744073709551615 x\r\n"},
  };
}

class ReformedLogs : public ::testing::TestWithParam<FormCase> {};

TEST_P(ReformedLogs, AreTheDesignedLinesInTheFormAskedFor) {
  const FormCase& k = GetParam();
  std::deque<std::string> pieces;
  // Queue every piece before the first Format: PiecesFormatter reads the front of the deque on
  // each call, and an empty deque has none.
  for (const Piece& p : k.pieces) pieces.push_back(p.bytes);
  ReformedFormatter formatter(std::make_unique<PiecesFormatter>(pieces), k.form, k.firstTick);
  ByteBuffer out;
  LogBatch batch;
  for (const Piece& p : k.pieces) formatter.Format(batch, p.endsTick, out);
  formatter.Finish(out);
  EXPECT_EQ(std::string(out.data.get(), out.size), k.expected);
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Forms, ReformedLogs, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The throw falls where there is most to lose: a line is open and its CR still waits for the LF.
// The failed call also says the tick ends; had that been counted, the second line would read t=2
// and the last t=3.
TEST(ReformedFormatter, AThrowLeavesItAsItWas) {
  // The writer gives the same batch again after a throw.
  std::deque<std::string> pieces = {"\xC0\r", "!", "\n" + kPeace, "x\r\n"};
  ReformedFormatter formatter(std::make_unique<PiecesFormatter>(pieces), LogTextForm{true, true, true}, 1);
  ByteBuffer out;
  LogBatch batch;
  formatter.Format(batch, false, out);
  EXPECT_THROW(formatter.Format(batch, true, out), std::bad_alloc);
  // The "!" left the deque before the throw, so this repeat gets the LF and the second line.
  formatter.Format(batch, true, out);
  formatter.Format(batch, true, out);
  formatter.Finish(out);
  EXPECT_EQ(std::string(out.data.get(), out.size), "t=1 А\nt=1 Мир\nt=2 x\n");
}

}  // namespace
}  // namespace virmal
