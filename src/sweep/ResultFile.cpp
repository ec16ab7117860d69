/*
 * Wraps a file replacement and keeps a running length and CRC of what is passed to Write. The
 * calls go Open, Write as often as needed, Close, Commit; each failure puts its own words before
 * the reason from the layer below.
 */
#include "sweep/ResultFile.h"

#include "base/ReadFile.h"
#include "sweep/Crc32.h"

namespace virmal::sweep {

bool ResultFile::Open(const std::string& path, std::string& error) {
  // Both counts start again, so one object can serve several files in turn.
  bytes_ = 0;
  crc_ = 0;
  if (file_.Open(path, error)) return true;
  error = "cannot write " + error;
  return false;
}

bool ResultFile::Write(std::string_view bytes, std::string& error) {
  // Counted before the write is tried, so after a failure the totals include bytes that may not be
  // in the file.
  bytes_ += bytes.size();
  crc_ = Crc32(bytes, crc_);
  if (file_.Write(bytes, error)) return true;
  error = "cannot write " + error;
  return false;
}

bool ResultFile::Close(std::string& error) {
  if (file_.Close(error)) return true;
  error = "cannot write " + error;
  return false;
}

bool ResultFile::Commit(std::string& error) {
  if (file_.Commit(error)) return true;
  error = "cannot write " + error;
  return false;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  if (base::ReadFileUpTo(path, SIZE_MAX, bytes, error)) return true;
  error = "cannot read " + error;
  return false;
}

}  // namespace virmal::sweep
