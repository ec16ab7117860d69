/*
 * Handles the ticks at which a run also saves a dump or a picture: parsing the lists, naming the
 * files, checking the ticks against the run and writing when one is reached. ParseTickList leaves
 * a list sorted and without duplicates, and the later steps lean on that: CheckMoments looks only
 * at its ends, and MomentWriter::Write searches it by halves. Unreached reports what a run that
 * ended early has left out.
 */
#include "shell/Moments.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "shell/Options.h"
#include "world/Dump.h"

namespace virmal {
namespace {

bool HasTail(const std::string& text, const std::string& tail) {
  // A text that is nothing but the tail does not count, so MomentPath never ends up with an empty
  // stem for a file called ".dump".
  if (text.size() <= tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

std::vector<std::string> PathsOf(const std::optional<std::string>& file, const std::vector<uint64_t>& ticks,
                                 const char* extension) {
  std::vector<std::string> paths;
  if (!file) return paths;
  for (uint64_t tick : ticks) paths.push_back(MomentPath(*file, extension, tick));
  return paths;
}

}  // namespace

std::string TickListText(const std::vector<uint64_t>& ticks) {
  std::string text;
  for (uint64_t tick : ticks) text += (text.empty() ? "" : ",") + std::to_string(tick);
  return text;
}

// "5,3,5" gives 3 and 5. An empty piece, as in "3," or "3,,5", refuses the whole text, and `ticks`
// changes only on success.
bool ParseTickList(const std::string& text, std::vector<uint64_t>& ticks) {
  std::vector<uint64_t> list;
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const char* begin = text.data() + at;
    const char* end = text.data() + comma;
    // Digits only: no sign or blank, which the library's conversion would take.
    if (begin == end || !std::all_of(begin, end, [](char ch) { return ch >= '0' && ch <= '9'; })) return false;
    uint64_t tick = 0;
    const auto res = std::from_chars(begin, end, tick);
    // Digits alone can still be too large for 64 bits; from_chars then sets ec, and the list is
    // refused.
    if (res.ec != std::errc() || res.ptr != end) return false;
    list.push_back(tick);
    if (comma == text.size()) break;
    at = comma + 1;
  }
  std::sort(list.begin(), list.end());
  // unique drops only neighbours that are equal, hence the sort before it.
  list.erase(std::unique(list.begin(), list.end()), list.end());
  ticks = std::move(list);
  return true;
}

std::string MomentPath(const std::string& file, const std::string& extension, uint64_t tick) {
  // The extension matches in either case but is written back as given: "a.DUMP" at tick 7 becomes
  // "a-tick7.dump".
  const std::string stem = HasTail(file, extension) ? file.substr(0, file.size() - extension.size()) : file;
  return stem + "-tick" + std::to_string(tick) + extension;
}

std::vector<std::string> DumpMomentPaths(const Options& options) { return PathsOf(options.dump, options.dumpAt, ".dump"); }
std::vector<std::string> PngMomentPaths(const Options& options) { return PathsOf(options.png, options.pngAt, ".png"); }

bool CheckMoments(const Options& options, uint64_t firstTick, std::string& error) {
  for (const auto& [flag, ticks] : {std::pair{"--dump-at", &options.dumpAt}, std::pair{"--png-at", &options.pngAt}}) {
    if (ticks->empty()) continue;
    // The list is sorted, so its first tick stands for the earliest and its last for the latest.
    // The starting tick itself is allowed.
    if (ticks->front() < firstTick) {
      error = std::string(flag) + " " + std::to_string(ticks->front()) + ": the loaded world is at tick " +
              std::to_string(firstTick) + " already";
      return false;
    }
    // The check above makes this subtraction unable to wrap, while firstTick + ticks could
    // overflow. From tick 100 with --ticks 50, tick 150 passes and 151 is refused.
    if (options.ticks && ticks->back() - firstTick > *options.ticks) {
      error = std::string(flag) + " " + std::to_string(ticks->back()) + ": the run stops at tick " +
              std::to_string(firstTick + *options.ticks) + " (--ticks " + std::to_string(*options.ticks) + ")";
      return false;
    }
  }
  return true;
}

MomentWriter::MomentWriter(const Options& options, HeadlessPicture* picture) : options_(options), picture_(picture) {}

bool MomentWriter::Write(const World& world, uint32_t rngState, std::string& error) {
  const uint64_t tick = world.TicksDone;
  bool ok = true;
  auto fail = [&](const std::string& what) {
    // Only the first failure is reported, but a failed dump does not keep the picture from being
    // tried.
    if (ok) error = what;
    ok = false;
  };
  std::string why;
  if (options_.dump && std::binary_search(options_.dumpAt.begin(), options_.dumpAt.end(), tick) &&
      !SaveDump(MomentPath(*options_.dump, ".dump", tick), world, rngState, why)) {
    fail("dump " + why);
  }
  if (picture_ && options_.png && std::binary_search(options_.pngAt.begin(), options_.pngAt.end(), tick) &&
      !picture_->SavePng(MomentPath(*options_.png, ".png", tick), why)) {
    fail("picture " + why);
  }
  return ok;
}

std::vector<uint64_t> MomentWriter::Unreached(uint64_t lastTick) const {
  std::vector<uint64_t> ticks;
  for (const std::vector<uint64_t>* list : {&options_.dumpAt, &options_.pngAt}) {
    for (uint64_t tick : *list) {
      // A tick equal to lastTick counts as reached. With dumps at 5 and 9, a picture at 9 and a
      // last tick of 5, the result is a single 9.
      if (tick > lastTick) ticks.push_back(tick);
    }
  }
  std::sort(ticks.begin(), ticks.end());
  ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
  return ticks;
}

}  // namespace virmal
