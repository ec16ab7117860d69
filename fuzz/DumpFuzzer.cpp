// Feeds arbitrary bytes to the dump loader. Beyond not crashing, a text it
// accepts must describe a sound world, and writing that world out and loading
// it again must give the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "world/Dump.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace virmal;
  static auto world = std::make_unique<World>();
  static auto again = std::make_unique<World>();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  uint32_t rng = 0;
  std::string error;
  if (!ParseDump(text, *world, rng, error)) {
    // A refusal names its line (or the last line of a file cut short) and stays on one line.
    Check(!error.empty() && (error.rfind("line ", 0) == 0 || error.rfind("ends after line ", 0) == 0) &&
          error.find('\n') == std::string::npos);
    return 0;
  }
  Check(world->N >= 1 && world->N <= kMaxMapSide && world->M >= 1 && world->M <= kMaxMapSide);
  for (int32_t r = 1; r <= world->N; ++r) {
    for (int32_t c = 1; c <= world->M; ++c) {
      const Gostvo& g = world->Gos[r][c];
      Check(g.CapRow >= 1 && g.CapRow <= world->N && g.CapCol >= 1 && g.CapCol <= world->M);
      Check(!g.IsCapital || (g.CapRow == r && g.CapCol == c));
      Check(g.Name.size <= StateName::kCapacity);
    }
  }
  const std::string written = FormatDump(*world, rng);
  uint32_t rngAgain = 0;
  Check(ParseDump(written, *again, rngAgain, error));
  Check(rngAgain == rng && FormatDump(*again, rngAgain) == written);
  return 0;
}
