#pragma once
// The log's bytes kept in memory until the page takes them: a page has no files.
#include <string>

#include "log/LogSink.h"

namespace virmal {

class MemorySink final : public LogSink {
 public:
  explicit MemorySink(std::string& bytes) : bytes_(bytes) {}
  long Write(const char* data, std::size_t size) override;

 private:
  std::string& bytes_;
};

}  // namespace virmal
