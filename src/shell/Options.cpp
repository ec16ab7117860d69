/*
 * Turns the words after the program's name into an Options, or into one message saying what is
 * wrong with them, and makes the texts of --help and --version. OptionTable is the one list both
 * jobs work from: an entry carries an option's help, the rule quoted in its error, and either the
 * bool a flag sets or the function that stores a value. Describe hands the entries to CLI11, which
 * splits the words and lays out the help but converts no values. ParseOptions then stores the
 * values in the order they were given, checks which options go together, and fills the caller's
 * Options last. Nothing is kept between calls, as the table and the CLI11 app are built anew each
 * time.
 */
#include "shell/Options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "base/ParseWhole.h"
#include "shell/Moments.h"
#include "shell/OpenLog.h"
#include "shell/Subcommands.h"
#include "shell/Version.h"
#include "view/VideoFormats.h"
#include "tick/parallel/Workers.h"

namespace virmal {

// The help names the default picture.
static_assert(kDefaultPictureWidth == 1920 && kDefaultPictureHeight == 1012);
namespace {

// Shared by --rows and --cols, so both have the same range. `side` is set after the range check
// alone, so an empty optional later still means that the option was not given.
bool TakeSide(const std::string& text, std::optional<int32_t>& side) {
  int32_t n = 0;
  if (!base::ParseWhole<int32_t>(text, 1, 200, n)) return false;
  side = n;
  return true;
}

// WxH with each side within lo..hi.
bool ParseSize(const std::string& t, int32_t lo, int32_t hi, int32_t& w, int32_t& h) {
  // Splits at the first 'x': "640x480" gives "640" and "480", while a second 'x' stays in the
  // height's text. The width is parsed first, so `w` may already be written when the height is
  // refused; callers therefore parse into locals and copy both sides on success.
  const std::size_t x = t.find('x');
  return x != std::string::npos && base::ParseWhole<int32_t>(t.substr(0, x), lo, hi, w) &&
         base::ParseWhole<int32_t>(t.substr(x + 1), lo, hi, h);
}

// A plain decimal number such as 10 or 2.5: no sign, exponent, inf or nan.
bool ParseRate(const std::string& t, double lo, double hi, double& value) {
  // std::from_chars would itself take a minus sign, "inf" and "nan", so the characters are
  // filtered first. What gets through can still be malformed, such as "." or "2.5.1", and is left
  // to the tests below.
  if (t.empty() || t.find_first_not_of("0123456789.") != std::string::npos) return false;
  // from_chars reads a point as the decimal sign whatever the locale, so "2.5" means the same
  // everywhere.
  const auto res = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::fixed);
  // The end pointer catches leftovers: "2.5.1" parses as 2.5 and stops at the second point, short
  // of the end. The lower bound is excluded and the upper included, so with 0 and 1000 a rate of 0
  // is refused and 1000 accepted. `value` may have been written even when this returns false;
  // --record-fps can pass its field directly because ParseOptions drops the whole Options on a
  // refusal.
  return res.ec == std::errc() && res.ptr == t.data() + t.size() && value > lo && value <= hi;
}

// CLI11 puts options with equal group texts under one heading, so each heading is written once
// here and the entries share it.
constexpr const char* kLogFormGroup = "The log's form, headless or in the window (default: as designed)";
constexpr const char* kBothGroup = "The window and headless runs";
constexpr const char* kHeadlessGroup = "Headless runs";
constexpr const char* kFilesGroup = "Files a headless run writes (each checked before the first tick)";
constexpr const char* kOtherGroup = "Other";

// One option as help shows it and as its words become Options. A flag has
// `field`; an option with a value has `take`, which refuses a bad text.
struct OptionEntry {
  const char* names;  // as the library takes them: "--rows", "-h,--help"
  // Also the key by which ParseOptions knows the option: it is compared with the raw words, kept
  // in the set of given options and looked up there by its literal text. Renaming an option means
  // changing those literals too.
  const char* flag;   // as messages name it
  // Decides more than the help: an entry with a value name is registered as taking a word, one
  // without as a flag. It must therefore be set exactly where `take` is set, and null where
  // `field` is.
  const char* value;  // the value's name in the help, or nullptr for a flag
  const char* group;
  // A std::string, unlike its neighbours, because the text for --threads is put together at run
  // time from Workers::kMostForTick.
  std::string help;
  // Completes "FLAG must ..., not 'TEXT'" when `take` refuses; nullptr: any text will do.
  const char* rule = nullptr;
  // A plain function pointer, so the table's lambdas can capture nothing and reach the result
  // through `o` alone.
  bool (*take)(const std::string& text, Options& o) = nullptr;
  bool Options::*field = nullptr;
  // Left false, the option is refused without --headless, and it is missing from the list of
  // window options in that message.
  bool windowToo = false;  // the window takes it as well
};

// Every option, in the order help lists them.
std::vector<OptionEntry> OptionTable() {
  // Entries are filled by position, so a flag writes nullptr for its rule and `take` to reach
  // `field`, and a valued option writes one for `field` to reach `windowToo`. An entry whose
  // `take` can return false needs a rule as well, since the error text is built from it.
  return {
      {"--seed", "--seed", "S", kBothGroup,
       "the generator's state before the first draw, 0 to 4294967295; without it the\n"
       "seed comes from the clock and is printed, so that the run can be repeated",
       "must be an integer from 0 to 4294967295",
       [](const std::string& t, Options& o) {
         // Every 32-bit number is accepted, 0 included, so no number is left to mean "no seed";
         // the optional being empty says that.
         uint32_t s = 0;
         if (!base::ParseWhole<uint32_t>(t, 0, UINT32_MAX, s)) return false;
         o.seed = s;
         return true;
       },
       nullptr, true},
      {"--load", "--load", "FILE", kBothGroup,
       "start from a saved world (a --dump) instead of a new one; its size and the\n"
       "generator's state come from it. In the window, Старт continues it",
       nullptr,
       [](const std::string& t, Options& o) {
         o.load = t;
         return true;
       },
       nullptr, true},
      {"--headless", "--headless", nullptr, kHeadlessGroup,
       "run without a window: needs --rows and --cols, or --load", nullptr, nullptr, &Options::headless},
      {"--rows", "--rows", "N", kHeadlessGroup, "rows of the map, 1 to 200 (with --load: optional, must match the dump)",
       "must be an integer from 1 to 200",
       [](const std::string& t, Options& o) { return TakeSide(t, o.rows); }},
      {"--cols", "--cols", "M", kHeadlessGroup,
       "columns of the map, 1 to 200 (with --load: optional, must match the dump)",
       "must be an integer from 1 to 200",
       [](const std::string& t, Options& o) { return TakeSide(t, o.cols); }},
      {"--ticks", "--ticks", "T", kHeadlessGroup,
       "at most T ticks, 0 or more; default: until one state owns the map, which also\n"
       "ends a run given T",
       "must be a whole number of 0 or more",
       [](const std::string& t, Options& o) {
         uint64_t n = 0;
         if (!base::ParseWhole<uint64_t>(t, 0, UINT64_MAX, n)) return false;
         o.ticks = n;
         return true;
       }},
      {"--threads", "--threads", "K", kHeadlessGroup,
       "threads that share the ticks of a map of 2,500 cities or more, 1 to 64;\n"
       "at most the cores and 6, as more gain nothing; 2 run as 1, being slower;\n"
       "default one per core, at most " + std::to_string(Workers::kMostForTick) + ", from 12,000 cities (one thread on a\n"
           "smaller map). Every count gives the same log and dump",
       "must be an integer from 1 to 64",
       [](const std::string& t, Options& o) {
         int32_t n = 0;
         if (!base::ParseWhole<int32_t>(t, 1, 64, n)) return false;
         o.threads = n;
         return true;
       }},
      {"--quiet", "--quiet", nullptr, kHeadlessGroup, "no seed line and no progress line on stderr", nullptr, nullptr,
       &Options::quiet},
      {"--log", "--log", "FILE", kFilesGroup,
       "the event log, emptied at the start; default Srag.log, whose earlier run's\n"
       "lines are then lost with a line on stderr saying so (headless, not with\n"
       "--quiet). A name ending in .zst is compressed with zstd as the run goes; -\n"
       "writes to stdout (the summary line then goes to stderr; a reader that stops\n"
       "early, as head does, ends the run quietly after its tick, dump and pictures\n"
       "written); none writes no log at all. The window takes it too",
       nullptr,
       [](const std::string& t, Options& o) {
         o.log = t;
         // Set even when the name given is the default one, so `--log Srag.log` can be told from
         // no --log at all.
         o.logNamed = true;
         return true;
       },
       nullptr, true},
      {"--dump", "--dump", "FILE", kFilesGroup,
       "the world after the last tick; may be the --load file, which is then replaced\n"
       "only once the new dump is whole",
       nullptr,
       [](const std::string& t, Options& o) {
         o.dump = t;
         return true;
       }},
      {"--png", "--png", "FILE", kFilesGroup, "draws every tick as the window would and writes the last picture", nullptr,
       [](const std::string& t, Options& o) {
         o.png = t;
         return true;
       }},
      {"--dump-at", "--dump-at", "T1,T2,...", kFilesGroup,
       "also the world at each of these ticks (of the world: a loaded one's count on\n"
       "from its own), in the same run: --dump out/w.dump --dump-at 5,40 writes\n"
       "out/w-tick5.dump and out/w-tick40.dump; needs --dump",
       "must be ticks of 0 or more, separated by commas",
       [](const std::string& t, Options& o) { return ParseTickList(t, o.dumpAt); }},
      {"--png-at", "--png-at", "T1,T2,...", kFilesGroup,
       "also the picture at each of these ticks, as --dump-at: FILE-tickT.png beside\n"
       "--png FILE; needs --png",
       "must be ticks of 0 or more, separated by commas",
       [](const std::string& t, Options& o) { return ParseTickList(t, o.pngAt); }},
      {"--picture-size", "--picture-size", "WxH", kFilesGroup,
       "the picture's size in pixels, each side 1 to 16384; default 1920x1012",
       "must be WxH with each side from 1 to 16384",
       [](const std::string& t, Options& o) {
         int32_t w = 0, h = 0;
         if (!ParseSize(t, 1, 16384, w, h)) return false;
         o.pictureWidth = w;
         o.pictureHeight = h;
         return true;
       }},
      {"--view", "--view", "VIEW", kFilesGroup,
       "designed (default) or clear: what --png and --record draw (and the window\n"
       "shows first); clear is the window's clear view: square cells, the map centred,\n"
       "names that never overlap",
       "must be designed or clear",
       [](const std::string& t, Options& o) {
         if (t != "designed" && t != "clear") return false;
         o.clearView = t == "clear";
         return true;
       },
       nullptr, true},
      {"--record", "--record", "FILE", kFilesGroup,
       "a video of the run: a frame after every tick (or every K-th) and after the\n"
       "last, drawn as --png draws; FILE.mp4 is H.264, FILE.webm is VP9",
       "must end in .mp4 (H.264) or .webm (VP9)",
       [](const std::string& t, Options& o) {
         // The name's ending is tested while the words are read, so an unsuitable one is refused
         // before any file is opened.
         if (!VideoFormatOf(t)) return false;
         o.record.file = t;
         return true;
       }},
      {"--record-every", "--record-every", "K", kFilesGroup, "a video frame after every K-th tick, K 1 or more; default 1",
       "must be a whole number of 1 or more",
       [](const std::string& t, Options& o) { return base::ParseWhole<uint64_t>(t, 1, UINT64_MAX, o.record.every); }},
      {"--record-size", "--record-size", "WxH", kFilesGroup,
       "the video's size, even sides from 2 to 16384 and 8 x (W + 128) x (H + 128)\n"
       "below 2^31, as FFmpeg's encoders take them (16384x16128 is the largest of\n"
       "width 16384); default the picture's size rounded down to even sides",
       "must be WxH with even sides from 2 to 16384",
       [](const std::string& t, Options& o) {
         int32_t w = 0, h = 0;
         // The range comes first, then the remainders: 1920x1080 passes, 1921x1080 fails on its
         // width. The limit on the whole frame is left to ParseOptions, since it also applies to a
         // size derived from --picture-size.
         if (!ParseSize(t, 2, 16384, w, h) || w % 2 || h % 2) return false;
         o.record.width = w;
         o.record.height = h;
         return true;
       }},
      {"--record-fps", "--record-fps", "F", kFilesGroup,
       "the video's frames a second, above 0 and at most 1000, such as 25 or 2.5;\n"
       "default 10, the window's designed pace",
       "must be a number above 0 and at most 1000",
       [](const std::string& t, Options& o) { return ParseRate(t, 0, 1000, o.record.fps); }},
      {"--log-encoding", "--log-encoding", "ENC", kLogFormGroup,
       "cp1251 (the designed log, default) or utf-8: the same lines in UTF-8", "must be cp1251 or utf-8",
       [](const std::string& t, Options& o) {
         if (t != "cp1251" && t != "utf-8") return false;
         o.logUtf8 = t == "utf-8";
         return true;
       },
       nullptr, true},
      {"--log-eol", "--log-eol", "EOL", kLogFormGroup, "crlf (as designed, default) or lf: the lines' ending",
       "must be crlf or lf",
       [](const std::string& t, Options& o) {
         if (t != "crlf" && t != "lf") return false;
         o.logLf = t == "lf";
         return true;
       },
       nullptr, true},
      {"--log-ticks", "--log-ticks", nullptr, kLogFormGroup, "each line after its tick's number: t=123", nullptr,
       nullptr, &Options::logTicks, true},
      {"-h,--help", "--help", nullptr, kOtherGroup, "this help", nullptr, nullptr, &Options::help, true},
      {"--version", "--version", nullptr, kOtherGroup, "the version and the commit it was built from", nullptr, nullptr,
       &Options::version, true},
  };
}

// The library reads the words and finds the options; the values and the
// messages stay ours, as scripts know them.
void Describe(CLI::App& app, const std::vector<OptionEntry>& entries, std::vector<CLI::Option*>& options) {
  app.set_help_flag();  // a plain flag below, so that a bad word after --help is still reported
  app.allow_extras();   // unknown words are collected and named below
  for (const OptionEntry& entry : entries) {
    CLI::Option* option = nullptr;
    if (entry.value) {
      // The empty callback leaves the words stored as text for `take` to convert. TakeAll lets
      // CLI11 accept a repeated option, so that ParseOptions can report it as given twice; an
      // error from the library would come out there as a missing value.
      option = app.add_option(entry.names, CLI::callback_t{}, entry.help)
                   ->type_name(entry.value)
                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    } else {
      // add_flag has overloads that treat a second argument as the variable to fill; a const
      // string picks the one that treats it as the description.
      const std::string& help = entry.help;
      option = app.add_flag(entry.names, help);
    }
    // One handle is added per entry in table order, so options[k] belongs to entries[k].
    // ParseOptions depends on this to get from CLI11's option back to its entry.
    options.push_back(option->group(entry.group));
  }
}

const char* const kUsage =
    "usage: virmal [--seed S | --load FILE]\n"
    "              [--view clear] [--log FILE|none] [--log-encoding utf-8] [--log-eol lf] [--log-ticks]\n"
    "       virmal FILE   (the window with a saved world, as --load FILE: how a file manager opens one)\n"
    "       virmal --headless --rows N --cols M [--seed S] [--ticks T] [--log FILE] [--dump FILE]\n"
    "              [--load FILE] [--png FILE] [--picture-size WxH] [--view clear] [--threads K] [--quiet]\n"
    "              [--dump-at T1,T2,...] [--png-at T1,T2,...]\n"
    "              [--record FILE.mp4|FILE.webm [--record-every K] [--record-size WxH] [--record-fps F]]\n"
    "              [--log-encoding utf-8] [--log-eol lf] [--log-ticks]\n";

// The usage lines scripts and people know, and one blank line between the parts.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_description(const CLI::App* app) const override { return app->get_description() + "\n\n"; }
  std::string make_usage(const CLI::App*, std::string) const override {
    std::string usage = kUsage;
    // The line appears under the same condition as the footer's list of commands, so usage does
    // not announce commands that the footer then leaves out.
    if (!Subcommands().empty()) usage += "       virmal COMMAND [ARGS...]\n";
    return usage + "\n";
  }
  // Replaces CLI11's own layout of a group: the title gets a colon, and the options follow it
  // directly in the order they were registered.
  std::string make_group(std::string group, bool positional, std::vector<const CLI::Option*> options) const override {
    std::string text = group + ":\n";
    for (const CLI::Option* option : options) text += make_option(option, positional);
    return text;
  }
};

