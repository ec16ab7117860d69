/*
 * Grows the log's record batches and byte buffers by allocating the larger block before touching
 * the old one, so a failed allocation leaves contents and capacity as they were.
 */
#include "log/LogRecord.h"

#include <algorithm>

namespace virmal {
namespace {

// A busy 200 x 200 tick fits without growing; pages that are never written
// take no memory.
constexpr std::size_t kFirstTextCapacity = std::size_t{4} << 20;
constexpr std::size_t kFirstRecords = std::size_t{1} << 17;

}  // namespace

void LogBatch::Grow() { Reserve(std::max<std::size_t>(2 * capacity, kFirstRecords)); }

void LogBatch::Reserve(std::size_t n) {
  if (n <= capacity) return;
  std::unique_ptr<LogRecord[]> grown(new LogRecord[n]);
  if (count > 0) std::memcpy(grown.get(), records.get(), count * sizeof(LogRecord));
  records = std::move(grown);
  capacity = n;
}

void ByteBuffer::Grow(std::size_t n) {
  // Doubling alone can fall short: a full 4 MiB buffer asked for 5 MiB more grows to 9.
  const std::size_t bigger = std::max({2 * capacity, size + n, kFirstTextCapacity});
  std::unique_ptr<char[]> grown(new char[bigger]);
  if (size > 0) std::memcpy(grown.get(), data.get(), size);
  data = std::move(grown);
  capacity = bigger;
}

void ByteBuffer::Consume(std::size_t n) {
  if (n == 0) return;
  // Source and target can overlap, hence memmove; `n` must not exceed `size`.
  std::memmove(data.get(), data.get() + n, size - n);
  size -= n;
}

}  // namespace virmal
