#pragma once
// Compile-time conversion of the UTF-8 literals in the sources to the CP1251
// bytes the log and the window carry. Only ASCII and Russian letters occur in
// the literal texts; anything else stops the build.
#include <array>
#include <cstddef>
#include <string_view>

namespace virmal {

template <std::size_t Capacity>
struct Cp1251Text {
  std::array<char, Capacity> bytes{};
  std::size_t size = 0;
  constexpr std::string_view View() const { return {bytes.data(), size}; }
};

namespace detail {
consteval unsigned char Cp1251Of(unsigned codePoint) {
  if (codePoint < 0x80) return static_cast<unsigned char>(codePoint);
  if (codePoint >= 0x410 && codePoint <= 0x44F) return static_cast<unsigned char>(codePoint - 0x410 + 0xC0);
  if (codePoint == 0x401) return 0xA8;  // Ё
  if (codePoint == 0x451) return 0xB8;  // ё
  throw "character without a CP1251 mapping in a literal";
}
}  // namespace detail

template <std::size_t N>
consteval Cp1251Text<N> ToCp1251(const char8_t (&utf8)[N]) {
  Cp1251Text<N> out;
  for (std::size_t i = 0; i + 1 < N;) {
    const unsigned b = utf8[i];
    unsigned cp = 0;
    if (b < 0x80) {
      cp = b;
      i += 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = ((b & 0x1F) << 6) | (static_cast<unsigned>(utf8[i + 1]) & 0x3F);
      i += 2;
    } else {
      throw "only one- and two-byte UTF-8 sequences occur in the literals";
    }
    out.bytes[out.size++] = static_cast<char>(detail::Cp1251Of(cp));
  }
  return out;
}

}  // namespace virmal
