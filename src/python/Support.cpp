// What the module's pieces share: the world's lock, errors, names.
#include "log/Utf8.h"
#include "python/Bindings.h"

namespace virmal::python {

std::unique_lock<std::mutex> LockWorld(const Simulation& s) {
  std::unique_lock<std::mutex> lock(s.Busy(), std::try_to_lock);
  if (!lock.owns_lock()) {
    // The wait gives up the interpreter: a thread that has just got the lock here may be waiting
    // to take it back, and neither would go on.
    py::gil_scoped_release free;
    lock.lock();
  }
  return lock;
}

void Throw(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  // Carries the Python error set just above.
  throw py::error_already_set();
}

py::str NameText(const StateName& name) {
  if (name.Empty()) return py::str("");
  const std::string text = Cp1251ToUtf8(name.View());
  return py::str(text.data(), text.size());
}

}  // namespace virmal::python
