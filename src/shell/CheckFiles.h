#pragma once
// The files a run reads and writes, and the checks they pass before any of
// them is touched: a run that would lose a file, or fail to write one only
// after all its ticks, is refused at once.
#include <string>
#include <vector>

#include "shell/Options.h"

namespace virmal {

enum class FileUse {
  kInput,     // read whole at the start
  kOutput,    // written in place, made when missing
  kReplaced,  // written beside and renamed over it at the end, so it may be the input
  kRenamedOver,  // written beside and renamed over it at the end, but never the input (a picture)
};

struct RunFile {
  std::string flag;  // as messages name it: "--log"
  std::string noun;  // "log": "cannot write the log ..."
  std::string path;
  FileUse use = FileUse::kOutput;
  bool checkedAhead = true;  // false: written by the window, which reports its own trouble
};

// Every file the options name. A new output joins with one line here.
std::vector<RunFile> FilesOf(const Options& options);

// Refuses two names of one file (but the input and a replaced output), then
// any output that cannot be written; `error` names the paths and the reason.
bool CheckFiles(const std::vector<RunFile>& files, std::string& error);

// Why `file` cannot be written (its directory is missing or not writable, it
// is a directory, it is not writable), or "" when it can.
std::string WhyNotWritable(const RunFile& file);

}  // namespace virmal
