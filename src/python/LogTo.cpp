// The designed log from Python, opened as the command line opens its own.
#include "python/Bindings.h"
#include "shell/OpenLog.h"
#include "shell/Options.h"

namespace virmal::python {

void LogTo(Simulation& s, const std::string& path, const std::string& encoding, const std::string& eol, bool ticks) {
  Options options;
  if (encoding == "cp1251") {
    options.logUtf8 = false;
  } else if (encoding == "utf-8" || encoding == "utf8") {
    options.logUtf8 = true;
  } else {
    Throw(PyExc_ValueError, "encoding must be cp1251 or utf-8, not '" + encoding + "'");
  }
  if (eol == "crlf") {
    options.logLf = false;
  } else if (eol == "lf") {
    options.logLf = true;
  } else {
    Throw(PyExc_ValueError, "eol must be crlf or lf, not '" + eol + "'");
  }
  if (path.empty()) Throw(PyExc_ValueError, "the log's path is empty");
  options.log = path;
  options.logTicks = ticks;
  std::unique_lock<std::mutex> lock = LockWorld(s);
  std::string error;
  // The earlier log is closed first, so that a failure of its is reported and not lost.
  if (!s.CloseLog(error)) Throw(PyExc_OSError, error);
  std::unique_ptr<LogOutput> writer = OpenHeadlessLog(options, s.Grid().TicksDone + 1, 0, error);
  if (!writer) Throw(PyExc_OSError, "cannot prepare the " + error);
  s.LogTo(std::move(writer));
}

}  // namespace virmal::python
