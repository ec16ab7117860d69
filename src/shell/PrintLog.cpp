#include "shell/PrintLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#if VIRMAL_WITH_ZSTD
#include <zstd.h>
#endif

#include "log/Utf8.h"
#include "shell/OpenLog.h"

namespace virmal {
namespace {

constexpr unsigned char kZstdMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};

// True when `bytes` is UTF-8, a sequence cut off at the very end included.
bool LooksLikeUtf8(const std::string& bytes) {
  std::size_t k = 0;
  while (k < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[k]);
    const int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0 || (more == 1 && b < 0xC2)) return false;
    for (int j = 1; j <= more; ++j) {
      if (k + j >= bytes.size()) return true;
      if ((static_cast<unsigned char>(bytes[k + j]) & 0xC0) != 0x80) return false;
    }
    k += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

// No log line comes near this; a file that does is no log, and is not held in memory.
constexpr std::size_t kLineLimit = std::size_t{1} << 20;

// Control bytes as \xNN (C1 controls as \u0080..\u009f): a line must never
// move a terminal's cursor, change its colours or split in two.
std::string Printable(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto b = static_cast<unsigned char>(text[k]);
    if ((b < 0x20 && b != '\t') || b == 0x7f) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else if (b == 0xC2 && k + 1 < text.size() && static_cast<unsigned char>(text[k + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[k + 1]) <= 0x9f) {
      const auto c = static_cast<unsigned char>(text[++k]);
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += text[k];
    }
  }
  return out;
}

// Cuts the bytes into lines and prints those that match.
class LinePrinter {
 public:
  LinePrinter(const std::optional<std::string>& grep, std::ostream& out) : grep_(grep), out_(out) {}

  // False once a line has run past kLineLimit: the file is no log.
  bool TooLong() const { return tooLong_; }

  void Add(const char* data, std::size_t size) {
    if (tooLong_) return;
    // The encoding is decided by the first bytes that are not ASCII: CP1251
    // Cyrillic is never valid UTF-8 for long.
    if (!decided_) {
      pending_.append(data, size);
      bool high = false;
      for (char c : pending_) high |= static_cast<unsigned char>(c) >= 0x80;
      if (!high && pending_.size() < (1u << 20)) return;
      Decide();
      std::string all;
      all.swap(pending_);
      Split(all.data(), all.size());
      return;
    }
    Split(data, size);
  }

  // The last line, should the file not end in a line break.
  void Finish() {
    if (!decided_) {
      Decide();
      std::string all;
      all.swap(pending_);
      Split(all.data(), all.size());
    }
    // A line cut off (a run killed while writing, say) is shown without the line end that would make it look whole.
    if (!partial_.empty() && !tooLong_) Emit(partial_, false);
    partial_.clear();
    out_.flush();
  }

 private:
  void Decide() {
    decided_ = true;
    utf8_ = LooksLikeUtf8(pending_);
  }

  void Split(const char* data, std::size_t size) {
    const char* end = data + size;
    while (data < end) {
      const char* lf = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
      if (!lf) {
        if (partial_.size() + static_cast<std::size_t>(end - data) > kLineLimit) {
          tooLong_ = true;
          partial_.clear();
          return;
        }
        partial_.append(data, end);
        return;
      }
      if (partial_.size() + static_cast<std::size_t>(lf - data) > kLineLimit) {
        tooLong_ = true;
        partial_.clear();
        return;
      }
      if (partial_.empty()) {
        Emit(std::string_view(data, static_cast<std::size_t>(lf - data)));
      } else {
        partial_.append(data, lf);
        Emit(partial_);
        partial_.clear();
      }
      data = lf + 1;
    }
  }

