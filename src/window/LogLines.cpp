/*
 * Carries log bytes from the writer to the window and cuts them into numbered lines. LogTap
 * gathers pieces under a mutex and gives them up joined in Take. LogLines, which has no lock of
 * its own, splits such bytes at CR LF and keeps only the last lines. Both drop the oldest first
 * when there is too much, and line numbers run on regardless. ReadFileTail gets the end of a file,
 * likewise starting at a whole line.
 */
#include "window/LogLines.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "window/Texts.h"

namespace virmal {

// Switching off forgets what was gathered, so switching on again starts empty.
void LogTap::SetOn(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_ = on;
  if (!on) {
    pieces_.clear();
    bytes_ = 0;
    cut_ = dropped_ = false;
  }
}

bool LogTap::On() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return on_;
}

void LogTap::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!on_) return;
  // Only the end of so much is wanted.
  if (bytes.size() > mostBytes_) {
    bytes = bytes.substr(bytes.size() - mostBytes_);
    cut_ = dropped_ = true;
  }
  pieces_.emplace_back(bytes);
  bytes_ += bytes.size();
  // Whole pieces go, and only while the rest still fills the limit. With a limit of 100 and pieces
  // of 60, 50 and 60, the first goes (110 remain) and the second stays (60 would be too few).
  while (bytes_ - pieces_.front().size() >= mostBytes_) {
    bytes_ -= pieces_.front().size();
    pieces_.pop_front();
    cut_ = dropped_ = true;
  }
}

// Asking resets the answer, so each loss is reported once. Take leaves this flag alone, as it has
// cut_ for its own use.
bool LogTap::TakeDropped() {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool dropped = dropped_;
  dropped_ = false;
  return dropped;
}

std::string LogTap::Take() {
  std::deque<std::string> pieces;
  std::size_t size = 0;
  bool cut = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pieces.swap(pieces_);
    size = bytes_;
    bytes_ = 0;
    cut = cut_;
    cut_ = false;
  }
  // Joined outside the lock, so that the writer never waits for the window.
  std::string taken;
  taken.reserve(std::min(size, mostBytes_));
  // Append may leave more than the limit: of 110 bytes with a limit of 100, the first 10 are
  // skipped here.
  std::size_t skip = size > mostBytes_ ? size - mostBytes_ : 0;
  for (const std::string& piece : pieces) {
    if (skip >= piece.size()) {
      skip -= piece.size();
      continue;
    }
    taken.append(piece, skip, std::string::npos);
    skip = 0;
  }
  cut = cut || size > mostBytes_;
  if (size > mostBytes_) {
    std::lock_guard<std::mutex> lock(mutex_);
    dropped_ = true;
  }
  if (cut) {
    // The first line lost its start: it is left out.
    const std::size_t end = taken.find("\r\n");
    taken.erase(0, end == std::string::npos ? taken.size() : end + 2);
    if (end == std::string::npos) {
      std::lock_guard<std::mutex> lock(mutex_);
      // No line end has come yet, so the next Take must still drop the rest of this broken line.
      cut_ = true;
    }
  }
  return taken;
}

std::string ReadFileTail(const std::string& path, std::size_t most) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return {};
  // Opened at its end, the file tells its size: of 1000 bytes with most at 300, reading starts at
  // 700.
  const std::streamoff size = file.tellg();
  const std::streamoff from = size > static_cast<std::streamoff>(most) ? size - static_cast<std::streamoff>(most) : 0;
  file.seekg(from);
  std::string bytes(static_cast<std::size_t>(size - from), '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Fewer bytes may come than were asked for, and the unread zeros must not pass for text.
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  if (from > 0) {
    const std::size_t start = bytes.find("\r\n");
    bytes.erase(0, start == std::string::npos ? bytes.size() : start + 2);
  }
  return bytes;
}

void LogLines::Add(std::string&& bytes) {
  std::string data;
  if (partial_.empty()) {
    data = std::move(bytes);
  } else {
    data = std::move(partial_);
    data.append(bytes);
  }
  partial_.clear();
  // Where each whole line starts; the bytes after the last CR LF wait for the rest of their line.
  Block block;
  std::size_t start = 0;
  std::vector<uint32_t> starts;
  for (std::size_t at = data.find("\r\n"); at != std::string::npos; at = data.find("\r\n", at + 2)) {
    starts.push_back(static_cast<uint32_t>(start));
    start = at + 2;
  }
  partial_.assign(data, start, std::string::npos);
  if (starts.empty()) return;
  // One start more than there are lines, so that each line ends 2 bytes before the next start.
  // "a", "b" and an unfinished "c" give 0, 3, 6, and "c" waits in partial_.
  starts.push_back(static_cast<uint32_t>(start));
  // Of more lines than are kept only the last are kept; the others are counted.
  const std::size_t lines = starts.size() - 1;
  // With most_ at 2, five new lines skip 3. Those still count in seen_, so the block's first
  // number is 3 higher.
  const std::size_t skip = lines > most_ ? lines - most_ : 0;
  seen_ += skip;
  block.starts.assign(starts.begin() + static_cast<std::ptrdiff_t>(skip), starts.end());
  data.resize(start);
  block.bytes = std::move(data);
  block.first = seen_;
  seen_ += lines - skip;
  if (blocks_.empty()) first_ = block.first;
  blocks_.push_back(std::move(block));
  // first_ moves line by line, but a block goes only once all its lines lie before first_.
  if (Size() > most_) first_ = seen_ - most_;
  while (!blocks_.empty() && blocks_.front().first + (blocks_.front().starts.size() - 1) <= first_) blocks_.pop_front();
}

void LogLines::Clear() {
  blocks_.clear();
  partial_.clear();
  // Numbers are not used again: the next line takes the one after the last seen.
  first_ = seen_;
}

// The view points into a block and dies with it, in Add or Clear. An unknown number gives an empty
// view, just as an empty line does.
std::string_view LogLines::Raw(uint64_t number) const {
  // The last block that starts at or before the line.
  auto block = std::upper_bound(blocks_.begin(), blocks_.end(), number,
                                [](uint64_t n, const Block& b) { return n < b.first; });
  if (block == blocks_.begin()) return {};
  --block;
  const std::size_t k = static_cast<std::size_t>(number - block->first);
  if (k + 1 >= block->starts.size()) return {};
  const uint32_t from = block->starts[k], to = block->starts[k + 1] - 2;
  return std::string_view(block->bytes).substr(from, to - from);
}

// Lines are kept as CP1251 bytes and converted only when asked for.
QString LogLines::Numbered(uint64_t number) const { return FromCp1251(Raw(number)); }

}  // namespace virmal
