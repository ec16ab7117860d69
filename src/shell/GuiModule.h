#pragma once
// The one entry point of the Qt part of the program, which lives in a module
// of its own: a headless run then never loads Qt, whose libraries took longer
// to load than a small run takes.
#include "shell/LoadWorld.h"
#include "shell/Options.h"

// The window, or a headless run that also draws the map to a PNG.
// `load`: the window's --load world, read and checked, or null.
// Returns the program's exit status.
extern "C" int VirmalGuiMain(int argc, char** argv, const virmal::Options* options, const virmal::SavedWorld* load);

// Its name, as the program looks it up in the module.
inline constexpr const char* kGuiEntryName = "VirmalGuiMain";