  void Emit(std::string_view line, bool ended = true) {
    if (ended && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string text = utf8_ ? std::string(line) : Cp1251ToUtf8(line);
    if (grep_ && text.find(*grep_) == std::string::npos) return;
    out_ << Printable(text);
    if (ended) out_ << '\n';
  }

  const std::optional<std::string>& grep_;
  std::ostream& out_;
  bool decided_ = false, utf8_ = false, tooLong_ = false;
  std::string pending_;  // bytes read before the encoding was decided
  std::string partial_;  // a line not yet ended
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

#if VIRMAL_WITH_ZSTD
// The compressed log's bytes, decoded as they are read. A frame's text is
// printed once its checksum has passed, so that a damaged frame shows none
// of itself; the program's frames hold some 4 MiB, and a frame of another
// writer's larger than kFrameHold is printed as it decodes.
class Decompressor {
 public:
  Decompressor() : stream_(ZSTD_createDStream()), decoded_(ZSTD_DStreamOutSize()) {}
  ~Decompressor() { ZSTD_freeDStream(stream_); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  // Prints what `data` decodes to; false with `damage` at a fault.
  bool Feed(const char* data, std::size_t size, LinePrinter& printer, std::string& damage) {
    if (!stream_) return damage = "cannot be decoded: out of memory", false;
    ZSTD_inBuffer src{data, size, 0};
    while (src.pos < src.size) {
      ZSTD_outBuffer dst{decoded_.data(), decoded_.size(), 0};
      frameLeft_ = ZSTD_decompressStream(stream_, &dst, &src);
      if (ZSTD_isError(frameLeft_)) return damage = std::string("is damaged: ") + ZSTD_getErrorName(frameLeft_), false;
      Hold(decoded_.data(), dst.pos, printer);
      if (printer.TooLong()) return true;
    }
    return true;
  }

  // Prints what the decoder still holds; false when the input ended inside a frame.
  bool Finish(LinePrinter& printer, std::string& damage) {
    while (frameLeft_ != 0) {
      ZSTD_inBuffer src{nullptr, 0, 0};
      ZSTD_outBuffer dst{decoded_.data(), decoded_.size(), 0};
      const std::size_t left = ZSTD_decompressStream(stream_, &dst, &src);
      if (ZSTD_isError(left)) break;
      frameLeft_ = left;
      Hold(decoded_.data(), dst.pos, printer);
      if (dst.pos == 0) break;
    }
    if (frameLeft_ == 0) return true;
    damage = "ends in the middle of a compressed frame";
    return false;
  }

  static constexpr std::size_t kFrameHold = std::size_t{64} << 20;

 private:
  // Keeps the frame's text until the frame is whole.
  void Hold(const char* data, std::size_t size, LinePrinter& printer) {
    if (held_.size() + size > kFrameHold) {
      printer.Add(held_.data(), held_.size());
      held_.clear();
      printer.Add(data, size);
    } else {
      held_.append(data, size);
    }
    if (frameLeft_ == 0) {
      printer.Add(held_.data(), held_.size());
      held_.clear();
    }
  }

  ZSTD_DStream* stream_;
  std::vector<char> decoded_;
  std::string held_;  // the text of the frame not yet whole
  std::size_t frameLeft_ = 0;  // ZSTD_decompressStream's hint: 0 once a frame is complete
};
#else
// This build reads no compressed log; it says so.
class Decompressor {
 public:
  bool Feed(const char*, std::size_t, LinePrinter&, std::string& damage) {
    damage = "is compressed with zstd, which this build leaves out (VIRMAL_ZSTD=OFF)";
    return false;
  }
  bool Finish(LinePrinter&, std::string&) { return true; }
};
#endif

}  // namespace

int PrintLog(const std::string& path, const std::optional<std::string>& grep, std::ostream& out, std::ostream& err) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    err << "virmal: cannot read the log " << path << ": " << std::strerror(errno) << "\n";
    return 2;
  }
  // Typed in a CP1251 terminal, the text is CP1251; the lines it is matched with are UTF-8 by now.
  std::optional<std::string> wanted = grep;
  if (wanted && !LooksLikeUtf8(*wanted)) wanted = Cp1251ToUtf8(*wanted);
  LinePrinter printer(wanted, out);
  // The name promises the form: a .zst that is not zstd is refused, not shown as text.
  const bool named = CompressedLogName(path);
  std::vector<char> in(1 << 20);
  std::unique_ptr<Decompressor> zstd;
  bool first = true;
  std::string damage;
  for (;;) {
    const std::size_t n = std::fread(in.data(), 1, in.size(), file.get());
    if (n == 0) {
      if (std::ferror(file.get())) damage = std::string("cannot be read: ") + std::strerror(errno);
      break;
    }
    if (first && n >= 4 && std::memcmp(in.data(), kZstdMagic, 4) == 0) zstd = std::make_unique<Decompressor>();
    if (first && named && !zstd) {
      damage = "is not compressed with zstd, as a name ending in .zst says";
      break;
    }
    first = false;
    if (!zstd) {
      printer.Add(in.data(), n);
    } else if (!zstd->Feed(in.data(), n, printer, damage)) {
      break;
    }
    if (printer.TooLong()) break;
  }
  if (zstd && damage.empty() && !printer.TooLong()) zstd->Finish(printer, damage);
  printer.Finish();
  if (printer.TooLong())
    damage = "has a line longer than " + std::to_string(kLineLimit >> 20) + " MiB, which no event log has";
  if (!damage.empty()) {
    err << "virmal: the log " << path << " " << damage << "\n";
    return 2;
  }
  if (!out) {
    err << "virmal: cannot write the log's lines\n";
    return 1;
  }
  return 0;
}

}  // namespace virmal
