// `virmal log`: plain and compressed logs, CP1251 or UTF-8, come out as UTF-8
// lines ending in LF; --grep keeps the lines that contain its text.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>
#include <zstd.h>

#include <gtest/gtest.h>

#include "shell/PrintLog.h"

namespace virmal {
namespace {

namespace fs = std::filesystem;

// "Атака на Ёлку\r\n" and "Мир\r\n" in CP1251, the first with a capital Ё that
// with the next letter happens to be valid UTF-8.
const std::string kCp1251 = "\xC0\xF2\xE0\xEA\xE0 \xED\xE0 \xA8\xEB\xEA\xF3\r\nt=2 \xCC\xE8\xF0\r\n";
const std::string kUtf8 = "Атака на Ёлку\nt=2 Мир\n";

std::string Compressed(const std::vector<std::string>& frames) {
  std::string out;
  for (const std::string& f : frames) {
    std::string frame(ZSTD_compressBound(f.size()), '\0');
    const std::size_t n = ZSTD_compress(frame.data(), frame.size(), f.data(), f.size(), 1);
    frame.resize(n);
    out += frame;
  }
  return out;
}

// One frame with its checksum, as the program writes them.
std::string CheckedFrame(const std::string& text) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  std::string frame(ZSTD_compressBound(text.size()), '\0');
  frame.resize(ZSTD_compress2(cctx, frame.data(), frame.size(), text.data(), text.size()));
  ZSTD_freeCCtx(cctx);
  return frame;
}

struct PrintCase {
  const char* name;
  std::string file;
  std::optional<std::string> grep;
  std::string printed;
  int status;
  const char* says;  // part of the message on stderr, or empty
  const char* extension = ".log";  // of the file's name
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

std::vector<PrintCase> Cases() {
  const std::string whole = Compressed({kCp1251});
  std::string badChecksum = CheckedFrame("t=3 \xCC\xE8\xF0\r\n");
  badChecksum.back() ^= 0x55;
  std::string badFirstByte = whole;
  badFirstByte[0] ^= 0x01;
  const std::string longLine(std::size_t{1} << 20, 'x');
  return {
      {"PlainCp1251", kCp1251, std::nullopt, kUtf8, 0, ""},
      {"Utf8WithLf", kUtf8, std::nullopt, kUtf8, 0, ""},
      {"Utf8WithCrLf", "Атака\r\nМир\r\n", std::nullopt, "Атака\nМир\n", 0, ""},
      {"CompressedOneFrame", whole, std::nullopt, kUtf8, 0, ""},
      // A frame per tick, cut anywhere but between lines.
      {"CompressedFramesSplitInALine", Compressed({kCp1251.substr(0, 5), kCp1251.substr(5)}), std::nullopt, kUtf8, 0,
       ""},
      {"CompressedUtf8", Compressed({kUtf8}), std::nullopt, kUtf8, 0, ""},
      {"GrepCyrillic", kCp1251, std::string("Мир"), "t=2 Мир\n", 0, ""},
      {"GrepTickPrefix", Compressed({kCp1251}), std::string("t=2 "), "t=2 Мир\n", 0, ""},
      {"GrepNothing", kCp1251, std::string("Война"), "", 0, ""},
      // A line cut off keeps its cut: no line end is made up for it.
      {"NoLastLineBreak", "abc\r\ndef", std::nullopt, "abc\ndef", 0, ""},
      {"NoLastLineBreakCompressed", Compressed({"abc\r\nde"}), std::nullopt, "abc\nde", 0, ""},
      {"Empty", "", std::nullopt, "", 0, ""},
      {"AsciiOnly", "tick 1\r\n", std::nullopt, "tick 1\n", 0, ""},
      // A run killed while a frame was written: the whole frames are printed.
      {"CutInTheSecondFrame", whole + Compressed({"\xCC\xE8\xF0\r\n"}).substr(0, 9), std::nullopt, kUtf8, 2,
       "ends in the middle of a compressed frame"},
      {"DamagedFrame", whole.substr(0, 4) + std::string(40, 'x'), std::nullopt, "", 2, "is damaged"},
      // The damaged frame decodes whole before its checksum fails: none of it is shown.
      {"DamagedChecksumShowsNoneOfTheFrame", whole + badChecksum, std::nullopt, kUtf8, 2, "is damaged"},
      // The name says zstd: anything else is refused, not shown as text.
      {"ZstNamedWhole", whole, std::nullopt, kUtf8, 0, "", ".zst"},
      {"ZstNamedDamagedFirstByte", badFirstByte, std::nullopt, "", 2, "is not compressed with zstd", ".zst"},
      {"ZstNamedGzip", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + "abc", std::nullopt, "", 2,
       "is not compressed with zstd", ".zst"},
      {"ZstNamedXz", std::string("\xfd" "7zXZ\x00\x00", 7), std::nullopt, "", 2, "is not compressed with zstd", ".zst"},
      {"ZstNamedPlainText", kCp1251, std::nullopt, "", 2, "is not compressed with zstd", ".zst"},
      {"ZstNamedTwoBytes", "ab", std::nullopt, "", 2, "is not compressed with zstd", ".zst"},
      // A line past the limit ends the reading; what came before is shown.
      {"LineLongerThanTheLimit", "ok\r\n" + longLine + "y\r\nafter\r\n", std::nullopt, "ok\n", 2,
       "has a line longer than 1 MiB"},
      {"UnendedLineLongerThanTheLimit", "ok\r\n" + longLine + longLine, std::nullopt, "ok\n", 2,
       "has a line longer than 1 MiB"},
      {"CompressedLineLongerThanTheLimit", Compressed({"ok\r\n" + longLine + "y"}), std::nullopt, "ok\n", 2,
       "has a line longer than 1 MiB"},
      {"LineJustAtTheLimit", longLine.substr(1) + "\r\n", std::nullopt, longLine.substr(1) + "\n", 0, ""},
      // Never a raw control byte to a terminal.
      {"EscapeAndBellEscaped", "a\x1b[31mb\x07\r\n", std::nullopt, "a\\x1b[31mb\\x07\n", 0, ""},
      {"CarriageReturnInsideALine", "a\rb\r\n", std::nullopt, "a\\x0db\n", 0, ""},
      {"ZeroAndDeleteEscaped", std::string("a\0b\x7f\r\n", 6), std::nullopt, "a\\x00b\\x7f\n", 0, ""},
      {"C1ControlInUtf8", "Мир\xC2\x9b" "31m\n", std::nullopt, "Мир\\u009b31m\n", 0, ""},
      {"TabKept", "a\tb\r\n", std::nullopt, "a\tb\n", 0, ""},
      // A CP1251 terminal types CP1251.
      {"GrepTypedInCp1251", kCp1251, std::string("\xCC\xE8\xF0"), "t=2 Мир\n", 0, ""},
  };
}

class PrintedLogs : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintedLogs, ComeOutAsUtf8Lines) {
  const PrintCase& k = GetParam();
  const fs::path path = fs::temp_directory_path() / ("virmal-printlog-" + std::to_string(::getpid()) + k.extension);
  std::ofstream(path, std::ios::binary) << k.file;
  std::ostringstream out, err;
  EXPECT_EQ(PrintLog(path.string(), k.grep, out, err), k.status) << err.str();
  EXPECT_EQ(out.str(), k.printed);
  if (*k.says) {
    EXPECT_NE(err.str().find(path.string() + " " + k.says), std::string::npos) << err.str();
  } else {
    EXPECT_EQ(err.str(), "");
  }
  fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Files, PrintedLogs, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrintLog, AMissingFileIsNamedWithTheReason) {
  std::ostringstream out, err;
  EXPECT_EQ(PrintLog("/nonexistent/Srag.log", std::nullopt, out, err), 2);
  EXPECT_EQ(err.str(), "virmal: cannot read the log /nonexistent/Srag.log: No such file or directory\n");
  EXPECT_EQ(out.str(), "");
}

TEST(PrintLog, ALongLogIsReadInPiecesLikeAShortOne) {
  // Lines crossing the reader's 1 MiB chunks, and many frames.
  std::string plain, expected;
  std::vector<std::string> frames;
  for (int t = 0; t < 3000; ++t) {
    std::string tick;
    for (int k = 0; k < 10; ++k) tick += "t=" + std::to_string(t) + " \xC2\xEE\xE9\xED\xE0 " + std::string(k * 3, 'x') + "\r\n";
    plain += tick;
    frames.push_back(tick);
    for (int k = 0; k < 10; ++k) expected += "t=" + std::to_string(t) + " Война " + std::string(k * 3, 'x') + "\n";
  }
  const fs::path path = fs::temp_directory_path() / ("virmal-printlog-long-" + std::to_string(::getpid()));
  for (const std::string& file : {plain, Compressed(frames)}) {
    std::ofstream(path, std::ios::binary) << file;
    std::ostringstream out, err;
    EXPECT_EQ(PrintLog(path.string(), std::nullopt, out, err), 0) << err.str();
    EXPECT_TRUE(out.str() == expected) << out.str().size() << " vs " << expected.size();
  }
  fs::remove(path);
}

}  // namespace
}  // namespace virmal
