#pragma once
// A state's name: up to five CP1251 bytes ("GHOST" is the longest), kept
// inline so that copying and comparing never allocates.
#include <cstdint>
#include <cstring>
#include <string_view>

namespace virmal {

struct StateName {
  static constexpr int kCapacity = 5;
  uint8_t size = 0;
  char bytes[kCapacity] = {};

  static StateName From(std::string_view text) {
    StateName n;
    n.size = static_cast<uint8_t>(text.size() < kCapacity ? text.size() : kCapacity);
    std::memcpy(n.bytes, text.data(), n.size);
    return n;
  }
  std::string_view View() const { return {bytes, size}; }
  bool Empty() const { return size == 0; }

  friend bool operator==(const StateName& a, const StateName& b) {
    return a.size == b.size && std::memcmp(a.bytes, b.bytes, a.size) == 0;
  }
};

}  // namespace virmal
