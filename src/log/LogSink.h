#pragma once
// Where a writer's bytes go: the log file (FileSink.h), a test's stand-in,
// or a stage in front of one.
#include <cstddef>
#include <string>

#include "log/LogRecord.h"

namespace virmal {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Writes some of the bytes; returns how many, or -errno on failure (a
  // throw counts as one: ENOMEM for std::bad_alloc, else EIO).
  virtual long Write(const char* data, std::size_t size) = 0;
  // Work the sink may do before its first write, which a writer with a
  // thread of its own does there as it starts. It does not throw: a
  // failure is kept for the writes to report.
  virtual void Prepare() {}
  // Whether Prepare has work to do; asked once, before it.
  virtual bool NeedsPreparing() const { return false; }
  // Lets the file go; 0, or why that failed.
  virtual int Close() { return 0; }
};

// Writes `out` to the sink; what the sink refuses stays in `out`, in front.
// 0 when everything went, else why not (EIO for a sink that takes nothing).
int WriteAll(LogSink& sink, ByteBuffer& out);

// "event log NAME: REASON", how every fault of a log is named.
std::string DescribeLogFault(const std::string& name, int err);

}  // namespace virmal
