/*
 * Builds worlds, converts texts, finds reference data and captures logs for the tests. Worlds are
 * either generated from a seed or laid out by hand with every city its own state. Expected texts
 * go from UTF-8 to CP1251 on the way in, and captured lines go back to UTF-8 on the way out. A
 * captured log runs from EventLog through a SyncLogWriter into a sink that appends to a string,
 * which is complete only after a flush.
 */
#include "support/Fixture.h"

#include "world/GenerateWorld.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "log/SyncLogWriter.h"
#include "log/Utf8.h"

namespace virmal::testing {

std::unique_ptr<World> GeneratedWorld(int32_t n, int32_t m, Rng& rng, int32_t cell) {
  auto world = std::make_unique<World>();
  world->N = n;
  world->M = m;
  world->CellW = cell;
  world->CellH = cell;
  GenerateWorld(*world, rng);
  return world;
}

std::unique_ptr<World> MakeWorld(int32_t n, int32_t m) {
  auto world = std::make_unique<World>();
  world->N = n;
  world->M = m;
  world->CellW = 10;
  world->CellH = 10;
  for (int32_t r = 1; r <= n; ++r) {
    for (int32_t c = 1; c <= m; ++c) {
      Gostvo& g = world->Gos[r][c];
      g.Name = StateName::From("a" + std::to_string(r) + std::to_string(c));
      g.IsCapital = true;
      // Pointing at itself makes the city a root, in line with its capital flag and Size of 1.
      g.CapRow = r;
      g.CapCol = c;
      g.GoldRate = 1;
      g.FoodRate = 1;
      g.Size = 1;
    }
  }
  return world;
}

std::string Cp1251(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    unsigned cp = 0;
    int len = 0;
    // The lead byte gives the length: 110xxxxx starts two bytes, 1110xxxx three. Longer sequences
    // and stray continuation bytes are refused.
    if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      len = 3;
    } else {
      throw std::invalid_argument("unsupported UTF-8 in a test text");
    }
    // Each further byte adds six bits: D0 96 gives 0x10 << 6 | 0x16 = 0x416.
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += len;
    // Reverse of the table in Cp1251ToUtf8: search it.
    bool found = false;
    // Only the upper half is searched, as bytes below 0x80 were copied unchanged above. For 0x416
    // the search stops at byte 0xC6.
    for (unsigned byte = 0x80; byte <= 0xFF && !found; ++byte) {
      const char one = static_cast<char>(byte);
      const std::string back = Cp1251ToUtf8(std::string_view(&one, 1));
      std::string enc;
      // The code point is encoded again to compare it with the converter's output: two bytes below
      // 0x800, otherwise three, as in 0x2116 to E2 84 96.
      if (cp < 0x800) {
        enc += static_cast<char>(0xC0 | (cp >> 6));
        enc += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        enc += static_cast<char>(0xE0 | (cp >> 12));
        enc += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        enc += static_cast<char>(0x80 | (cp & 0x3F));
      }
      if (back == enc) {
        out += one;
        found = true;
      }
    }
    // Throwing keeps a mistyped expectation from turning into a different text unnoticed.
    if (!found) throw std::invalid_argument("character without a CP1251 byte in a test text");
  }
  return out;
}

StateName NameOf(std::string_view utf8) { return StateName::From(Cp1251(utf8)); }

std::string Slurp(const std::string& path) {
  // Binary mode keeps CR LF as two bytes on Windows, so comparisons see the file's real bytes.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> GoldenRuns() {
  std::vector<std::string> runs;
  for (const auto& entry : std::filesystem::directory_iterator(VIRMAL_GOLDEN_DIR)) {
    if (std::filesystem::exists(entry.path() / "Srag.log")) runs.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so sorting is what makes the list the same on every
  // machine.
  std::sort(runs.begin(), runs.end());
  return runs;
}

std::vector<std::string> GoldenDumps() {
  std::vector<std::string> dumps;
  for (const std::string& run : GoldenRuns()) {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(VIRMAL_GOLDEN_DIR) / run)) {
      if (entry.path().extension() == ".dump") dumps.push_back(run + "/" + entry.path().filename().string());
    }
  }
  std::sort(dumps.begin(), dumps.end());
  return dumps;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char ch : bytes) {
    // Where char is signed, a byte such as 0xC6 would be negative and index outside kDigits
    // without this cast.
    const auto b = static_cast<unsigned char>(ch);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Fields are compared by name, so one added to Gostvo must be added here too, or CheckInvariants
// will miss stray writes to it.
bool IsBlank(const Gostvo& g) {
  return g.Name.Empty() && !g.IsCapital && g.CapCol == 0 && g.CapRow == 0 && g.Fortress == 0 && g.Warriors == 0 &&
         g.Gold == 0 && g.Food == 0 && g.GoldRate == 0 && g.FoodRate == 0 && g.ColorR == 0 && g.ColorG == 0 &&
         g.ColorB == 0 && g.TaxRate == 0 && g.Size == 0;
}

bool IsBlank(const Pohod& p) { return p.Active == 0 && p.TargetRow == 0 && p.TargetCol == 0 && p.Troops == 0; }

void UseSink(EventLog& log, std::unique_ptr<LogSink> sink, std::string name) {
  log.UseOutput(std::make_unique<SyncLogWriter>(std::move(sink), std::move(name)));
}

// The sink keeps a reference to text_, which is declared before log_ so that it is built first and
// destroyed last.
MemoryLog::MemoryLog() { UseSink(log_, std::make_unique<MemorySink>(text_), "memory"); }

const std::string& MemoryLog::Text() {
  // Without the flush, lines still held by the log would be missing from the text.
  log_.Flush();
  return text_;
}

std::vector<std::string> MemoryLog::Lines() {
  std::vector<std::string> lines;
  const std::string& text = Text();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    // An unfinished last line is marked instead of dropped: "a\r\nb" gives "a" and "b<no CR LF>".
    // Text ending in CR LF adds no empty line.
    if (end == std::string::npos) {
      lines.push_back(Cp1251ToUtf8(text.substr(start)) + "<no CR LF>");
      break;
    }
    lines.push_back(Cp1251ToUtf8(text.substr(start, end - start)));
    start = end + 2;
  }
  return lines;
}

}  // namespace virmal::testing
