// The kept events as Python dicts, built with the C API: a busy tick has
// thousands, and pybind11's item assignment costs several times as much.
#include <string>
#include <unordered_map>

#include "python/Bindings.h"

namespace virmal::python {
namespace {

// A dict's keys, made once and shared by every event.
struct Keys {
  py::str tick{"tick"}, kind{"kind"}, capital{"capital"}, state{"state"}, other{"other"}, row{"row"}, col{"col"},
      attackers{"attackers"}, defenders{"defenders"}, fortress{"fortress"}, kills{"kills"};
  // Indexed by EventKind, so an event's kind costs a new reference and not a new string.
  py::str kinds[kEventKinds];
  Keys() {
    for (int k = 0; k < kEventKinds; ++k) kinds[k] = py::str(kEventKindNames[k]);
  }
};

// Takes over the reference to `value`, also on failure, so callers pass new references and never
// release them. A null value means the call that made it failed with its Python error set, which
// is thrown on here.
void Put(PyObject* dict, const py::str& key, PyObject* value) {
  if (!value) throw py::error_already_set();
  const int failed = PyDict_SetItem(dict, key.ptr(), value);
  Py_DECREF(value);
  if (failed) throw py::error_already_set();
}


// The events of one call of step: kept as the tap made them, each made a
// dict only when it is read. A busy 200 x 200 tick has tens of thousands of
// events; making all their dicts costs several times the ticks' own time
// (bench/python/run.py).
struct EventList {
  std::vector<Event> events;
  // Two numbers a round for all the fights together; an event finds its own through firstRound and
  // rounds.
  std::vector<int32_t> kills;
  std::unordered_map<uint64_t, py::str> names;  // each distinct name decoded once

  PyObject* Name(const StateName& n) {
    // The size goes in the lowest byte and the name's bytes above it: the bytes 41 42 give
    // 0x424102. Five bytes and the size need 48 bits, so different names cannot share a key.
    uint64_t key = n.size;
    for (int k = 0; k < n.size; ++k) key |= uint64_t{static_cast<unsigned char>(n.bytes[k])} << (8 * (k + 1));
    auto [it, added] = names.try_emplace(key);
    if (added) it->second = NameText(n);
    // The map keeps its own reference; the extra one is for Put to use up.
    return it->second.inc_ref().ptr();
  }

  py::dict Dict(std::size_t k) {
    // Never destroyed on purpose: a static object's destructor would run at exit, when the
    // interpreter that owns the strings may already be gone.
    static const Keys& keys = *new Keys();  // lives as long as the interpreter's strings
    const Event& e = events[k];
    py::dict d;
    PyObject* p = d.ptr();
    Put(p, keys.tick, PyLong_FromUnsignedLongLong(e.tick));
    Put(p, keys.kind, keys.kinds[static_cast<int>(e.kind)].inc_ref().ptr());
    Put(p, keys.state, Name(e.state));
    Put(p, keys.other, Name(e.other));
    switch (e.kind) {
      case EventKind::kOccupation:
      case EventKind::kVictory:
      case EventKind::kFall:
        Put(p, keys.capital, PyBool_FromLong(e.capital));
        break;
      default:
        break;
    }
    // Kinds whose line names no cell keep -1, and their dicts have neither key instead of a false
    // position.
    if (e.row >= 0) {
      Put(p, keys.row, PyLong_FromLong(e.row));
      Put(p, keys.col, PyLong_FromLong(e.col));
    }
    if (e.kind == EventKind::kSiege || e.kind == EventKind::kFieldBattle) {
      Put(p, keys.attackers, PyLong_FromLong(e.attackers));
      Put(p, keys.defenders, PyLong_FromLong(e.defenders));
      if (e.kind == EventKind::kSiege) Put(p, keys.fortress, PyLong_FromLong(e.fortress));
      PyObject* rounds = PyList_New(e.rounds);
      if (!rounds) throw py::error_already_set();
      for (uint32_t r = 0; r < e.rounds; ++r) {
        // Rounds are counted in pairs: for firstRound 3 and r = 1 the two numbers are kills[8] and
        // kills[9].
        const std::size_t at = 2 * (std::size_t{e.firstRound} + r);
        PyObject* pair = Py_BuildValue("(ii)", kills[at], kills[at + 1]);
        if (!pair) {
          Py_DECREF(rounds);
          throw py::error_already_set();
        }
        // PyList_SET_ITEM takes over the pair's reference and fills a slot that PyList_New left
        // empty, so every slot must be filled before Python sees the list.
        PyList_SET_ITEM(rounds, r, pair);
      }
      Put(p, keys.kills, rounds);
    }
    return d;
  }

  py::list List() {
    py::list out(events.size());
    for (std::size_t k = 0; k < events.size(); ++k)
      PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(k), Dict(k).release().ptr());
    return out;
  }
};

}  // namespace

py::object TakeEvents(EventTap& tap) {
  EventList list;
  // Swapping with empty vectors hands the events over without a copy and leaves the tap empty.
  // Events and kills must go together, since firstRound counts from the start of this very kills
  // vector.
  list.events.swap(tap.Events());
  list.kills.swap(tap.Kills());
  return py::cast(std::move(list));
}

void BindEvents(py::module_& m) {
  py::class_<EventList>(m, "Events", R"doc(
The events of the ticks a step ran, in the order of the log's lines: a
sequence of dicts (World.step says what they hold), each dict made when it
is read, so that taking the events costs the ticks little. list(events) or
events.to_list() makes them all; pandas.DataFrame(events) takes it as it is;
counts() counts them by kind without making any.)doc")
      .def("__len__", [](const EventList& l) { return l.events.size(); })
      .def("__getitem__",
           [](EventList& l, int64_t k) {
             // Signed, so that -n is a real negative bound and k + n works for indices from the
             // end.
             const auto n = static_cast<int64_t>(l.events.size());
             if (k < -n || k >= n) throw py::index_error("event index out of range");
             return l.Dict(static_cast<std::size_t>(k < 0 ? k + n : k));
           })
      .def("__getitem__",
           [](EventList& l, const py::slice& slice) {
             std::size_t start = 0, stop = 0, step = 0, length = 0;
             if (!slice.compute(l.events.size(), &start, &stop, &step, &length)) throw py::error_already_set();
             py::list out;
             // For a negative step the unsigned product wraps around and still lands right: with
             // events[::-1] on 5 events, start is 4 and k = 1 gives 3.
             for (std::size_t k = 0; k < length; ++k) out.append(l.Dict(start + k * step));
             return out;
           })
      .def("__iter__", [](EventList& l) { return py::iter(l.List()); })
      .def("to_list", &EventList::List, "Every event as a dict, in a list.")
      .def(
          "counts",
          [](const EventList& l) {
            uint64_t counts[kEventKinds] = {};
            for (const Event& e : l.events) ++counts[static_cast<int>(e.kind)];
            py::dict out;
            for (int k = 0; k < kEventKinds; ++k) out[kEventKindNames[k]] = counts[k];
            return out;
          },
          "How many events of each kind, as the runs.csv columns count them.")
      .def("__eq__",
           [](EventList& l, const py::object& other) {
             if (!py::isinstance<py::sequence>(other)) return false;
             // Compares the contents as dicts, so both sides are spelled out in full.
             return l.List().equal(py::list(other));
           })
      .def("__repr__",
           [](const EventList& l) { return "<virmal.Events: " + std::to_string(l.events.size()) + " events>"; });
}

}  // namespace virmal::python
