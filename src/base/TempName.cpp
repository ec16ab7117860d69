/*
 * Builds and recognises names for temporary files beside a target, and follows symbolic links to
 * the path they lead to.
 */
#include <atomic>
#include <cstdint>
#include <unistd.h>

#include "base/ParseWhole.h"
#include "base/ReplaceFile.h"

namespace virmal::base {
namespace {

constexpr std::string_view kTempMark = ".tmp-";

bool IsNumber(std::string_view s) {
  uint64_t n = 0;
  return ParseWhole(s, n);
}

}  // namespace

std::string TempPathFor(const std::string& path) {
  // Atomic, so calls from several threads draw different numbers; the process id keeps concurrent
  // processes apart.
  static std::atomic<unsigned> counter{0};
  return path + std::string(kTempMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

bool IsTempNameOf(std::string_view name, std::string_view target) {
  if (name.size() <= target.size() + kTempMark.size() || name.substr(0, target.size()) != target ||
      name.substr(target.size(), kTempMark.size()) != kTempMark)
    return false;
  // For target "a", the name "a.tmp-12-0" leaves "12-0", and both sides of the first dash must
  // parse as numbers.
  const std::string_view rest = name.substr(target.size() + kTempMark.size());
  const std::size_t dash = rest.find('-');
  return dash != std::string_view::npos && IsNumber(rest.substr(0, dash)) && IsNumber(rest.substr(dash + 1));
}

std::string WrittenFile(const std::string& path) {
  std::string target = path;
  for (int k = 0; k < 40; ++k) {  // as many as the kernel follows
    char link[4096];
    const ssize_t n = ::readlink(target.c_str(), link, sizeof link - 1);
    // Not a link, or nothing there: the path reached so far is the answer.
    if (n <= 0) break;
    const std::string to(link, static_cast<std::size_t>(n));
    const std::size_t slash = target.rfind('/');
    // A relative link counts from its own directory: /a/b pointing to c gives /a/c.
    target = to[0] == '/' || slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
  }
  return target;
}

}  // namespace virmal::base
