// The Python module `virmal`: the simulation's core driven from Python, a
// front end beside the command line that runs the same loop.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "python/Bindings.h"
#include "tick/parallel/Workers.h"
#include "world/Random.h"

namespace py = pybind11;
using virmal::python::Simulation;

namespace {

int32_t Side(int64_t n, const char* what) {
  // Tested on the 64-bit number, before it is narrowed, so that 2^32 + 5 is refused and does not
  // turn into 5. The message spells out 200, which has to follow kMaxMapSide if that changes.
  if (n < 1 || n > virmal::kMaxMapSide)
    virmal::python::Throw(PyExc_ValueError, std::string(what) + " must be an integer from 1 to 200, not " + std::to_string(n));
  return static_cast<int32_t>(n);
}

int32_t Threads(const std::optional<int64_t>& threads) {
  // 0 stands for no choice made; the `threads` property shows the default count for it. An
  // explicit 0 from Python is refused below, so the two cannot be confused.
  if (!threads) return 0;
  if (*threads < 1 || *threads > 64)
    virmal::python::Throw(PyExc_ValueError, "threads must be an integer from 1 to 64, not " + std::to_string(*threads));
  return static_cast<int32_t>(*threads);
}

std::optional<uint64_t> Count(const std::optional<int64_t>& n, const char* what) {
  // None stays none, which Step reads as running to the end, while 0 stays a count of no ticks.
  if (!n) return std::nullopt;
  // A negative count must stop here: converted to uint64_t, -1 would become 18446744073709551615
  // ticks.
  if (*n < 0) virmal::python::Throw(PyExc_ValueError, std::string(what) + " must be 0 or more, not " + std::to_string(*n));
  return static_cast<uint64_t>(*n);
}

}  // namespace

