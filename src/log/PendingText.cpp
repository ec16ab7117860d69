#include "log/PendingText.h"

#include <cerrno>
#include <new>

namespace virmal {

// A formatter's throw drops what the call appended; running out of memory
// is reported as ENOMEM, anything else as EIO.
int PendingText::Format(ChunkList& done) {
  while (LogChunk* chunk = chunks_.Front()) {
    const std::size_t before = text_.size;
    try {
      formatter_->Format(chunk->batch, chunk->endsTick, text_);
    } catch (const std::bad_alloc&) {
      text_.size = before;
      return ENOMEM;
    } catch (...) {
      text_.size = before;
      return EIO;
    }
    std::unique_ptr<LogChunk> made = chunks_.Pop();
    made->batch.Clear();
    done.Push(std::move(made));
  }
  return 0;
}

int PendingText::Finish() {
  const std::size_t before = text_.size;
  try {
    formatter_->Finish(text_);
  } catch (const std::bad_alloc&) {
    text_.size = before;
    return ENOMEM;
  } catch (...) {
    text_.size = before;
    return EIO;
  }
  return 0;
}

}  // namespace virmal
