#include "shell/Options.h"

#include <charconv>
#include <set>

namespace virmal {
namespace {

template <typename T>
bool ParseNumber(const std::string& text, T lo, T hi, T& value) {
  if (text.empty() || text[0] == '+' || text[0] == '-') return false;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  return res.ec == std::errc() && res.ptr == text.data() + text.size() && value >= lo && value <= hi;
}

}  // namespace

const char* UsageText() {
  return "usage: virmal [--seed S]\n"
         "       virmal --headless --rows N --cols M [--seed S] [--ticks T] [--log FILE] [--dump FILE]\n"
         "              [--load FILE] [--png FILE] [--picture-size WxH] [--threads K] [--quiet]\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  Options o;
  std::set<std::string> seen;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& flag = args[k];
    if (seen.count(flag)) {
      error = flag + " is given twice";
      return false;
    }
    seen.insert(flag);
    auto value = [&](std::string& out) {
      if (k + 1 >= args.size() || args[k + 1].empty()) {
        error = flag + " needs a value";
        return false;
      }
      out = args[++k];
      return true;
    };
    std::string v;
    if (flag == "--headless") {
      o.headless = true;
    } else if (flag == "--quiet") {
      o.quiet = true;
    } else if (flag == "--help" || flag == "-h") {
      o.help = true;
    } else if (flag == "--rows" || flag == "--cols") {
      int32_t n = 0;
      if (!value(v)) return false;
      if (!ParseNumber<int32_t>(v, 1, 200, n)) {
        error = flag + " must be an integer from 1 to 200, not '" + v + "'";
        return false;
      }
      (flag == "--rows" ? o.rows : o.cols) = n;
    } else if (flag == "--threads") {
      int32_t n = 0;
      if (!value(v)) return false;
      if (!ParseNumber<int32_t>(v, 1, 64, n)) {
        error = "--threads must be an integer from 1 to 64, not '" + v + "'";
        return false;
      }
      o.threads = n;
    } else if (flag == "--seed") {
      uint32_t s = 0;
      if (!value(v)) return false;
      if (!ParseNumber<uint32_t>(v, 0, UINT32_MAX, s)) {
        error = "--seed must be an integer from 0 to 4294967295, not '" + v + "'";
        return false;
      }
      o.seed = s;
    } else if (flag == "--ticks") {
      uint64_t t = 0;
      if (!value(v)) return false;
      if (!ParseNumber<uint64_t>(v, 0, UINT64_MAX, t)) {
        error = "--ticks must be a whole number of 0 or more, not '" + v + "'";
        return false;
      }
      o.ticks = t;
    } else if (flag == "--log" || flag == "--dump" || flag == "--load" || flag == "--png") {
      if (!value(v)) return false;
      if (flag == "--log") o.log = v;
      if (flag == "--dump") o.dump = v;
      if (flag == "--load") o.load = v;
      if (flag == "--png") o.png = v;
    } else if (flag == "--picture-size") {
      if (!value(v)) return false;
      const std::size_t x = v.find('x');
      int32_t w = 0, h = 0;
      if (x == std::string::npos || !ParseNumber<int32_t>(v.substr(0, x), 1, 16384, w) ||
          !ParseNumber<int32_t>(v.substr(x + 1), 1, 16384, h)) {
        error = "--picture-size must be WxH with each side from 1 to 16384, not '" + v + "'";
        return false;
      }
      o.pictureWidth = w;
      o.pictureHeight = h;
    } else {
      error = "unknown argument '" + flag + "'";
      return false;
    }
  }
  if (o.help) {
    options = o;
    return true;
  }
  if (!o.headless) {
    for (const char* f : {"--rows", "--cols", "--ticks", "--log", "--dump", "--load", "--png", "--picture-size", "--threads",
                          "--quiet"}) {
      if (seen.count(f)) {
        error = std::string(f) + " needs --headless; the window takes only --seed";
        return false;
      }
    }
  } else if (o.load) {
    if (o.seed) {
      error = "--seed cannot be used with --load: the generator's state comes from the dump";
      return false;
    }
  } else if (!o.rows || !o.cols) {
    error = "--headless needs --rows N and --cols M (or --load FILE)";
    return false;
  }
  if (o.headless && (o.log == (o.dump ? *o.dump : "") || o.log == (o.png ? *o.png : "") ||
                     (o.dump && o.png && *o.dump == *o.png) || (o.load && o.log == *o.load))) {
    error = "--log, --dump, --png and --load must name different files";
    return false;
  }
  options = o;
  return true;
}

}  // namespace virmal
