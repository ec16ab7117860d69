// The window's saved world given as a bare word, as a file manager gives the
// file it opens (the desktop entry's %f), and the words that stay refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/Options.h"

namespace virmal {
namespace {

struct WordsCase {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> load;  // what the window loads; nullopt: refused
  const char* says;                 // the refusal's message holds this
};

void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

class WindowFile : public ::testing::TestWithParam<WordsCase> {};

TEST_P(WindowFile, IsLoadedOrRefused) {
  const WordsCase& k = GetParam();
  Options options;
  std::string error;
  const bool parsed = ParseOptions(k.args, options, error);
  EXPECT_EQ(parsed, k.load.has_value()) << error;
  if (parsed) {
    EXPECT_EQ(options.load, k.load);
    EXPECT_FALSE(options.headless);
  } else {
    EXPECT_NE(error.find(k.says), std::string::npos) << error;
  }
}

using Words = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Words, WindowFile,
    ::testing::Values(WordsCase{"BareDump", Words{"/home/u/world.dump"}, "/home/u/world.dump", ""},
                      WordsCase{"BareDumpWithBlanks", Words{"my world.dump"}, "my world.dump", ""},
                      WordsCase{"TwoBareWords", Words{"a.dump", "b.dump"}, std::nullopt, "unknown argument"},
                      WordsCase{"BareWordAndLoad", Words{"--load", "a.dump", "b.dump"}, std::nullopt,
                                "unknown argument 'b.dump'"},
                      WordsCase{"BareWordAndSeed", Words{"a.dump", "--seed", "1"}, std::nullopt,
                                "--seed cannot be used with --load"},
                      WordsCase{"BareWordHeadless", Words{"--headless", "--rows", "3", "--cols", "3", "a.dump"},
                                std::nullopt, "unknown argument 'a.dump'"},
                      WordsCase{"UnknownDashWord", Words{"-x"}, std::nullopt, "unknown argument '-x'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virmal
