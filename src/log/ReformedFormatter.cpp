#include "log/ReformedFormatter.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string>

#include "log/Utf8.h"

namespace virmal {
namespace {

// Each CP1251 byte's UTF-8 in the low bytes of a word, and how many there are (1 to 3).
struct Utf8Of {
  uint32_t bytes = 0;
  uint32_t size = 0;
};

const std::array<Utf8Of, 256>& Utf8Table() {
  static const std::array<Utf8Of, 256> table = [] {
    std::array<Utf8Of, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const std::string utf8 = Cp1251ToUtf8(std::string_view(&byte, 1));
      t[b].size = static_cast<uint32_t>(utf8.size());
      std::memcpy(&t[b].bytes, utf8.data(), utf8.size());
    }
    return t;
  }();
  return table;
}

// "t=" and 20 digits and a space.
constexpr std::size_t kPrefixMax = 23;

// Appends `size` CP1251 bytes as UTF-8 at `to`, which has room for three
// bytes each and three more; returns the new end.
char* ToUtf8(const char* from, std::size_t size, char* to) {
  const auto& table = Utf8Table();
  for (std::size_t k = 0; k < size; ++k) {
    const Utf8Of& u = table[static_cast<unsigned char>(from[k])];
    // A whole word each time: fewer branches than bytes.
    std::memcpy(to, &u.bytes, 4);
    to += u.size;
  }
  return to;
}

}  // namespace

ReformedFormatter::ReformedFormatter(std::unique_ptr<LogFormatter> designed, LogTextForm form, uint64_t firstTick)
    : designed_(std::move(designed)), form_(form), tick_(firstTick) {
  Utf8Table();
}

void ReformedFormatter::Format(const LogBatch& batch, bool endsTick, ByteBuffer& out) {
  text_.size = 0;
  designed_->Format(batch, endsTick, text_);
  Reform(out);
  if (endsTick) ++tick_;
}

void ReformedFormatter::Finish(ByteBuffer& out) {
  text_.size = 0;
  designed_->Finish(text_);
  Reform(out);
  if (heldCr_) {
    *out.Reserve(1) = '\r';
    ++out.size;
    heldCr_ = false;
  }
}

void ReformedFormatter::Reform(ByteBuffer& out) {
  const char* from = text_.data.get();
  const char* const end = from + text_.size;
  // Everything that can throw comes before the state changes.
  std::size_t lines = 1;
  if (form_.ticks && from < end) {
    for (const char* p = from; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p) ++lines;
  }
  char* to = out.Reserve(text_.size * 3 + lines * kPrefixMax + 4);
  char* const start = to;

  char prefix[kPrefixMax];
  std::size_t prefixSize = 0;
  if (form_.ticks) {
    prefix[0] = 't';
    prefix[1] = '=';
    char* p = std::to_chars(prefix + 2, prefix + kPrefixMax - 1, tick_).ptr;
    *p++ = ' ';
    prefixSize = static_cast<std::size_t>(p - prefix);
  }
  // Line by line: the prefix, the bytes up to the line's end, and its end.
  while (from < end) {
    if (heldCr_) {
      // A CR that ended the last call stays unless LF follows.
      heldCr_ = false;
      if (*from != '\n') *to++ = '\r';
    }
    if (lineStart_ && prefixSize) {
      std::memcpy(to, prefix, prefixSize);
      to += prefixSize;
    }
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    const char* stop = lf ? lf : end;
    lineStart_ = lf != nullptr;
    // The bytes before the line's end; a CR right before LF, or at the very end, waits for the LF.
    const char* body = stop;
    if (form_.lf && body > from && body[-1] == '\r') --body;
    const std::size_t n = static_cast<std::size_t>(body - from);
    if (form_.utf8) {
      to = ToUtf8(from, n, to);
    } else {
      std::memcpy(to, from, n);
      to += n;
    }
    if (body < stop && !lf) heldCr_ = true;  // the CR that ends this call
    if (lf) *to++ = '\n';
    from = lf ? lf + 1 : end;
  }
  out.size += static_cast<std::size_t>(to - start);
}

}  // namespace virmal
