#pragma once
#include <cstdint>
#include <string_view>

namespace virmal::sweep {

// The CRC-32 of zlib and PNG, continued from `crc` (0 to start).
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

}  // namespace virmal::sweep
