#pragma once
#include <string>
#include <string_view>

namespace virmal {

// CP1251 bytes as UTF-8, for terminals; the undefined byte 0x98 becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view bytes);

}  // namespace virmal
