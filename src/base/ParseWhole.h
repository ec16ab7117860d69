#pragma once
// Whole numbers as the command line, plans and result files write them:
// decimal digits only, the whole text. The library's conversions alone
// would let a sign, a blank, a base prefix or trailing bytes through.
#include <charconv>
#include <string_view>
#include <type_traits>

namespace virmal::base {

template <typename T>
bool ParseWhole(std::string_view text, T& value) {
  static_assert(std::is_integral_v<T>);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  T parsed{};
  const auto res = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

// Also within lo..hi; `value` is left alone when the text is refused.
template <typename T>
bool ParseWhole(std::string_view text, T lo, T hi, T& value) {
  T parsed{};
  if (!ParseWhole(text, parsed) || parsed < lo || parsed > hi) return false;
  value = parsed;
  return true;
}

}  // namespace virmal::base
