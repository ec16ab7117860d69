// The program: the window, or a headless run with --headless.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "shell/Headless.h"
#include "shell/Options.h"
#include "window/Main.h"

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    virmal::Options options;
    std::string error;
    if (!virmal::ParseOptions(args, options, error)) {
      std::cerr << "virmal: " << error << "\n" << virmal::UsageText();
      return 2;
    }
    if (options.help) {
      std::cout << virmal::UsageText();
      return 0;
    }
    if (!options.headless) return virmal::RunWindow(argc, argv, options.seed);
    virmal::InstallStopHandlers();
    return virmal::RunHeadless(options, nullptr, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "virmal: " << e.what() << "\n";
    return 1;
  }
}
