#include "web/ScriptSink.h"

#include <emscripten/emscripten.h>

#include <cerrno>

// The page's worker (worker.js logOut) takes every byte, or none when it could
// not make room for them: then -1.
EM_JS(int, virmal_log_out, (const char* data, std::size_t size), { return Module['logOut'](data, size); });

namespace virmal {

long ScriptSink::Write(const char* data, std::size_t size) {
  if (size == 0) return 0;
  return virmal_log_out(data, size) < 0 ? -ENOMEM : static_cast<long>(size);
}

}  // namespace virmal
