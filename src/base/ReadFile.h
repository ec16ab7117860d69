#pragma once
// A file read whole, never more than the caller can hold.
#include <cstddef>
#include <string>

namespace virmal::base {

// The whole file, refused when it holds more than `limit` bytes (a plan
// given as /dev/zero), with error "PATH: larger than LIMIT bytes"; other
// errors read "PATH: reason".
bool ReadFileUpTo(const std::string& path, std::size_t limit, std::string& bytes, std::string& error);

}  // namespace virmal::base