// Runs once, when Python first imports the module. The numbers in the signatures below are mostly
// int64_t so that a negative or oversized value reaches the checks above and raises a ValueError
// with a clear message; a narrower or unsigned parameter would have pybind11 reject it with a
// TypeError about the signature.
PYBIND11_MODULE(virmal, m) {
  m.doc() = R"doc(
Virmal from Python: generate, load, step, read and edit a world of warring
city-states, take its events as data, run sweeps into pandas.

Indices count from 0 as in NumPy (w.city(0, 0) is the dump's row 1, column
1); the fields hold the dump's values (cap_row and cap_col count from 1).
Every build and thread count gives the same worlds, logs and dumps as the
command line `virmal --headless`.)doc";

  // Registers the class that Cells() casts to, and the next line does so for TakeEvents().
  // pybind11 can turn a C++ value into a Python object only when its class has been registered.
  virmal::python::BindCells(m);
  virmal::python::BindEvents(m);

  // A Simulation can be used from several Python threads, so the methods that save, copy, read or
  // edit cities hold LockWorld while they do. Some take it here and others inside the function
  // they call; a new method must do one or the other, and not both, since the mutex cannot be
  // taken twice by one thread.
  py::class_<Simulation>(m, "World", R"doc(
One world: its cities, its generator and its log.

World(rows, cols, seed=None, threads=None) generates a new world of
rows x cols (1 to 200 each) as `virmal --headless --rows R --cols C --seed S`
does; without a seed one is drawn from the clock and kept in `seed`.
`threads` is --threads: the threads that share the ticks of a map of 2,500
cities or more (None: the command line's default, which shares only maps of
12,000 cities or more). Any count gives the same results.)doc")
      .def(py::init([](int64_t rows, int64_t cols, std::optional<uint32_t> seed, std::optional<int64_t> threads) {
             // Both sides are checked before any world is built, and the rows first, so with two
             // bad sides the error names rows.
             const int32_t r = Side(rows, "rows"), c = Side(cols, "cols");
             // The clock is asked only when no seed was given. Seed 0 counts as given, because the
             // test is on the optional and not on its value.
             return Simulation::Generate(r, c, seed ? *seed : virmal::ClockSeed(), Threads(threads));
           }),
           py::arg("rows"), py::arg("cols"), py::arg("seed") = py::none(), py::arg("threads") = py::none())
      .def_static(
          "load",
          [](const std::string& path, std::optional<int64_t> threads) {
            // Checked before the file is opened, so a bad thread count is reported even when the
            // path is wrong as well.
            const int32_t t = Threads(threads);
            std::string error;
            // A null result is the sign of failure, with the reason in `error`. The exception's
            // type is chosen from the start of that text: words beginning with "bad dump" raise
            // ValueError, all others OSError. A change to the loader's wording would therefore
            // change what Python callers catch.
            std::unique_ptr<Simulation> s = Simulation::Load(path, t, error);
            // The loader's own words: a file that cannot be read, or a bad dump and where.
            if (!s) virmal::python::Throw(error.rfind("bad dump", 0) == 0 ? PyExc_ValueError : PyExc_OSError, error);
            return s;
          },
          py::arg("path"), py::arg("threads") = py::none(), R"doc(
The world saved in the dump at `path` (as --load reads it, with the same
checks). OSError when the file cannot be read, ValueError naming the line and
the field when it is no valid dump.)doc")
      .def(
          "save",
          [](const Simulation& s, const std::string& path) {
            std::string error;
            // Held until the file is written, so a thread stepping this world cannot change cities
            // halfway and leave a dump made of two ticks.
            std::unique_lock<std::mutex> lock = virmal::python::LockWorld(s);
            if (!s.Save(path, error)) virmal::python::Throw(PyExc_OSError, error);
          },
          py::arg("path"), R"doc(
Writes the world to `path` as --dump does, byte for byte; the file is
replaced only once the new one is whole.)doc")
      .def(
          "copy",
          [](const Simulation& s) {
            // Keeps the copy to one moment between ticks; the lock is released on return, and the
            // new world is not bound to it.
            std::unique_lock<std::mutex> lock = virmal::python::LockWorld(s);
            return s.Copy();
          },
          R"doc(
An independent world with this one's cities, generator and threads, and no
log: stepped on, it has the same future as this one.)doc")
      .def("__copy__", [](const Simulation& s) {
        std::unique_lock<std::mutex> lock = virmal::python::LockWorld(s);
        return s.Copy();
      })
      .def("__deepcopy__", [](const Simulation& s, py::object) {
        // Python passes its memo of objects already copied, which is not needed here: the answer
        // is the same as that of copy() and __copy__.
        std::unique_lock<std::mutex> lock = virmal::python::LockWorld(s);
        return s.Copy();
      })
      .def(
          "step",
          [](Simulation& s, int64_t n, bool events) {
            // n is a plain integer here, so step always has a limit and step(0) asks for no ticks;
            // running without a limit is left to run(). The last argument turns the bar off.
            return virmal::python::Step(s, Count(n, "n"), events, false);
          },
          py::arg("n") = 1, py::arg("events") = false, R"doc(
Runs up to n ticks and returns how many ran: fewer once one state owns the
map. On a world one state already owns it runs the one tick the command line
runs. With events=True it returns the ticks' events instead, a virmal.Events:
a sequence of dicts, each made when read (events.counts() counts them by
kind without making them):

  tick      the tick's number, from 1, as --log-ticks numbers them
  kind      the runs.csv count the event counts toward: occupations, sieges,
            field_battles, victories, sieges_held, battles_lost, falls,
            revolts, leader_changes
  state     the line's first state: the attacker; for a revolt the state
            left, for leader_changes the new leader
  other     the line's second name, '' where it has none: the city or capital
            attacked, the enemy, the rebels' new state, the old leader
  row, col  the city the line names, from 0 (occupations, victories, falls,
            revolts)
  capital   whether that city was a capital (occupations, victories, falls)
  attackers, defenders, fortress, kills
            a siege's or field battle's numbers: the two sides' warriors, the
            fortress level (sieges) and each round's (defenders killed,
            attackers killed)

