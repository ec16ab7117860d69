#pragma once
// The log's bytes handed to the page's script as they are written, which
// copies them straight into the buffers it sends to the log's worker: a page
// has no files, and holding them in the module's memory first was one more
// copy of a 200 x 200 run's 140 MB on the way to a link's tick (bench/web/quick.mjs).
#include "log/LogSink.h"

namespace virmal {

class ScriptSink final : public LogSink {
 public:
  long Write(const char* data, std::size_t size) override;
};

}  // namespace virmal
