#include "web/ScriptSink.h"

#include <emscripten/emscripten.h>

#include <cerrno>

// The page's worker (worker.js logOut): how many of the bytes it kept, or -1
// when it could make room for none.
EM_JS(int, virmal_log_out, (const char* data, std::size_t size), { return Module['logOut'](data, size); });

namespace virmal {

long ScriptSink::Write(const char* data, std::size_t size) {
  if (size == 0) return 0;
  const int kept = virmal_log_out(data, size);
  return kept < 0 ? -ENOMEM : kept;
}

}  // namespace virmal
