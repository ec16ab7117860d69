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
  py::str kinds[kEventKinds];
  Keys() {
    for (int k = 0; k < kEventKinds; ++k) kinds[k] = py::str(kEventKindNames[k]);
  }
};

void Put(PyObject* dict, const py::str& key, PyObject* value) {
  if (!value) throw py::error_already_set();
  const int failed = PyDict_SetItem(dict, key.ptr(), value);
  Py_DECREF(value);
  if (failed) throw py::error_already_set();
}

}  // namespace

py::list TakeEvents(EventTap& tap) {
  static const Keys& keys = *new Keys();  // lives as long as the interpreter's strings
  std::vector<Event>& events = tap.Events();
  const std::vector<int32_t>& kills = tap.Kills();
  // Names repeat: each distinct one is decoded once.
  std::unordered_map<std::string, py::str> names;
  auto name = [&](const StateName& n) -> PyObject* {
    auto [it, added] = names.try_emplace(std::string(n.View()));
    if (added) it->second = NameText(n);
    return it->second.inc_ref().ptr();
  };
  py::list out(events.size());
  for (std::size_t k = 0; k < events.size(); ++k) {
    const Event& e = events[k];
    py::dict d;
    PyObject* p = d.ptr();
    Put(p, keys.tick, PyLong_FromUnsignedLongLong(e.tick));
    Put(p, keys.kind, keys.kinds[static_cast<int>(e.kind)].inc_ref().ptr());
    Put(p, keys.state, name(e.state));
    switch (e.kind) {
      case EventKind::kOccupation:
      case EventKind::kVictory:
      case EventKind::kFall:
        Put(p, keys.capital, PyBool_FromLong(e.capital));
        break;
      default:
        break;
    }
    Put(p, keys.other, name(e.other));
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
        const std::size_t at = 2 * (std::size_t{e.firstRound} + r);
        PyObject* pair = Py_BuildValue("(ii)", kills[at], kills[at + 1]);
        if (!pair) {
          Py_DECREF(rounds);
          throw py::error_already_set();
        }
        PyList_SET_ITEM(rounds, r, pair);
      }
      Put(p, keys.kills, rounds);
    }
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(k), d.release().ptr());
  }
  events.clear();
  tap.Kills().clear();
  return out;
}

}  // namespace virmal::python
