// The map as a picture: drawn by the Qt module the program uses for --png,
// loaded only when a picture is first asked for, from beside this module's
// own file (never from the environment or the working directory).
#include <pybind11/numpy.h>

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

#include "python/Bindings.h"
#include "shell/PictureModule.h"

namespace virmal::python {
namespace {

// The places to look: the build folder's module, then the installed one.
std::vector<std::string> ModulePaths() {
  Dl_info self{};
  if (::dladdr(reinterpret_cast<void*>(&ModulePaths), &self) == 0 || !self.dli_fname)
    Throw(PyExc_OSError, "cannot find the virmal module's own file");
  const std::string file = self.dli_fname;
  const std::string dir = file.substr(0, file.rfind('/') + 1);
  return {dir + "../virmal-gui.so", dir + VIRMAL_GUI_FROM_PYTHON "/virmal-gui.so"};
}

decltype(&VirmalDrawPicture) Entry() {
  static decltype(&VirmalDrawPicture) entry = nullptr;
  if (entry) return entry;
  const std::vector<std::string> paths = ModulePaths();
  std::string path = paths.back();
  for (const std::string& candidate : paths) {
    if (::access(candidate.c_str(), F_OK) == 0) {
      path = candidate;
      break;
    }
  }
  // The Qt module holds the renderer and the window only and calls the core
  // of the process it is loaded into: this module's, whose symbols Python
  // loaded for this module alone. They are made the process's first.
  Dl_info self{};
  if (::dladdr(reinterpret_cast<void*>(&ModulePaths), &self) == 0 || !self.dli_fname ||
      !::dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL))
    Throw(PyExc_OSError, "the picture needs the Qt module, and the virmal module cannot lend it its core");
  // Never unloaded: Qt keeps threads and handlers of its own until exit.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    Throw(PyExc_OSError, "the picture needs the Qt module" +
                             (::access(path.c_str(), F_OK) != 0 ? ", which is neither " + paths.front() + " nor " + path
                                                                 : std::string(": ") + ::dlerror()));
  }
  entry = reinterpret_cast<decltype(&VirmalDrawPicture)>(::dlsym(module, kPictureEntryName));
  if (!entry) Throw(PyExc_OSError, path + " has no " + kPictureEntryName);
  return entry;
}

}  // namespace

py::object Picture(const Simulation& s, int32_t width, int32_t height, const std::string& view) {
  if (width < 1 || width > 16384 || height < 1 || height > 16384)
    Throw(PyExc_ValueError, "the picture's size must have each side from 1 to 16384");
  int kind = 0;
  if (view == "clear") {
    kind = 1;
  } else if (view != "designed") {
    Throw(PyExc_ValueError, "view must be 'designed' or 'clear', not '" + view + "'");
  }
  const auto draw = Entry();
  py::array_t<uint8_t> pixels({static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width), py::ssize_t{3}});
  char error[512] = {};
  std::unique_lock<std::mutex> lock = LockWorld(s);
  if (draw(&s.Grid(), width, height, kind, pixels.mutable_data(), error, sizeof error) != 0)
    Throw(PyExc_RuntimeError, std::string("cannot draw the picture: ") + error);
  return pixels;
}

}  // namespace virmal::python
