// The plan's TOML form. toml++ reads it; the canonical text is written by
// hand, so that its bytes never depend on the library's formatting.
#include <toml++/toml.h>

#include "sweep/Plan.h"

namespace virmal::sweep {
namespace {

// Joins a list of strings and integers into the flags' comma-separated form.
bool ListText(const toml::node& node, bool integersToo, std::string& text) {
  // Appends one item to the text. A negative integer is refused here, since its minus sign would
  // read as the dash of a seed range once joined.
  auto piece = [&](const toml::node& item) {
    if (const auto* s = item.as_string()) {
      text += s->get();
    } else if (const auto* n = item.as_integer(); n && integersToo && n->get() >= 0) {
      text += std::to_string(n->get());
    } else {
      return false;
    }
    return true;
  };
  const toml::array* list = node.as_array();
  // A bare value stands for a list of one item, and a string may itself hold commas: "20x30,50x50"
  // gives the same text as a list of the two.
  if (!list) return piece(node);
  // An empty array leaves the text empty, which ParseMaps then refuses as a piece without an x.
  for (std::size_t k = 0; k < list->size(); ++k) {
    if (k > 0) text += ',';
    if (!piece(*list->get(k))) return false;
  }
  return true;
}

}  // namespace

std::string PlanToml(const Plan& plan) {
  auto quotedList = [](const std::string& commaSeparated) {
    std::string out = "[";
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = commaSeparated.find(',', start);
      // At the last piece comma is npos, and npos - start is still at least the length that is
      // left; substr cuts it to the end of the text.
      out += "\"" + commaSeparated.substr(start, comma - start) + "\"";
      if (comma == std::string::npos) break;
      out += ", ";
      start = comma + 1;
    }
    return out + "]";
  };
  return "# The plan of the sweep in this directory, as virmal wrote it. A resume, a\n"
         "# shard or a merge here runs only with the same plan.\n"
         "maps = " + quotedList(MapsText(plan)) + "\n" +
         "seeds = " + quotedList(SeedsText(plan)) + "\n" +
         "ticks = " + std::to_string(plan.tickCap) + "\n" +
         "series = " + (plan.series ? "true" : "false") + "\n";
}

bool ParsePlanToml(const std::string& text, const std::string& source, Plan& plan, std::string& error) {
  toml::table table;
  try {
    table = toml::parse(text, source);
  } catch (const toml::parse_error& e) {
    const auto& where = e.source().begin;
    error = "plan " + source + " line " + std::to_string(where.line) + ": " + std::string(e.description());
    return false;
  }
  Plan parsed;
  // Keys may come in any order, as each fills its own member. One that is left out keeps its
  // default: without ticks the cap is kDefaultTickCap, and without maps the list stays empty for
  // CheckPlan to refuse.
  for (const auto& [key, node] : table) {
    const std::string name(key.str());
    std::string list;
    if (name == "maps") {
      if (!ListText(node, false, list)) {
        error = "plan " + source + ": maps must be a list of strings such as \"20x30\"";
        return false;
      }
      if (!ParseMaps(list, parsed.maps, error)) {
        // The parser has put its message in error; this sets the source in front of it.
        error = "plan " + source + ": " + error;
        return false;
      }
    } else if (name == "seeds") {
      if (!ListText(node, true, list)) {
        error = "plan " + source + ": seeds must be a list of seeds and strings such as \"1-100\"";
        return false;
      }
      if (!ParseSeeds(list, parsed.seeds, error)) {
        error = "plan " + source + ": " + error;
        return false;
      }
    } else if (name == "ticks") {
      const auto* n = node.as_integer();
      // The sign is checked before the cast below, which would turn -1 into an enormous cap.
      if (!n || n->get() < 1) {
        error = "plan " + source + ": ticks must be a whole number of at least 1";
        return false;
      }
      parsed.tickCap = static_cast<uint64_t>(n->get());
    } else if (name == "series") {
      const auto* b = node.as_boolean();
      if (!b) {
        error = "plan " + source + ": series must be true or false";
        return false;
      }
      parsed.series = b->get();
    } else {
      error = "plan " + source + ": unknown key '" + name + "' (the keys are maps, seeds, ticks, series)";
      return false;
    }
  }
  // Replaces the caller's plan as a whole, defaults included, and only once the keys have all
  // passed; a refused file changes nothing in it.
  plan = std::move(parsed);
  return true;
}

}  // namespace virmal::sweep
