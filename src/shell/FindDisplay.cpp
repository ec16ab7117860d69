/*
 * Decides from the environment whether a display can be reached, by connecting to its socket and
 * closing again. FindDisplay first narrows the choice with QT_QPA_PLATFORM, then tries X and after
 * it Wayland, and writes `why` only when it returns false. X displays go through a local socket or
 * loopback TCP, Wayland ones through a local socket, and all of them end in Connects.
 * NoDisplayLine wraps that reason in the message for the user.
 */
#include "shell/FindDisplay.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace virmal {
namespace {

// An unset variable and an empty one look the same to the callers, which treat both as absent.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Connects and hangs up at once: the server sees a client that left.
bool Connects(int family, const void* address, socklen_t size) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, static_cast<const sockaddr*>(address), size) == 0;
  ::close(fd);
  return ok;
}

// `abstract`: Linux's socket names outside the file system, which X servers also listen on.
bool LocalSocketAnswers(const std::string& path, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  // A path too long is refused, not cut, since a cut one would name another socket. The >= keeps a
  // byte for the final zero.
  if (path.size() + offset >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  // The length must be exact, because every byte counts in an abstract name. Both kinds add one
  // byte, the leading zero or the final one: the 17 characters of "/tmp/.X11-unix/X0" make 18
  // after the family field.
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
  return Connects(AF_UNIX, &address, size);
}

// DISPLAY is [host]:number[.screen]. Only a display on this machine is tried;
// a remote one is left to Qt.
bool XDisplayAnswers(const std::string& display) {
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  const std::string rest = display.substr(colon + 1);
  // For ":0.1" the rest is "0.1" and the number "0"; without a dot, find gives npos and substr
  // keeps it all.
  const std::string number = rest.substr(0, rest.find('.'));
  // Five digits at most keep the strtol below within a long.
  if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos) return false;
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + number;
    return LocalSocketAnswers(path, true) || LocalSocketAnswers(path, false);
  }
  if (host == "localhost" || host == "127.0.0.1") {
    // Display 10 is tried on port 6010; numbers above 59535 would pass the last port and be cut by
    // the cast to 16 bits.
    const long port = 6000 + std::strtol(number.c_str(), nullptr, 10);
    if (port > 65535) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return Connects(AF_INET, &address, sizeof address);
  }
  return true;
}

// An absolute name is the socket's own path; any other lies under XDG_RUNTIME_DIR, and without
// that variable there is nothing to try.
bool WaylandAnswers(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/') return LocalSocketAnswers(name, false);
  const std::string dir = Env("XDG_RUNTIME_DIR");
  return !dir.empty() && LocalSocketAnswers(dir + "/" + name, false);
}

// The platforms QT_QPA_PLATFORM names: "wayland;xcb" lists fallbacks, and
// "name:options" passes options to one.
std::vector<std::string> Platforms(const std::string& value) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // With <= an empty value still gets one pass, whose empty entry is dropped. The last entry sets
  // start to size + 1, which ends the loop.
  while (start <= value.size()) {
    std::size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    const std::string entry = value.substr(start, end - start);
    const std::string name = entry.substr(0, entry.find(':'));
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

}  // namespace

bool FindDisplay(std::string& why) {
  const std::string x = Env("DISPLAY"), wayland = Env("WAYLAND_DISPLAY");
  bool wantsX = true, wantsWayland = true;
  const std::vector<std::string> platforms = Platforms(Env("QT_QPA_PLATFORM"));
  if (!platforms.empty()) {
    wantsX = wantsWayland = false;
    for (const std::string& name : platforms) {
      if (name == "xcb") {
        wantsX = true;
      } else if (name.rfind("wayland", 0) == 0) {
        wantsWayland = true;
      } else {
        return true;  // offscreen, minimal, vnc, eglfs, linuxfb...: no display server needed
      }
    }
  }
  if (wantsX && !x.empty() && XDisplayAnswers(x)) return true;
  if (wantsWayland && !wayland.empty() && WaylandAnswers(wayland)) return true;
  // When both displays are set and neither answers, only X is named. A display that is set but
  // excluded by QT_QPA_PLATFORM is not mentioned.
  if (wantsX && !x.empty()) {
    why = "the X display " + x + " does not answer";
  } else if (wantsWayland && !wayland.empty()) {
    why = "the Wayland display " + wayland + " does not answer";
  } else if (wantsX && wantsWayland) {
    why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
  } else {
    why = std::string(wantsX ? "DISPLAY" : "WAYLAND_DISPLAY") + " is not set";
  }
  return false;
}

std::string NoDisplayLine(const std::string& why) {
  return "virmal: no display for the window (" + why +
         "); to run without one: virmal --headless --rows N --cols M (see virmal --help)\n";
}

}  // namespace virmal
