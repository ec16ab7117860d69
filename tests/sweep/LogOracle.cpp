/*
 * Cuts a log at its CR LF pairs, decodes each line from CP1251 and sorts it by its opening,
 * closing or middle words. Where kinds share an opening, the rest of the line decides.
 */
#include "sweep/LogOracle.h"

#include "log/Utf8.h"

namespace virmal::sweep::testing {
namespace {

bool Starts(const std::string& s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }
bool Ends(const std::string& s, std::string_view p) {
  // The size test comes first, since the unsigned subtraction would wrap on a shorter line.
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}
bool Has(const std::string& s, std::string_view p) { return s.find(p) != std::string::npos; }

}  // namespace

LineCounts CountLogLines(std::string_view log) {
  LineCounts c;
  c.bytes = log.size();
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find("\r\n", start);
    // A last line without CR LF still counts: "a\r\nb" gives 2 lines. start then passes the end
    // and the loop stops.
    if (end == std::string_view::npos) end = log.size();
    const std::string line = Cp1251ToUtf8(log.substr(start, end - start));
    start = end + 2;
    // Counts lines of no known kind too.
    ++c.lines;
    if (Starts(line, "!!!Войска ")) ++c.occupations;
    if (Starts(line, "-----------Войска ") && Ends(line, ", но город держит оборону-----------")) ++c.sieges;
    if (Starts(line, "-----------Войска ") && Ends(line, " выслал войска на встречу-----------")) ++c.fieldBattles;
    if (Starts(line, "+++++++++++Войска ") && Has(line, " победили и взяли ")) ++c.victories;
    if (Starts(line, "+++++++++++Войска ") && Has(line, " не смогли сломить сопротивление города ")) ++c.siegesHeld;
    if (Starts(line, "+++++++++++Войска ") && Has(line, " проиграли сражение с ")) ++c.battlesLost;
    if (Starts(line, "___________Войска ")) ++c.falls;
    if (Starts(line, "*********** Недовольные жители ")) ++c.revolts;
    if (Starts(line, "=========== ")) ++c.leaderChanges;
  }
  return c;
}

}  // namespace virmal::sweep::testing
