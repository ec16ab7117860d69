/*
 * Appends log bytes to the caller's string and reports a failed allocation as -ENOMEM.
 */
#include "web/MemorySink.h"

#include <cerrno>
#include <new>

namespace virmal {

long MemorySink::Write(const char* data, std::size_t size) {
  try {
    bytes_.append(data, size);
  } catch (const std::bad_alloc&) {
    return -ENOMEM;
  }
  return static_cast<long>(size);
}

}  // namespace virmal