std::string Footer() {
  std::string text;
  if (!Subcommands().empty()) {
    text += "Commands (virmal COMMAND --help for their own options):\n";
    for (const Subcommand& s : Subcommands()) {
      std::string name = s.name;
      // Pads the name to 20 characters after a two-space indent, so summaries start 22 characters
      // in, the same number HelpText sets as the column width. A 5-letter name gets 15 spaces; one
      // of 20 letters or more gets a single space, so that it does not run into its summary and
      // the subtraction cannot wrap below zero.
      text += "  " + name + std::string(name.size() < 20 ? 20 - name.size() : 1, ' ') + s.summary + "\n";
    }
    text += "\n";
  }
  text +=
      "A value may also follow its option as --opt=value. Two options never name one file (through\n"
      "links, ./ or ..), except --dump and --load: a saved world continued in place.\n"
      "A headless run prints one summary line on stdout: ticks T over yes|no seed S states K biggest\n"
      "NAME size C; after --load, seed S gives way to tick_reached R rng_at_load G (the dump's tick\n"
      "plus T, and the generator's state the dump held). On a terminal a progress line shows on\n"
      "stderr (not with --quiet).\n"
      "\n"
      "The window needs a display. Without one, run headless, for example:\n"
      "  virmal --headless --rows 20 --cols 30 --png map.png\n"
      "\n"
      "Without --log, a headless run or the window writes Srag.log in the working directory,\n"
      "emptying the log an earlier run left there.\n"
      "A value may itself begin with -- only as --opt=value: --dump --quiet is refused.\n"
      "\n"
      "Exit status: 0 done; 1 an output (the summary line included) could not be written; 2 a bad\n"
      "argument, dump or file name (nothing is touched), or no display for the window; 128 + the\n"
      "signal after SIGINT, SIGTERM or SIGHUP (the outputs closed whole); 141 when the reader of\n"
      "--log - stopped early.";
  return text;
}

}  // namespace

