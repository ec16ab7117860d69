#pragma once
// Helpers of the tests on a real X server: child processes, shell commands,
// waiting for a condition, and an Xvfb of its own with the program on it.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QRegularExpression>
#include <QString>

namespace virmal::xvfb {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline bool OnPath(const char* tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t from = 0; from <= dirs.size();) {
    const std::size_t to = std::min(dirs.find(':', from), dirs.size());
    if (::access((dirs.substr(from, to - from) + "/" + tool).c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

// A child process, stopped and reaped at the end.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  ~Child() { Stop(SIGKILL); }
  // Runs `args` in `dir` with `env` added to the environment; `keepFd` stays open in the child.
  void Start(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& dir,
             int keepFd = -1) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) _exit(126);
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepFd) ::close(fd);
      }
      ::execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  // Signals the child and waits for it; returns its wait status.
  int Stop(int sig) {
    if (pid_ <= 0) return status_;
    ::kill(pid_, sig);
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }
  // The wait status once it has ended, within `limit`; it looks at least once, so 0 asks whether it has.
  bool Wait(std::chrono::milliseconds limit, int& status) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = status;
        return true;
      }
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
};

// The output of a shell command, or "" when it fails.
inline std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return ::pclose(pipe) == 0 ? out : std::string();
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

inline int XwininfoField(const std::string& info, const char* field) {
  const QRegularExpression re(QString::fromLatin1(field) + QStringLiteral(":\\s*(-?\\d+)"));
  const auto match = re.match(QString::fromStdString(info));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

inline std::uintmax_t SizeOf(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

// Xvfb with one 1920 x 1080 screen on a free display, and no window manager,
// so that a borderless window stands exactly where it puts itself.
class Server {
 public:
  // False when it did not start; `Display` is then empty.
  bool Start(const fs::path& dir) {
    // One server at a time across the suite's processes: Xvfbs started
    // together were seen to share a display, whose socket went with the
    // first to stop, so the other's window never came.
    lock_ = ::open("/tmp/virmal-tests-xvfb.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_ >= 0) ::flock(lock_, LOCK_EX);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    xvfb_.Start({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                 "-br"},
                {}, dir, pipeFds[1]);
    ::close(pipeFds[1]);
    std::string number;
    pollfd ready{pipeFds[0], POLLIN, 0};
    while (::poll(&ready, 1, 60000) > 0) {
      char ch;
      if (::read(pipeFds[0], &ch, 1) != 1 || ch == '\n') break;
      number += ch;
    }
    ::close(pipeFds[0]);
    if (number.empty()) return false;
    display_ = "DISPLAY=:" + number;
    return true;
  }
  ~Server() {
    xvfb_.Stop(SIGTERM);
    if (lock_ >= 0) ::close(lock_);
  }
  // "DISPLAY=:n", for a child's environment and in front of a shell command.
  const std::string& Display() const { return display_; }
  std::string Run(const std::string& command) const { return Output(display_ + " " + command); }

 private:
  Child xvfb_;
  std::string display_;
  int lock_ = -1;
};

// The environment the program gets on the server: the xcb platform, a runtime
// directory, and under the sanitizer build the session bus library's buffer,
// which is not ours to free, left alone.
inline std::vector<std::string> ProgramEnvironment(const Server& server, const fs::path& dir) {
  const fs::path suppressions = dir / "lsan.supp";
  if (std::FILE* file = std::fopen(suppressions.c_str(), "w")) {
    std::fputs("leak:libdbus-1.so\n", file);
    std::fclose(file);
  }
  return {server.Display(), "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + dir.string(),
          "LSAN_OPTIONS=suppressions=" + suppressions.string()};
}

// The id of the window named Вирмал, once it is there.
inline std::string MainWindow(const Server& server, std::chrono::milliseconds limit) {
  std::string window;
  WaitFor(
      [&] {
        window = server.Run("xdotool search --name '^Вирмал$' 2>/dev/null");
        return !window.empty();
      },
      limit);
  return window.substr(0, window.find('\n'));
}

}  // namespace virmal::xvfb
