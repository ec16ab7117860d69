/*
 * Reads a shard given as K/N and hands it over only when K is below N; a refusal leaves the
 * caller's shard as it was.
 */
#include "base/ParseWhole.h"
#include "sweep/Shard.h"

namespace virmal::sweep {

bool ParseShard(const std::string& text, Shard& shard, std::string& error) {
  const std::size_t slash = text.find('/');
  Shard parsed;
  // Even 0/1 stays a shard here, although it covers the whole plan.
  parsed.whole = false;
  if (slash == std::string::npos || !base::ParseWhole(std::string_view(text).substr(0, slash), parsed.index) ||
      !base::ParseWhole(std::string_view(text).substr(slash + 1), parsed.count)) {
    error = "shard '" + text + "' is not K/N (for example 0/4)";
    return false;
  }
  // Comes before the range check, whose message needs a last shard, count - 1, to name.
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
