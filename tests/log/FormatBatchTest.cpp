// The formatter's mechanics: names as their bytes, numbers in decimal, CR LF
// after every line, the records that stand for several lines, and free text.
// The literal words of every line are pinned by the golden logs.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "log/LogRecord.h"
#include "log/LogTexts.h"
#include "support/Fixture.h"

namespace virmal {
namespace {

using testing::Cp1251;
using testing::Hex;
using testing::NameOf;

std::string Text(const LogBatch& batch, ByteBuffer out = {}) {
  FormatBatch(batch, out);
  return std::string(out.data.get(), out.size);
}

void Add(LogBatch& batch, uint8_t kind, const StateName& a, const StateName& b, int32_t x, int32_t y) {
  LogRecord& r = batch.Add(kind);
  r.a = a;
  r.b = b;
  r.x = x;
  r.y = y;
}

void AddText(LogBatch& batch, std::string_view bytes) {
  LogRecord& r = batch.Add(LogRecord::kText);
  r.x = static_cast<int32_t>(batch.text.size());
  r.y = static_cast<int32_t>(bytes.size());
  batch.text.append(bytes);
}

void AddNumber(LogBatch& batch, int64_t value) {
  LogRecord& r = batch.Add(LogRecord::kNumber);
  r.x = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
  r.y = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
}

TEST(LogTexts, FixtureConversionAgreesWithIconv) {
  // The fixtures write expected lines in UTF-8; their conversion must give the same bytes.
  EXPECT_EQ(Hex(testing::Cp1251("=========== ")), "3d3d3d3d3d3d3d3d3d3d3d20");
  EXPECT_EQ(Hex(testing::Cp1251("Воинов у ")), "c2eee8edeee220f320");
  EXPECT_EQ(Hex(testing::Cp1251("её№")), "e5b8b9");
}

// Lines worked out by hand: a record that stands for several lines gives
// each its CR LF, its names where they belong and its numbers in decimal.
struct LineCase {
  const char* label;
  LogRecord::Kind kind;
  const char* a;
  const char* b;
  int32_t x;
  int32_t y;
  const char* utf8;  // the lines, each ending in "\n" for CR LF
};

void PrintTo(const LineCase& row, std::ostream* os) { *os << row.label; }

const LineCase kLineCases[] = {
    {"SiegeOpening", LogRecord::kSiegeBegins, "Ёж", "Щит", 1200, 7,
     "-----------Войска Ёж напали на город Щит, но город держит оборону-----------\n"
     "Воинов у Ёж - 1200\nВоинов у Щит - 7\n"},
    {"FortressLevel", LogRecord::kFortressLevel, "", "", 0, 0, "В городе крепость уровня - 0\n"},
    {"FieldBattleOpening", LogRecord::kFieldBattleBegins, "AB", "CD", 30, 40000,
     "-----------Войска AB напали на город CD, но CD выслал войска на встречу-----------\n"
     "Воинов у AB - 30\nВоинов у CD - 40000\n"},
    {"TwoKillLines", LogRecord::kKills, "AB", "CD", 5, -3,
     "Войска AB убили 5 человек \nВойска CD убили -3 человек \n"},
    {"CityByItsCell", LogRecord::kTookCity, "GHOST", "", 12, 200,
     "+++++++++++Войска GHOST победили и взяли 12 200 +++++++++++\n"},
    {"EmptyPreviousLeader", LogRecord::kNewLeader, "Ая", "", 0, 0,
     "=========== Ая становится самым большим государством, вместо ! ===========\n"},
};

class FormatLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(FormatLines, ComeOutAsWorkedOutByHand) {
  const LineCase& row = GetParam();
  LogBatch batch;
  Add(batch, row.kind, NameOf(row.a), NameOf(row.b), row.x, row.y);
  std::string expected;
  for (const char c : std::string_view(row.utf8)) {
    if (c == '\n') {
      expected += "\r\n";
    } else {
      expected += c;
    }
  }
  EXPECT_EQ(Text(batch), Cp1251(expected));
}

INSTANTIATE_TEST_SUITE_P(Rows, FormatLines, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(FormatBatch, LeaderLineComesOutByteForByte) {
  LogBatch batch;
  StateName first;
  first.size = 4;
  std::memcpy(first.bytes, "\xc0\xa6\xad\xbf", 4);
  AddText(batch, texts::kLeaderOpen.View());
  Add(batch, LogRecord::kName, first, {}, 0, 0);
  AddText(batch, texts::kLeaderBecomes.View());
  Add(batch, LogRecord::kName, StateName{}, {}, 0, 0);
  AddText(batch, texts::kLeaderTail.View());
  batch.Add(LogRecord::kEndLine);
  EXPECT_EQ(Hex(Text(batch)),
            "3d3d3d3d3d3d3d3d3d3d3d20"
            "c0a6adbf"
            "20f1f2e0edeee2e8f2f1ff20f1e0ecfbec20e1eeebfcf8e8ec20e3eef1f3e4e0f0f1f2e2eeec2c20e2ece5f1f2ee20"
            "21203d3d3d3d3d3d3d3d3d3d3d"
            "0d0a");
}

TEST(FormatBatch, EveryLineEndsInCrLfAlsoTheLast) {
  LogBatch batch;
  AddText(batch, "first");
  batch.Add(LogRecord::kEndLine);
  batch.Add(LogRecord::kEndLine);
  AddText(batch, "last");
  batch.Add(LogRecord::kEndLine);
  EXPECT_EQ(Text(batch), std::string("first\r\n\r\nlast\r\n"));
}

TEST(FormatBatch, NamesAreWrittenUnchanged) {
  // Every byte a name can hold, the signs and soft hyphen of 166..191 included, and "GHOST".
  std::string expected;
  LogBatch batch;
  for (int first = 166; first <= 255; first += 4) {
    StateName name;
    name.size = 4;
    for (int k = 0; k < 4; ++k) name.bytes[k] = static_cast<char>(first + k > 255 ? 166 : first + k);
    Add(batch, LogRecord::kName, name, {}, 0, 0);
    batch.Add(LogRecord::kEndLine);
    expected.append(name.View()).append("\r\n");
  }
  Add(batch, LogRecord::kName, StateName::From("GHOST"), {}, 0, 0);
  batch.Add(LogRecord::kEndLine);
  expected += "GHOST\r\n";
  EXPECT_EQ(Hex(Text(batch)), Hex(expected));
}

TEST(FormatBatch, FreeTextNumbersInDecimalWithMinus) {
  const struct {
    int64_t value;
    const char* text;
  } rows[] = {{0, "0"},
              {7, "7"},
              {-1, "-1"},
              {10, "10"},
              {-10, "-10"},
              {1234567890, "1234567890"},
              {INT32_MAX, "2147483647"},
              {INT32_MIN, "-2147483648"},
              {INT64_MAX, "9223372036854775807"},
              {INT64_MIN, "-9223372036854775808"}};
  for (const auto& row : rows) {
    LogBatch batch;
    AddText(batch, "x");
    AddNumber(batch, row.value);
    AddText(batch, "y");
    batch.Add(LogRecord::kEndLine);
    EXPECT_EQ(Text(batch), std::string("x") + row.text + "y\r\n") << row.text;
  }
}

// The passes' lines carry 32-bit numbers, made apart from free text's.
TEST(FormatBatch, LineNumbersInDecimalWithMinusAtEveryLength) {
  std::vector<int32_t> values = {0, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  // Every number the small ones' table holds, and its edge.
  for (int32_t v = -1100; v <= 1100; ++v) values.push_back(v);
  for (int64_t power = 1; power <= 1000000000; power *= 10) {
    for (const int64_t v : {power - 1, power, power + 1, 2 * power, 9 * power}) {
      if (v > INT32_MAX) continue;
      values.push_back(static_cast<int32_t>(v));
      values.push_back(static_cast<int32_t>(-v));
    }
  }
  const StateName name = StateName::From("AB");
  LogBatch batch;
  std::string expected;
  for (const int32_t v : values) {
    Add(batch, LogRecord::kKills, name, name, v, 0);
    const auto negated = static_cast<int32_t>(0u - static_cast<uint32_t>(v));  // INT32_MIN stays
    Add(batch, LogRecord::kTookCity, name, {}, v, negated);
    const std::string text = std::to_string(v);
    expected.append(texts::kKillsOpen.View()).append("AB").append(texts::kKilled.View()).append(text);
    expected.append(texts::kKilledTail.View()).append("\r\n");
    expected.append(texts::kKillsOpen.View()).append("AB").append(texts::kKilled.View()).append("0");
    expected.append(texts::kKilledTail.View()).append("\r\n");
    expected.append(texts::kOutcomeOpen.View()).append("AB").append(texts::kTook.View()).append(text);
    expected.append(" ").append(std::to_string(negated)).append(texts::kOutcomeTail.View()).append("\r\n");
  }
  EXPECT_EQ(Text(batch), expected);
}

// The text goes after what the buffer holds, and grows it as needed: a
// piece longer than the buffer's first room, and many lines after it.
TEST(FormatBatch, AppendsAndGrowsTheBuffer) {
  ByteBuffer out;
  std::memcpy(out.Reserve(3), "old", 3);
  out.size = 3;
  const std::string big(5 << 20, 'z');
  LogBatch batch;
  AddText(batch, big);
  batch.Add(LogRecord::kEndLine);
  std::string expected = "old" + big + "\r\n";
  for (int k = 0; k < 100000; ++k) {
    AddNumber(batch, k);
    batch.Add(LogRecord::kEndLine);
    expected += std::to_string(k) + "\r\n";
  }
  EXPECT_TRUE(Text(batch, std::move(out)) == expected);
}

// A count of the log adds up sizes instead of making text: every kind, with
// names of every length and numbers of every length and sign.
TEST(FormattedSize, IsTheSizeOfTheTextOfEveryKind) {
  const int64_t numbers[] = {0, 7, -7, 10, 99, -100, 999, -1000, 123456, -999999, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN};
  int checked = 0;
  ByteBuffer made;
  for (uint8_t kind = 0; kind < kLogRecordKinds; ++kind) {
    for (int names = 0; names <= StateName::kCapacity; ++names) {
      for (const int64_t number : numbers) {
        LogBatch batch;
        if (kind == LogRecord::kText) {
          AddText(batch, std::string(static_cast<std::size_t>(names) * 3, 'q'));
        } else if (kind == LogRecord::kNumber) {
          AddNumber(batch, number);
        } else {
          const auto small = static_cast<int32_t>(number);
          Add(batch, kind, StateName::From(std::string_view("ABCDE", names)),
              StateName::From(std::string_view("VWXYZ", StateName::kCapacity - names)), small, -small / 3);
        }
        made.size = 0;
        FormatBatch(batch, made);
        EXPECT_EQ(FormattedSize(batch.records[0]), made.size)
            << "kind " << int{kind} << ", names " << names << ", number " << number;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, static_cast<int>(kLogRecordKinds) * 6 * 14);
}

}  // namespace
}  // namespace virmal
