#pragma once
// A headless run's event log as the command line asks for it: a file, or
// standard output for "-"; compressed with zstd when the name ends in .zst;
// in the designed CP1251 with CR LF, or in UTF-8, with LF, with each line's
// tick. The writer has a thread of its own.
#include <cstdint>
#include <memory>
#include <string>

#include "log/LogFormatter.h"
#include "log/LogOutput.h"
#include "shell/Options.h"

namespace virmal {

// True when the log's name asks for zstd.
bool CompressedLogName(const std::string& path);

// True for --log none: no log is written at all.
bool WritesNoLog(const Options& options);

// `firstTick` numbers the first tick the run makes (for --log-ticks);
// `zstdWorkers` are the threads zstd may add; `designed` makes the designed
// text that the form and zstd take on (the plain CP1251 one when none; the
// window's taps it for its log window). Null on failure, with `error`
// naming the file and the reason.
std::unique_ptr<LogOutput> OpenHeadlessLog(const Options& options, uint64_t firstTick, int32_t zstdWorkers,
                                           std::string& error, std::unique_ptr<LogFormatter> designed = nullptr);

}  // namespace virmal
