#include "log/PendingText.h"

#include <cerrno>
#include <new>

namespace virmal {
namespace {

// A formatter's throw drops what the call appended; running out of memory
// is reported as ENOMEM, anything else as EIO.
template <typename Append>
int AppendOrDrop(ByteBuffer& text, Append append) {
  const std::size_t before = text.size;
  try {
    append();
    return 0;
  } catch (const std::bad_alloc&) {
    text.size = before;
    return ENOMEM;
  } catch (...) {
    text.size = before;
    return EIO;
  }
}

}  // namespace

int PendingText::Format(ChunkList& done) {
  while (LogChunk* chunk = chunks_.Front()) {
    if (const int error = AppendOrDrop(text_, [&] { formatter_->Format(chunk->batch, chunk->endsTick, text_); })) {
      return error;
    }
    std::unique_ptr<LogChunk> made = chunks_.Pop();
    made->batch.Clear();
    done.Push(std::move(made));
  }
  return 0;
}

int PendingText::Finish() {
  return AppendOrDrop(text_, [&] { formatter_->Finish(text_); });
}

}  // namespace virmal
