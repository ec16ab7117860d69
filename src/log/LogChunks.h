#pragma once
// Batches on their way to the file, linked so that passing one from list to
// list never allocates: a writer's own thread may then move them even when
// memory has run out.
#include <cstddef>
#include <memory>
#include <utility>

#include "log/LogRecord.h"

namespace virmal {

struct LogChunk {
  LogBatch batch;
  bool endsTick = false;
  std::unique_ptr<LogChunk> next;
};

// First in, first out.
class ChunkList {
 public:
  bool Empty() const { return head_ == nullptr; }
  void Push(std::unique_ptr<LogChunk> chunk) {
    LogChunk* last = chunk.get();
    if (tail_) {
      tail_->next = std::move(chunk);
    } else {
      head_ = std::move(chunk);
    }
    tail_ = last;
  }
  // Null when empty.
  std::unique_ptr<LogChunk> Pop() {
    std::unique_ptr<LogChunk> first = std::move(head_);
    if (first) {
      head_ = std::move(first->next);
      if (!head_) tail_ = nullptr;
    }
    return first;
  }
  LogChunk* Front() const { return head_.get(); }
  std::size_t Records() const {
    std::size_t n = 0;
    for (const LogChunk* c = head_.get(); c; c = c->next.get()) n += c->batch.count;
    return n;
  }
  // Takes the recorder's batch in a chunk of this list, or a new one, and
  // hands back that chunk's emptied batch.
  std::unique_ptr<LogChunk> Wrap(LogBatch& batch, bool endsTick) {
    std::unique_ptr<LogChunk> chunk = Pop();
    if (!chunk) chunk = std::make_unique<LogChunk>();
    std::swap(chunk->batch, batch);
    chunk->endsTick = endsTick;
    return chunk;
  }

 private:
  std::unique_ptr<LogChunk> head_;
  LogChunk* tail_ = nullptr;
};

}  // namespace virmal
