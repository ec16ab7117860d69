#include "shell/OpenLog.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "log/BackgroundLogWriter.h"
#include "log/FileSink.h"
#include "log/LogSink.h"
#include "log/ReformedFormatter.h"
#if VIRMAL_WITH_ZSTD
#include "log/ZstdFormatter.h"
#endif

namespace virmal {

// Level 1 keeps up with a 200 x 200 run's 1.4 MB a tick and still takes its log to a seventh.
constexpr int kZstdLevel = 1;

bool CompressedLogName(const std::string& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".zst") == 0;
}

bool WritesNoLog(const Options& options) { return options.log == kNoLog; }

std::unique_ptr<LogOutput> OpenHeadlessLog(const Options& options, uint64_t firstTick, int32_t zstdWorkers,
                                           std::string& error, std::unique_ptr<LogFormatter> designed) {
  std::unique_ptr<LogSink> sink;
  std::string name = options.log;
  if (options.log == kLogToStdout) {
    // A descriptor of its own, so that closing the log leaves stdout to the rest of the program.
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    name = "on standard output";
    if (fd < 0) {
      error = DescribeLogFault(name, errno);
      return nullptr;
    }
    sink = std::make_unique<FileSink>(fd, false);
  } else {
    sink = FileSink::Open(options.log, FileSink::kEmptyBeforeFirstWrite, error);
    if (!sink) return nullptr;
  }
  std::unique_ptr<LogFormatter> formatter = designed ? std::move(designed) : std::make_unique<Cp1251Formatter>();
  const LogTextForm form{options.logUtf8, options.logLf, options.logTicks};
  if (!form.Designed()) formatter = std::make_unique<ReformedFormatter>(std::move(formatter), form, firstTick);
  if (options.log != kLogToStdout && CompressedLogName(options.log)) {
#if VIRMAL_WITH_ZSTD
    formatter = std::make_unique<ZstdFormatter>(std::move(formatter), kZstdLevel, zstdWorkers);
#else
    // The command line refuses it first; this build cannot write one.
    (void)zstdWorkers;
    error = DescribeLogFault(options.log, ENOTSUP);
    return nullptr;
#endif
  }
  return std::make_unique<BackgroundLogWriter>(std::move(sink), name, std::move(formatter));
}

}  // namespace virmal
