/*
 * Sums bytes through a 256-entry table built at compile time.
 */
#include "sweep/Crc32.h"

#include <array>

namespace virmal::sweep {
namespace {

constexpr auto kTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

}  // namespace

uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  // Undoes the inversion of the previous call's return, so pieces summed in turn equal one whole.
  crc = ~crc;
  for (char ch : bytes) crc = kTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace virmal::sweep
