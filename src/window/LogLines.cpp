#include "window/LogLines.h"

#include <fstream>
#include <vector>

#include "window/Texts.h"

namespace virmal {

void LogTap::SetOn(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  on_ = on;
  if (!on) {
    bytes_.clear();
    bytes_.shrink_to_fit();
    cut_ = false;
  }
}

bool LogTap::On() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return on_;
}

void LogTap::Append(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!on_) return;
  if (bytes.size() >= mostBytes_) {
    // Only the end of so much is wanted.
    bytes_.assign(bytes.substr(bytes.size() - mostBytes_));
    cut_ = true;
    return;
  }
  if (bytes_.size() + bytes.size() > mostBytes_) {
    bytes_.erase(0, bytes_.size() + bytes.size() - mostBytes_);
    cut_ = true;
  }
  bytes_.append(bytes);
}

std::string LogTap::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string taken;
  taken.swap(bytes_);
  if (cut_) {
    // The first line lost its start: it is left out.
    const std::size_t end = taken.find("\r\n");
    taken.erase(0, end == std::string::npos ? taken.size() : end + 2);
    cut_ = end == std::string::npos;
  }
  return taken;
}

std::string ReadFileTail(const std::string& path, std::size_t most) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return {};
  const std::streamoff size = file.tellg();
  const std::streamoff from = size > static_cast<std::streamoff>(most) ? size - static_cast<std::streamoff>(most) : 0;
  file.seekg(from);
  std::string bytes(static_cast<std::size_t>(size - from), '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  if (from > 0) {
    const std::size_t start = bytes.find("\r\n");
    bytes.erase(0, start == std::string::npos ? bytes.size() : start + 2);
  }
  return bytes;
}

void LogLines::Add(std::string_view bytes) {
  partial_.append(bytes);
  std::vector<std::size_t> ends;
  for (std::size_t at = partial_.find("\r\n"); at != std::string::npos; at = partial_.find("\r\n", at + 2)) {
    ends.push_back(at);
  }
  // Of more lines than are kept only the last are decoded; the others are counted.
  const std::size_t skip = ends.size() > most_ ? ends.size() - most_ : 0;
  std::size_t start = skip > 0 ? ends[skip - 1] + 2 : 0;
  seen_ += skip;
  for (std::size_t k = skip; k < ends.size(); ++k) {
    lines_.push_back(FromCp1251(std::string_view(partial_).substr(start, ends[k] - start)));
    start = ends[k] + 2;
    ++seen_;
  }
  partial_.erase(0, start);
  while (lines_.size() > most_) lines_.pop_front();
}

void LogLines::Clear() {
  lines_.clear();
  partial_.clear();
}

}  // namespace virmal
