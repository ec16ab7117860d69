#pragma once
// A run without a window: generate or load, tick, and write what was asked for.
#include <iosfwd>
#include <memory>
#include <string>

#include "driver/StopRequest.h"
#include "shell/Options.h"
#include "view/HeadlessPicture.h"

namespace virmal {

// Exit status: 0 done, 1 an output could not be written, 2 bad input,
// 128 + signal when stopped by SIGINT, SIGTERM or SIGHUP (after a clean close),
// 141 (128 + SIGPIPE) when the reader of a log on stdout went away.
int RunHeadless(const Options& options, HeadlessPicture* picture, std::ostream& out, std::ostream& err);

}  // namespace virmal