// Works in stages, each returning at its first problem: a scan for forgotten values, CLI11's
// split, the values in the order given, words left over, then rules between options. `options` is
// assigned just before a successful return, so on failure the caller's copy is unchanged and
// `error` holds the message.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  const std::vector<OptionEntry> entries = OptionTable();
  CLI::App app;
  std::vector<CLI::Option*> handles;
  Describe(app, entries, handles);
  // `--dump --quiet` is far more likely a value forgotten than a file named
  // --quiet; such a value must be given as --dump=--quiet.
  for (std::size_t k = 0; k + 1 < args.size(); ++k) {
    // Compares whole words, so --dump=--quiet matches no entry and passes, which is what makes
    // that spelling the way out. Flags are skipped, as they take no following word.
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const OptionEntry& e) {
      return e.value && args[k] == e.flag;
    });
    if (entry == entries.end()) continue;
    const std::string& next = args[k + 1];
    // -h is named separately because it lacks the double dash. Other words with a single dash
    // remain values, which `--log -` needs.
    if (next.rfind("--", 0) == 0 || next == "-h") {
      error = std::string(entry->flag) + " needs a value, not the option '" + next + "' (a value of that text is given as " +
              entry->flag + "=" + next + ")";
      return false;
    }
    ++k;
  }
  std::vector<std::string> words(args.rbegin(), args.rend());  // the library takes them last first
  try {
    app.parse(words);
  } catch (const CLI::ArgumentMismatch&) {
    // An option takes the next word whatever it is, so a value is missing only after the last word.
    const std::string& last = args.back();
    // Drops anything from '=' on, so a last word of "--rows=" would be named as --rows; without
    // '=' the find returns npos and the whole word is kept. args.back() is valid because an
    // argument mismatch needs at least one word.
    error = last.substr(0, last.find('=')) + " needs a value";
    return false;
  } catch (const CLI::ParseError& e) {
    error = e.what();
    return false;
  }

  // In the order given: the first problem is the one reported.
  Options o;
  // Counts how often each option has been met on the walk, to catch a repeat at its second place.
  // In `--rows 0 --rows 5` the bad 0 comes first and is what gets reported.
  std::map<const CLI::Option*, std::size_t> uses;
  // Holds the options by their `flag` text, for later rules that the stored values cannot settle:
  // --record-every 1 leaves the same number as the default but still needs --record.
  std::set<std::string> given;
  for (const CLI::Option* option : app.parse_order()) {
    // The handle's position in the list is its entry's position in the table, as Describe fills
    // both in step.
    const std::size_t k = static_cast<std::size_t>(std::find(handles.begin(), handles.end(), option) - handles.begin());
    const OptionEntry& entry = entries[k];
    const std::size_t use = uses[option]++;
    if (use == 1) {
      error = std::string(entry.flag) + " is given twice";
      return false;
    }
    if (use > 1) continue;
    given.insert(entry.flag);
    const std::string& text = option->results().front();
    if (entry.field) {
      // A flag's word alone gives "true"; --flag=value gives the value.
      if (text != "true") {
        error = std::string(entry.flag) + " takes no value, not '" + text + "'";
        return false;
      }
      o.*entry.field = true;
    } else if (text.empty()) {
      // Caught ahead of `take`, so the options that accept any text, such as --dump and --load,
      // cannot end up with an empty file name.
      error = std::string(entry.flag) + " needs a value";
      return false;
    } else if (!entry.take(text, o)) {
      // `rule` must not be null here. The entries without one have a `take` that accepts every
      // text, so they do not reach this line.
      error = std::string(entry.flag) + " " + entry.rule + ", not '" + text + "'";
      return false;
    }
  }
  std::vector<std::string> extras = app.remaining();
  // The window takes its dump as a bare word too: a file manager opens one so (the desktop entry's %f).
  if (!o.headless && !o.load && extras.size() == 1 && !extras.front().empty() && extras.front()[0] != '-') {
    o.load = extras.front();
    extras.clear();
  }
  if (!extras.empty()) {
    // Reached after all values were read, so a bad value is reported ahead of an unknown word,
    // even one that stands before it.
    error = "unknown argument '" + extras.front() + "'";
    return false;
  }

  // Returns ahead of the rules between options, so `--headless --help` works without --rows and
  // --cols. Bad values and unknown words have already been refused by now.
  if (o.help || o.version) {
    options = o;
    return true;
  }
  if (!o.headless) {
    for (const OptionEntry& entry : entries) {
      // Goes through the table, not the command line: of several headless options the one help
      // lists first is named, so `--quiet --rows 5` complains about --rows.
      if (!entry.windowToo && given.count(entry.flag) && entry.field != &Options::headless) {
        std::string takes;
        for (const OptionEntry& other : entries) {
          // The list is drawn from the table, so an option newly marked for the window shows up in
          // the message by itself. Help and version are left out.
          if (!other.windowToo || other.field == &Options::help || other.field == &Options::version) continue;
          takes += (takes.empty() ? "" : ", ") + std::string(other.flag);
        }
        error = std::string(entry.flag) + " needs --headless; the window takes only " + takes;
        return false;
      }
    }
  }
  if (o.load && o.seed) {
    error = "--seed cannot be used with --load: the generator's state comes from the dump";
    return false;
  }
