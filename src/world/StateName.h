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

  // A byte loop rather than memcmp: for at most five bytes the library call
  // costs more than the comparison, and the combat pass compares per campaign.
  friend bool operator==(const StateName& a, const StateName& b) {
    if (a.size != b.size) return false;
    for (int k = 0; k < a.size; ++k) {
      if (a.bytes[k] != b.bytes[k]) return false;
    }
    return true;
  }
};

}  // namespace virmal
