#include "log/EventLog.h"

namespace virmal {
namespace {

// Records per chunk: small enough to stay in the cache between ticks, large
// enough that handing one over is rare.
constexpr std::size_t kChunkRecords = 4096;

}  // namespace

EventLog::EventLog() = default;

EventLog::~EventLog() { Close(); }

void EventLog::UseOutput(std::unique_ptr<LogOutput> output) {
  Close();
  output_ = std::move(output);
  error_.clear();
}

void EventLog::MakeRoom() {
  if (batch_.count > 0) {
    // A chunk's answer is always true; the tick's end answers for it.
    if (output_) {
      output_->Take(batch_, false);
    } else {
      batch_.Clear();
    }
  }
  batch_.Reserve(kChunkRecords);
}

EventLog& EventLog::Put(std::string_view bytes) {
  LogRecord& r = Next(LogRecord::kText);
  r.x = static_cast<int32_t>(batch_.text.size());
  r.y = static_cast<int32_t>(bytes.size());
  batch_.text.append(bytes);
  return *this;
}

bool EventLog::Answer(bool ok) {
  if (ok) {
    error_.clear();
  } else {
    error_ = output_->Error();
  }
  return ok;
}

bool EventLog::Flush() {
  if (!output_) {
    batch_.Clear();
    return true;
  }
  return Answer(output_->Take(batch_, true));
}

bool EventLog::Close() {
  if (!output_) {
    batch_.Clear();
    return true;
  }
  if (batch_.count > 0) output_->Take(batch_, false);
  const bool ok = Answer(output_->Close());
  output_.reset();
  return ok;
}

std::size_t EventLog::PendingBytes() {
  const std::size_t recorded = batch_.count * sizeof(LogRecord);
  return output_ ? recorded + output_->PendingBytes() : recorded;
}

}  // namespace virmal
