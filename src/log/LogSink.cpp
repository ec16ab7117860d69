#include "log/LogSink.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace virmal {
namespace {

// A sink in front of another (a compressor) may run out of memory: that is
// a failed write like any other.
long WriteSome(LogSink& sink, const char* data, std::size_t size) {
  try {
    return sink.Write(data, size);
  } catch (const std::bad_alloc&) {
    return -ENOMEM;
  } catch (...) {
    return -EIO;
  }
}

}  // namespace

int WriteAll(LogSink& sink, ByteBuffer& out) {
  std::size_t done = 0;
  int err = 0;
  while (done < out.size) {
    const long n = WriteSome(sink, out.data.get() + done, out.size - done);
    if (n <= 0) {
      err = n < 0 ? static_cast<int>(-n) : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  out.Consume(done);
  return err;
}

std::string DescribeLogFault(const std::string& name, int err) {
  return "event log " + name + ": " + std::strerror(err);
}

}  // namespace virmal
