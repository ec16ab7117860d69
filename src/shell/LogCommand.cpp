#include "shell/LogCommand.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <string>

#include "shell/PrintLog.h"

namespace virmal {

int RunLogCommand(int argc, char** argv) {
  CLI::App app(
      "Prints an event log as UTF-8 lines ending in LF: plain or compressed with zstd (.zst), CP1251 as "
      "designed or UTF-8.",
      "virmal log");
  std::string file;
  std::optional<std::string> grep;
  app.add_option("FILE", file, "the log")->required();
  app.add_option("--grep", grep, "only the lines that contain TEXT (as typed, UTF-8)")->type_name("TEXT");
  app.footer("Exit status: 0 printed; 1 the output could not be written; 2 a bad argument, or a file that cannot\n"
             "be read or is damaged (the lines before the damage are printed).");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "virmal log: " << e.what() << " (see virmal log --help)\n";
    return 2;
  }
  // Lines go out as they are read; stdio's buffer is not needed alongside the stream's.
  std::ios::sync_with_stdio(false);
  return PrintLog(file, grep, std::cout, std::cerr);
}

}  // namespace virmal
