#pragma once
// What a writer has taken and not yet written, in order: chunks whose text
// is not made yet, then text not yet written. Both writers keep one; the
// background writer's is touched only by its thread while that runs.
#include <cstddef>
#include <memory>

#include "log/LogChunks.h"
#include "log/LogFormatter.h"
#include "log/LogSink.h"

namespace virmal {

class PendingText {
 public:
  explicit PendingText(std::unique_ptr<LogFormatter> formatter) : formatter_(std::move(formatter)) {}

  void Add(std::unique_ptr<LogChunk> chunk) { chunks_.Push(std::move(chunk)); }
  // Makes the text of the chunks in order and moves each made one, emptied,
  // to `done`. Stops at the first that fails and keeps it and those after
  // it for the next call; 0, or why (ENOMEM when memory ran out).
  int Format(ChunkList& done);
  // Appends the formatter's closing bytes; 0, or why not.
  int Finish();
  // Writes the text made; what the sink refuses stays, in front. 0, or why not.
  int WriteTo(LogSink& sink) { return WriteAll(sink, text_); }
  bool Formatted() const { return chunks_.Empty(); }
  std::size_t Bytes() const { return text_.size + chunks_.Records() * sizeof(LogRecord); }

 private:
  std::unique_ptr<LogFormatter> formatter_;
  ChunkList chunks_;
  ByteBuffer text_;
};

}  // namespace virmal
