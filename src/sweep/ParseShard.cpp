#include <charconv>

#include "sweep/Shard.h"

namespace virmal::sweep {

bool ParseShard(const std::string& text, Shard& shard, std::string& error) {
  const std::size_t slash = text.find('/');
  auto whole = [](std::string_view s, uint64_t& v) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
  };
  Shard parsed;
  parsed.whole = false;
  if (slash == std::string::npos || !whole(std::string_view(text).substr(0, slash), parsed.index) ||
      !whole(std::string_view(text).substr(slash + 1), parsed.count)) {
    error = "shard '" + text + "' is not K/N (for example 0/4)";
    return false;
  }
  if (parsed.count == 0) {
    error = "shard " + text + ": the number of shards must be at least 1";
    return false;
  }
  if (parsed.index >= parsed.count) {
    error = "shard " + text + " is outside 0/" + std::to_string(parsed.count) + " to " +
            std::to_string(parsed.count - 1) + "/" + std::to_string(parsed.count);
    return false;
  }
  shard = parsed;
  return true;
}

}  // namespace virmal::sweep