#if !VIRMAL_WITH_ZSTD
  // OpenHeadlessLog has the same refusal for such a build, but reaches it after opening the log's
  // sink; here it comes while nothing has been opened.
  if (o.log != kLogToStdout && CompressedLogName(o.log)) {
    error = "--log " + o.log + ": a compressed log needs zstd, which this build leaves out (VIRMAL_ZSTD=OFF)";
    return false;
  }
#endif
  for (const char* flag : {"--record-every", "--record-size", "--record-fps"}) {
    if (given.count(flag) && !o.record.file) {
      error = std::string(flag) + " needs --record FILE";
      return false;
    }
  }
  // Each row holds the option, the one it needs and whether that one was given; the double
  // negation turns the optional into the bool the tuple stores. The base file is required because
  // MomentPath builds every moment's name from it.
  for (const auto& [flag, needs, file] : {std::tuple{"--dump-at", "--dump", !!o.dump}, std::tuple{"--png-at", "--png", !!o.png}}) {
    if (given.count(flag) && !file) {
      error = std::string(flag) + " needs " + needs + " FILE, whose name the files take";
      return false;
    }
  }
  if (o.record.file) {
    // Told now, before the old log is emptied, not by the encoder once the run has begun.
    const bool own = o.record.width != 0;
    // Clearing the lowest bit rounds down to even: 1921 becomes 1920 and 1012 stays. The maximum
    // with 2 comes first because a side of 1 would otherwise round to 0.
    const int32_t w = own ? o.record.width : std::max(o.pictureWidth, 2) & ~1;
    const int32_t h = own ? o.record.height : std::max(o.pictureHeight, 2) & ~1;
    // The bound by numbers: 16384x16128 gives 8 x 16512 x 16256 = 2,147,352,576, just under 2^31 =
    // 2,147,483,648. Two rows more add 264,192 and go over.
    if (!VideoFrameFits(w, h)) {
      // The message names the option that set the size and, for a picture, the size before
      // rounding, so the user sees the numbers as typed. The hint about --record-size is added in
      // that case alone.
      error = std::string(own ? "--record-size " : "--picture-size ") +
              (own ? std::to_string(w) + "x" + std::to_string(h)
                   : std::to_string(o.pictureWidth) + "x" + std::to_string(o.pictureHeight)) +
              " is larger than a video's frame may be: 8 x (W + 128) x (H + 128) must stay below 2^31, as 16384x16128 "
              "does" +
              (own ? "" : "; give a smaller --record-size");
      return false;
    }
  }
  // One side without the other is refused too. With --load both may be missing, since the dump
  // brings its own size.
  if (o.headless && !o.load && (!o.rows || !o.cols)) {
    error = "--headless needs --rows N and --cols M (or --load FILE)";
    return false;
  }
  options = o;
  return true;
}

// Uses the same table and the same Describe as the parser, so an option added there appears in the
// help without further work. No words are parsed; the app exists just to be printed.
std::string HelpText() {
  const std::vector<OptionEntry> entries = OptionTable();
  CLI::App app("Virmal: warring city-states on a map of cities, in a window or headless.", "virmal");
  std::vector<CLI::Option*> handles;
  Describe(app, entries, handles);
  auto formatter = std::make_shared<HelpFormatter>();
  // Has to agree with the padding in Footer, which places the commands' summaries by the same
  // width of 22.
  formatter->column_width(22);
  app.formatter(formatter);
  app.footer(Footer());
  return app.help();
}

std::string VersionText() { return std::string("virmal ") + kVersion + " (commit " + kCommit + ")\n"; }

}  // namespace virmal
