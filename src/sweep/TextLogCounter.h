#pragma once
// Counts a log's lines by kind from their text, and writes them to a file
// when asked. Stands in until the log hands its records to an output of
// the sweep's own.
#include <string>

#include "log/EventLog.h"
#include "sweep/LogCounts.h"

namespace virmal::sweep {

class TextLogCounter : public LogSink {
 public:
  ~TextLogCounter() override;
  bool OpenFile(const std::string& path, std::string& error);
  long Write(const char* data, std::size_t size) override;
  void Close() override;
  // The counts since the last call.
  LogCounts TakeTick();

 private:
  void CountLine(std::string_view line);
  int fd_ = -1;
  std::string partial_;
  LogCounts tick_;
};

}  // namespace virmal::sweep
