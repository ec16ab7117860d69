// The program: the window, a headless run with --headless, or a subcommand.
// A plain headless run needs only the simulation; the window and the PNG
// picture and the video load the Qt module that sits next to the program (or
// under ../lib/ARCH/virmal, installed). A build without the window
// (VIRMAL_WINDOW=OFF) has no module and turns them down.
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "shell/CheckFiles.h"
#include "shell/FindDisplay.h"
#include "shell/Headless.h"
#include "shell/LoadWorld.h"
#include "shell/Options.h"
#include "shell/Subcommands.h"

#if VIRMAL_WITH_WINDOW
#include <dlfcn.h>
#include <system_error>
#include <unistd.h>

#include "shell/GuiModule.h"
#include "shell/GuiModulePath.h"
#endif

namespace {

#if VIRMAL_WITH_WINDOW

int RunGui(int argc, char** argv, const virmal::Options& options, const virmal::SavedWorld* load) {
  const std::vector<std::string> paths = virmal::GuiModulePaths();
  const std::string path = virmal::FindGuiModule(paths);
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::cerr << "virmal: the window, --png and --record need the Qt module";
    if (::access(path.c_str(), F_OK) != 0) {
      std::cerr << ", which is neither " << paths.front() << " nor " << paths.back() << "\n";
    } else {
      std::cerr << ": " << ::dlerror() << "\n";
    }
    return 1;
  }
  auto* entry = reinterpret_cast<decltype(&VirmalGuiMain)>(::dlsym(module, kGuiEntryName));
  if (!entry) {
    std::cerr << "virmal: " << path << " has no " << kGuiEntryName << "\n";
    return 1;
  }
  // Never unloaded: Qt keeps threads and handlers of its own until exit.
  return entry(argc, argv, &options, load);
}

#else

// Reached once every other check has passed, so that a bad argument is told
// the same way as in a build with the window; no file has been touched.
int RunGui(int, char**, const virmal::Options& options, const virmal::SavedWorld*) {
  if (options.png)
    std::cerr << "virmal: --png needs the window, which this build leaves out (VIRMAL_WINDOW=OFF)\n";
  else if (options.record.file)
    std::cerr << "virmal: --record needs the window's renderer, which this build leaves out (VIRMAL_WINDOW=OFF)\n";
  else
    std::cerr << "virmal: this build has no window (VIRMAL_WINDOW=OFF); run it with --headless\n";
  return 2;
}

#endif

}  // namespace

int main(int argc, char** argv) {
  try {
    // A subcommand is named by the first word and reads the rest itself.
    if (argc > 1) {
      if (const virmal::Subcommand* command = virmal::FindSubcommand(argv[1])) return command->run(argc - 1, argv + 1);
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    virmal::Options options;
    std::string error;
    if (!virmal::ParseOptions(args, options, error)) {
      // One line that names the problem; --help shows the usage.
      std::cerr << "virmal: " << error << " (see virmal --help)\n";
      return 2;
    }
    if (options.help) {
      std::cout << virmal::HelpText();
      return 0;
    }
    if (options.version) {
      std::cout << virmal::VersionText();
      return 0;
    }
    // Qt would end the program with an abort; a person gets one line and the way on.
    std::string why;
    if (!options.headless && !virmal::FindDisplay(why)) {
      std::cerr << virmal::NoDisplayLine(why);
      return 2;
    }
    // Nothing is touched before every file passes.
    if (!virmal::CheckFiles(virmal::FilesOf(options), error)) {
      std::cerr << "virmal: " << error << "\n";
      return 2;
    }
    // The window is given only a world that loads, read here once: what is wrong with one is
    // told before Qt loads and before the log is touched.
    virmal::SavedWorld saved;
    if (!options.headless && options.load && !virmal::ReadSavedWorld(*options.load, saved, error)) {
      std::cerr << "virmal: " << error << "\n";
      return 2;
    }
    // The picture and the video are drawn by the Qt module.
    if (!options.headless || options.png || options.record.file)
      return RunGui(argc, argv, options, saved.world ? &saved : nullptr);
    virmal::InstallStopHandlers();
    return virmal::RunHeadless(options, nullptr, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "virmal: " << e.what() << "\n";
    return 1;
  }
}
