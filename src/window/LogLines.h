#pragma once
// The log as the log window holds it: the latest lines, decoded from CP1251,
// and the bytes the log's writer hands over for them on its own thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace virmal {

// Bytes the writer has written, kept for the window until it takes them; on
// the writer's thread or the window's. Only the latest bytes are kept, as the
// pieces the writer wrote: dropping the oldest is dropping a piece, never
// moving what stays. A busy 200 x 200 tick writes megabytes, of which the
// window shows the end.
class LogTap {
 public:
  explicit LogTap(std::size_t mostBytes = 1u << 20) : mostBytes_(mostBytes) {}
  void SetOn(bool on);
  bool On() const;
  // Nothing is kept while off.
  void Append(std::string_view bytes);
  // What was kept since the last call, from the start of a line.
  std::string Take();
  // Whether bytes were left out since the last call: what the window holds then has gaps.
  bool TakeDropped();

 private:
  mutable std::mutex mutex_;
  bool on_ = false;
  std::deque<std::string> pieces_;
  std::size_t bytes_ = 0;
  bool cut_ = false;  // the front was dropped: what is kept starts after the next line end
  bool dropped_ = false;
  std::size_t mostBytes_;
};

// The last `most` bytes of a file, from the start of a line; "" when it cannot be read.
std::string ReadFileTail(const std::string& path, std::size_t most);

// The latest lines, at most `most`, with a number each that counts every line
// seen. The bytes are kept as they came and a line is decoded only when it is
// asked for: the window shows a screenful of the many thousand lines a tick
// may bring.
class LogLines {
 public:
  explicit LogLines(std::size_t most = 100000) : most_(most) {}
  // Bytes of whole lines and the start of the next; a line ends with CR LF.
  void Add(std::string_view cp1251) { Add(std::string(cp1251)); }
  void Add(const char* cp1251) { Add(std::string(cp1251)); }
  void Add(std::string&& cp1251);
  void Clear();
  std::size_t Size() const { return static_cast<std::size_t>(seen_ - first_); }
  QString At(std::size_t k) const { return Numbered(first_ + k); }
  // The number of the first line kept, and of the line after the last: lines
  // are numbered from 0 in the order seen, those no longer kept included.
  uint64_t First() const { return first_; }
  uint64_t End() const { return seen_; }
  QString Numbered(uint64_t number) const;
  // A line's bytes, without its end.
  std::string_view Raw(uint64_t number) const;

 private:
  struct Block {
    std::string bytes;
    std::vector<uint32_t> starts;  // where each line starts, and where the last one's end ends
    uint64_t first = 0;            // the number of its first line
  };
  std::deque<Block> blocks_;
  std::string partial_;  // the start of a line whose end has not come yet
  uint64_t seen_ = 0;
  uint64_t first_ = 0;
  std::size_t most_;
};

}  // namespace virmal