The interpreter is released while the ticks run, so threads stepping
different worlds run at once; Ctrl+C raises KeyboardInterrupt between ticks,
leaving the world as the last whole tick left it.)doc")
      .def(
          "run",
          [](Simulation& s, std::optional<int64_t> maxTicks, bool progress) {
            // The same loop as step, without events and with a limit that may be missing: with
            // None, only a state owning the map or an interrupt ends it.
            return virmal::python::Step(s, Count(maxTicks, "max_ticks"), false, progress);
          },
          py::arg("max_ticks") = py::none(), py::arg("progress") = false, R"doc(
Runs until one state owns the map or max_ticks ticks have run, and returns
how many ran. progress=True shows a bar (tqdm when installed, else a line on
stderr). Ctrl+C stops it between ticks with KeyboardInterrupt.)doc")
      .def(
          "log_to",
          [](Simulation& s, std::optional<std::string> path, const std::string& encoding, const std::string& eol,
             bool ticks) {
            // The two cases lock in different places: LogTo takes the world's lock itself, so this
            // branch has to return before the lock below is taken. With the lock already held, the
            // call would wait for itself.
            if (path) {
              virmal::python::LogTo(s, *path, encoding, eol, ticks);
              return;
            }
            std::unique_lock<std::mutex> lock = virmal::python::LockWorld(s);
            std::string error;
            // Closing can fail, for instance when the last bytes cannot be written, and this is
            // where the caller hears of it.
            if (!s.CloseLog(error)) virmal::python::Throw(PyExc_OSError, error);
          },
          py::arg("path"), py::arg("encoding") = "cp1251", py::arg("eol") = "crlf", py::arg("ticks") = false,
          R"doc(
From the next tick on, writes the event log to `path` as --log does: the file
emptied first; the designed CP1251 lines ending in CR LF, or with
encoding="utf-8", eol="lf", ticks=True (each line after "t=N ") the forms of
--log-encoding, --log-eol and --log-ticks; zstd when the name ends in .zst.
Every tick's lines are in the file by the time step or run returns. A log
set earlier is closed first; log_to(None) closes it. OSError names the file
and the reason.)doc")
      .def_property_readonly(
          "tick", [](const Simulation& s) { return s.Grid().TicksDone; },
          "Ticks completed, a loaded dump's included (the dump's `tick`).")
      .def_property_readonly("over", &Simulation::Over,
                             "True once a tick of this world ended with one state owning the map.")
      .def_property_readonly("rng_state", &Simulation::RngState,
                             "The generator's state, as a dump's `rng` holds it.")
      .def_property_readonly(
          "seed", [](const Simulation& s) { return s.seed; },
          "The seed a generated world began from (drawn from the clock when none was given); None when loaded.")
      .def_property_readonly(
          "rows", [](const Simulation& s) { return s.Grid().N; }, "Rows of the map.")
      .def_property_readonly(
          "cols", [](const Simulation& s) { return s.Grid().M; }, "Columns of the map.")
      .def_property_readonly(
          "threads", [](const Simulation& s) { return s.Threads() > 0 ? s.Threads() : virmal::Workers::DefaultCount(); },
          "The threads asked for the ticks (threads=, or the default).")
      .def_property_readonly(
          "cells", [](py::object self) { return virmal::python::Cells(self, py::cast<Simulation&>(self)); },
          R"doc(The cities field by field, as virmal.Cells: a mapping from the dump's field
names to (rows, cols) arrays, the number fields read-only views of the world
(no copy), `row`, `col` and `name` new arrays. Assigning a whole field is
checked as the loader checks a dump.)doc")
      .def(
          "city", [](const Simulation& s, int64_t row, int64_t col) { return virmal::python::City(s, row, col); },
          py::arg("row"), py::arg("col"), R"doc(
The city at row, col (from 0; negative counts from the end) as a dict of the
dump's fields: row and col as the dump writes them (from 1), name as str,
is_capital as bool, cap_row and cap_col from 1.)doc")
      .def("states", &virmal::python::States, R"doc(
The states, one dict per state in the map's row-major order of their
capitals: capital (row, col from 0), name, size (cities), color (r, g, b).
pandas.DataFrame(w.states()) takes it as it is.)doc")
      .def_property_readonly(
          "leader", [](const Simulation& s) { return virmal::python::NameText(s.Grid().BiggestName); },
          "The biggest state's name as the leader pass last picked it ('' before the first tick).")
      .def(
          "set",
          [](Simulation& s, int64_t row, int64_t col, const py::kwargs& fields) {
            // The keyword arguments arrive as a dict and go on as one. Since r and c are
            // positional only, `row` and `col` given as keywords land among the fields, where
            // SetCity refuses them with its own message.
            virmal::python::SetCity(s, row, col, fields);
          },
          py::arg("r"), py::arg("c"), py::pos_only(), R"doc(
Changes fields of the city at row r, column c (from 0): w.set(0, 0, fortress=50,
name='Рим'). Each value is checked as the loader checks a dump (cap_row and
cap_col from 1 and within the map, a capital pointing at its own cell, the
rates 1 to 100, the numbers within int32...); a refused value raises
ValueError and leaves the world unchanged.)doc")
      .def(
          "picture",
          [](const Simulation& s, int32_t width, int32_t height, const std::string& view) {
            // The sizes and the view's name are passed on as given; nothing is checked at this
            // level.
            return virmal::python::Picture(s, width, height, view);
          },
          py::arg("width") = 1920, py::arg("height") = 1012, py::arg("view") = "designed", R"doc(
The map as an array of height x width x 3 uint8 (RGB), drawn by the same
renderer as --png and --picture-size WxH: view="designed" is the designed
picture, drawn afresh (so a hatched capital shows white between its lines,
where a picture drawn tick by tick keeps what was there), view="clear" the
window's clear view. Loads the Qt module on first use (OSError when this
build has none).)doc")
      .def(
          "_repr_png_",
          [](const Simulation& s) {
            // A notebook's picture of the world: the designed one, half size.
            return virmal::python::PngBytes(virmal::python::Picture(s, 960, 506, "designed"));
          },
          "The map as PNG bytes, half the designed picture's size: what a notebook shows for a World.")
      .def("__repr__", [](const Simulation& s) {
        // Reads only the size and the tick count and takes no lock, so printing a world does not
        // wait for a thread that is stepping it.
        return "<virmal.World " + std::to_string(s.Grid().N) + " x " + std::to_string(s.Grid().M) + " at tick " +
               std::to_string(s.Grid().TicksDone) + ">";
      });

  // A function of the module and not of World: it is given maps and seeds, and no existing world
  // takes part or is changed.
  m.def(
      "sweep",
      [](const py::object& maps, const py::object& seeds, int64_t ticks, std::optional<int> jobs, bool series,
         bool progress) {
        // Stricter than step and run, which accept 0: a sweep's runs need a cap of at least one
        // tick. The test also makes the conversion to uint64_t below exact, since no negative
        // number gets that far.
        if (ticks < 1) virmal::python::Throw(PyExc_ValueError, "the tick cap must be at least 1");
        return virmal::python::Sweep(maps, seeds, static_cast<uint64_t>(ticks), jobs, series, progress);
      },
      py::arg("maps"), py::arg("seeds"), py::arg("ticks") = 100000, py::arg("jobs") = py::none(),
      py::arg("series") = false, py::arg("progress") = false, R"doc(
Runs every map with every seed, as `virmal sweep` does, and returns a
pandas.DataFrame with the columns of runs.csv, one row per run in run_id
order: integers as int64, `over` as bool, `leader_hex` and `leader` as str.
maps: "RxC" strings ("20x30" or "20x30,40x40") or (rows, cols) pairs; seeds:
an integer, "A-B" ranges ("1-100,4711"), or a list or range of them; ticks:
each run's cap; jobs: runs at once (None: one per core). With series=True,
a pair (runs, series) whose second frame has the columns of series.csv.
progress=True shows a tqdm bar when tqdm is installed. Ctrl+C stops it with
KeyboardInterrupt.)doc");
}
