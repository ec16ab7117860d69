#pragma once
// The pieces of the Python module, each in a file of its own; Module.cpp
// binds them with their docstrings.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "python/Simulation.h"

namespace virmal::python {

namespace py = pybind11;

// The world's lock, taken without holding the interpreter, so that a thread
// stepping the world never waits for one that waits for it.
std::unique_lock<std::mutex> LockWorld(const Simulation& s);

// A Python error of `type` (PyExc_ValueError, PyExc_OSError...) with `message`.
[[noreturn]] void Throw(PyObject* type, const std::string& message);

// CP1251 name bytes as a Python str ('' for none).
py::str NameText(const StateName& name);

// Steps up to `ticks` ticks (none: to the end), the interpreter released
// while they run and Ctrl+C seen between them; with `events`, the ticks'
// events as a list of dicts, else the ticks run. `progress` shows a bar.
py::object Step(Simulation& s, std::optional<uint64_t> ticks, bool events, bool progress);

// The log's writer at `path`, in the form asked for.
void LogTo(Simulation& s, const std::string& path, const std::string& encoding, const std::string& eol, bool ticks);

// The events the tap kept, as a virmal.Events; empties the tap.
py::object TakeEvents(EventTap& tap);
void BindEvents(py::module_& m);

// Reading and editing the grid; `self` is the Python World, which the
// views keep alive.
py::object Cells(py::object self, Simulation& s);
py::dict City(const Simulation& s, int64_t row, int64_t col);
py::list States(const Simulation& s);
void SetCity(Simulation& s, int64_t row, int64_t col, const py::dict& fields);
void SetField(Simulation& s, const std::string& field, const py::object& values);
void BindCells(py::module_& m);

// A sweep of maps x seeds, as the command line's sweep runs it.
py::object Sweep(const py::object& maps, const py::object& seeds, uint64_t ticks, std::optional<int> jobs,
                 bool series, bool progress);

// The map drawn by the renderer's module, rows x cols x 3 bytes.
py::object Picture(const Simulation& s, int32_t width, int32_t height, const std::string& view);

// An H x W x 3 uint8 array as the bytes of a PNG file.
py::bytes PngBytes(const py::object& pixels);

}  // namespace virmal::python
