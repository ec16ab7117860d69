/*
 * Parses the arguments of the log subcommand and hands the file and the optional filter to
 * PrintLog, whose result becomes the exit status. Help and bad arguments end here, before any log
 * is opened.
 */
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
  // Being optional, it keeps "no --grep" apart from a --grep with an empty text.
  std::optional<std::string> grep;
  app.add_option("FILE", file, "the log")->required();
  app.add_option("--grep", grep, "only the lines that contain TEXT (as typed: UTF-8, or CP1251 from a CP1251 terminal)")
      ->type_name("TEXT");
  app.footer("A name ending in .zst must be a zstd-compressed log; any other name is read as compressed when it\n"
             "begins as zstd does. A compressed frame's lines are printed once the frame is found whole. Control\n"
             "bytes are printed as \\xNN (\\u0080 to \\u009f as such), never raw; a last line cut off is printed\n"
             "without a line end. A line longer than 1 MiB ends the reading: no event log has one.\n"
             "\n"
             "Exit status: 0 printed; 1 the output could not be written; 2 a bad argument, or a file that cannot\n"
             "be read, is damaged or is no log (the lines before the damage are printed).");
  try {
    // The parser skips argv[0], here "log", as it would a program's name, and writes into `file`
    // and `grep`, which must outlive it.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, so it has to be caught first; otherwise --help would be
    // reported as an error with status 2.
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
