#include "log/SyncLogWriter.h"

#include <cerrno>

namespace virmal {

SyncLogWriter::SyncLogWriter(std::unique_ptr<LogSink> sink, std::string name, std::unique_ptr<LogFormatter> formatter)
    : sink_(std::move(sink)), name_(std::move(name)), pending_(std::move(formatter)) {}

bool SyncLogWriter::Answer(int err) {
  if (err == 0) {
    error_.clear();
    return true;
  }
  error_ = DescribeLogFault(name_, err);
  return false;
}

bool SyncLogWriter::Take(LogBatch& batch, bool endsTick) {
  if (!sink_) {
    batch.Clear();
    return endsTick ? Answer(EBADF) : true;
  }
  // A tick's end reaches the formatter even when the tick has no line.
  if (batch.count > 0 || endsTick) pending_.Add(spare_.Wrap(batch, endsTick));
  // A chunk whose text cannot be made now is tried again with the next one.
  const int formatted = pending_.Format(spare_);
  if (!endsTick) return true;
  return Answer(formatted != 0 ? formatted : pending_.WriteTo(*sink_));
}

// The text made is written even when a later chunk's cannot be: it is the
// last chance for those lines.
bool SyncLogWriter::Close() {
  if (!sink_) return error_.empty();
  const int formatted = pending_.Format(spare_);
  const int finished = pending_.Finish();
  const int written = pending_.WriteTo(*sink_);
  const int closed = sink_->Close();
  sink_.reset();
  for (const int err : {formatted, finished, written, closed}) {
    if (err != 0) return Answer(err);
  }
  return Answer(0);
}

}  // namespace virmal
