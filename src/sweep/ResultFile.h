#pragma once
// A result file of a sweep (runs.csv, series.csv or a shard's), replaced
// whole, with its length and CRC counted as it is written for its check
// file.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ReplaceFile.h"

namespace virmal::sweep {

class ResultFile {
 public:
  // Errors read "cannot write PATH: reason".
  bool Open(const std::string& path, std::string& error);
  bool Write(std::string_view bytes, std::string& error);
  // Every byte on the disk under the temporary name.
  bool Close(std::string& error);
  // The file's name, once closed.
  bool Commit(std::string& error);
  uint64_t Bytes() const { return bytes_; }
  uint32_t Crc() const { return crc_; }

 private:
  base::FileReplacement file_;
  uint64_t bytes_ = 0;
  uint32_t crc_ = 0;
};

// A whole file read; errors read "cannot read PATH: reason".
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);
// A plan's TOML is a few lines: a larger file is not a plan.
constexpr std::size_t kPlanFileLimit = std::size_t{1} << 20;

}  // namespace virmal::sweep
