// The grid from Python: fields as NumPy arrays (views of the world where the
// layout allows), a city as a dict, the states as records, and edits that
// pass the loader's checks or change nothing.
#include <pybind11/numpy.h>

#include <array>
#include <cstddef>
#include <vector>

#include "python/Bindings.h"
#include "world/Dump.h"

namespace virmal::python {
namespace {

// The dump's fields 3 (is_capital) to 16 (size), where the city holds them.
struct NumberField {
  int field;  // in the column line
  // A byte offset from the start of a Gostvo: Get and Put add it to one city's address, FieldArray
  // to the first city's to find where a view begins.
  std::size_t offset;
  // Chooses the width of each access. An int32_t read at a bool's place would take in the bytes
  // that follow it, and a write would overwrite them.
  bool flag;  // a bool, not an int32_t
};
// Each entry ties a place in the column line to a member of the city, and Get, Put, City and the
// array views all go through it. An entry with the wrong offset would read and write another
// member under the field's name.
constexpr NumberField kNumbers[] = {
    {3, offsetof(Gostvo, IsCapital), true},  {4, offsetof(Gostvo, CapRow), false},
    {5, offsetof(Gostvo, CapCol), false},    {6, offsetof(Gostvo, Fortress), false},
    {7, offsetof(Gostvo, Warriors), false},  {8, offsetof(Gostvo, Gold), false},
    {9, offsetof(Gostvo, Food), false},      {10, offsetof(Gostvo, GoldRate), false},
    {11, offsetof(Gostvo, FoodRate), false}, {12, offsetof(Gostvo, ColorR), false},
    {13, offsetof(Gostvo, ColorG), false},   {14, offsetof(Gostvo, ColorB), false},
    {15, offsetof(Gostvo, TaxRate), false},  {16, offsetof(Gostvo, Size), false},
};
constexpr int kNameField = 2;

// Null means the field has no number in the city: row and col are known from the position, and the
// name has a type of its own. FieldArray tells its three cases apart by this.
const NumberField* FindNumber(int field) {
  for (const NumberField& f : kNumbers) {
    if (f.field == field) return &f;
  }
  return nullptr;
}

// The field's place in the column line, or a ValueError naming the fields.
int FieldIndex(const std::string& name, PyObject* error = PyExc_KeyError) {
  // Reading w.cells['x'] raises KeyError, as a mapping does; the setters pass ValueError instead.
  // The list of names is put together only after the search has failed, and since Throw does not
  // return, no index is needed after it.
  for (int k = 0; k < kDumpFieldCount; ++k) {
    if (name == kDumpFieldNames[k]) return k;
  }
  std::string all;
  for (int k = 0; k < kDumpFieldCount; ++k) all += std::string(k ? ", " : "") + kDumpFieldNames[k];
  Throw(error, "no field '" + name + "'; the fields are " + all);
}

int EditableField(const std::string& name) {
  const int field = FieldIndex(name, PyExc_ValueError);
  // Fields 0 and 1 have no storage in a city, so there is nothing to write. Past this point a
  // field is either the name or one that FindNumber must know, because SetCity dereferences its
  // result without a test.
  if (field < kNameField) Throw(PyExc_ValueError, "row and col are where a city is, not a field to set");
  return field;
}

int32_t Get(const Gostvo& g, const NumberField& f) {
  const char* at = reinterpret_cast<const char*>(&g) + f.offset;
  if (f.flag) return *reinterpret_cast<const bool*>(at) ? 1 : 0;
  return *reinterpret_cast<const int32_t*>(at);
}

// The value must have passed the field's range check already: it is stored as it is, except that
// for a flag anything but 0 becomes true.
void Put(Gostvo& g, const NumberField& f, int32_t value) {
  char* at = reinterpret_cast<char*>(&g) + f.offset;
  if (f.flag) {
    *reinterpret_cast<bool*>(at) = value != 0;
  } else {
    *reinterpret_cast<int32_t*>(at) = value;
  }
}

// Takes the position from 0, as Python callers index; code that walks the map from 1 subtracts 1
// first.
std::string Where(int32_t row, int32_t col) {
  return "city (" + std::to_string(row) + ", " + std::to_string(col) + "): ";
}

// A value for a number field as the loader would take it, or a ValueError
// in the loader's words: never an OverflowError or a TypeError.
int32_t TakeNumber(const py::handle& value, int field, const World& w, const std::string& where) {
  const char* name = kDumpFieldNames[field];
  // Accepts whatever Python lets stand as an index, so True and NumPy integers pass while 2.0 and
  // '2' do not. The result is a new reference, handed to a py::object below, once the conversion
  // has borrowed it.
  PyObject* whole = PyNumber_Index(value.ptr());
  if (!whole) {
    PyErr_Clear();
    Throw(PyExc_ValueError, where + "field " + std::string(name) + " must be a whole number, not " +
                                std::string(py::str(py::repr(value))));
  }
  int overflow = 0;
  // A number too large for long long sets `overflow` and raises nothing, so it gets the same range
  // message as any other. The text comes from the Python integer, not from n, which is then only
  // -1.
  const long long n = PyLong_AsLongLongAndOverflow(whole, &overflow);
  const std::string text = py::str(py::reinterpret_steal<py::object>(whole));
  const FieldRange range = DumpFieldRange(field, w.N, w.M);
  if (overflow != 0 || n < range.lo || n > range.hi) {
    Throw(PyExc_ValueError, where + "field " + std::string(name) + " is '" + text + "', outside " +
                                std::to_string(range.lo) + ".." + std::to_string(range.hi));
  }
  // The narrowing loses nothing because the range was checked on the full long long first.
  return static_cast<int32_t>(n);
}

// A name as the loader takes one: up to five CP1251 bytes, none of them zero;
// '' for none.
StateName TakeName(const py::handle& value, const std::string& where) {
  std::string bytes;
  if (py::isinstance<py::bytes>(value)) {
    bytes = py::cast<std::string>(value);
  } else if (py::isinstance<py::str>(value)) {
    // Python's own encoding error is turned into one that names the city and the field. bytes skip
    // this step and are taken as CP1251 already.
    try {
      bytes = py::cast<std::string>(value.attr("encode")("cp1251"));
    } catch (py::error_already_set&) {
      Throw(PyExc_ValueError, where + "field name " + std::string(py::str(py::repr(value))) + " is not CP1251 text");
    }
  } else {
    Throw(PyExc_ValueError, where + "field name must be a str, not " + std::string(py::str(py::repr(value))));
  }
  // Counted after encoding, where one character is one byte. A zero byte is refused because the
  // name arrays pad with zeros, and NumPy drops those at the end of a string.
  if (bytes.size() > static_cast<std::size_t>(StateName::kCapacity) || bytes.find('\0') != std::string::npos) {
    Throw(PyExc_ValueError, where + "field name must be 0 to 5 CP1251 characters, none of them zero: " +
                                std::string(py::str(py::repr(value))));
  }
  return StateName::From(bytes);
}

// Here r and c count from 1, like CapRow and CapCol. A city that is no capital may point anywhere
// in the map, so only capitals are compared with their own cell.
void CheckCapital(const Gostvo& g, int32_t r, int32_t c) {
  if (g.IsCapital && (g.CapRow != r || g.CapCol != c)) Throw(PyExc_ValueError, Where(r - 1, c - 1) + kCapitalOwnCell);
}

int32_t Index(int64_t k, int32_t size, const char* what) {
  // With 20 rows, -1 becomes 19 and -20 becomes 0, while 20 and -21 raise IndexError. The test
  // runs on the 64-bit value, so a huge index cannot wrap into the map when narrowed.
  if (k < -size || k >= size) {
    Throw(PyExc_IndexError, std::string(what) + " " + std::to_string(k) + " is outside the map's " +
                                std::to_string(size) + " " + what + "s");
  }
  return static_cast<int32_t>(k < 0 ? k + size : k);
}

py::array ReadOnly(py::array a) {
  // An array over foreign memory would otherwise accept writes, and a write through a view would
  // reach the world without the checks of SetCity and SetField.
  a.attr("setflags")(py::arg("write") = false);
  return a;
}

// The field as an array of rows x cols: a view of the world for a number,
// a new array for the rest.
py::array FieldArray(const py::object& base, const Simulation& s, int field) {
  // Must not be called with the world's lock held: the name branch takes it, and one thread cannot
  // take a std::mutex twice.
  const World& w = s.Grid();
  const py::ssize_t rows = w.N, cols = w.M;
  if (const NumberField* f = FindNumber(field)) {
    // The cities start at [1][1], so the view's element [0, 0] is the dump's row 1, column 1.
    const char* first = reinterpret_cast<const char*>(&w.Gos[1][1]) + f->offset;
    const std::vector<py::ssize_t> shape{rows, cols};
    // One step down is a whole row of Gos, which can be longer than the map's cols, and one step
    // right is a whole Gostvo. Strides worked out from the shape would land in other fields and
    // cities.
    const std::vector<py::ssize_t> strides{static_cast<py::ssize_t>(sizeof(w.Gos[0])),
                                           static_cast<py::ssize_t>(sizeof(Gostvo))};
    py::dtype type = f->flag ? py::dtype::of<bool>() : py::dtype::of<int32_t>();
    // Giving `base` makes pybind11 wrap the memory instead of copying it, and the array then holds
    // a reference to the World, so the memory outlives any use of the view.
    return ReadOnly(py::array(type, shape, strides, first, base));
  }
  if (field == kNameField) {
    // Fixed-width str, 5 characters: filled straight from the bytes, far
    // cheaper than a str object per city (bench/python/run.py); its items are str.
    static const std::array<uint32_t, 256> codes = [] {
      // Built on first use and kept: entry b is the code point of byte b. Decoding all 256 bytes
      // in one string works because CP1251 gives one character for each byte, so positions match.
      std::array<uint32_t, 256> t{};
      std::string all(256, '\0');
      for (int b = 0; b < 256; ++b) all[static_cast<std::size_t>(b)] = static_cast<char>(b);
      // The one byte CP1251 leaves undefined becomes U+FFFD, as in every other text of ours.
      const std::u32string text = py::cast<std::u32string>(
          py::bytes(all).attr("decode")("cp1251", "replace"));
      for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = static_cast<uint32_t>(text[static_cast<std::size_t>(b)]);
      return t;
    }();
    py::array names(py::dtype("<U5"), std::vector<py::ssize_t>{rows, cols});
    std::unique_lock<std::mutex> lock = LockWorld(s);  // a copy of one tick's names, not of two
    auto* out = static_cast<uint32_t*>(names.mutable_data());
    for (int32_t r = 1; r <= w.N; ++r) {
      for (int32_t c = 1; c <= w.M; ++c) {
        const StateName& n = w.Gos[r][c].Name;
        // Each city takes five code points in a row-major block. With 3 columns, the city at r =
        // 2, c = 1 starts at (1 * 3 + 0) * 5 = 15.
        uint32_t* cell = out + ((r - 1) * cols + (c - 1)) * StateName::kCapacity;
        // A short name is filled up with zeros, which NumPy does not count as part of the string.
        // The cast to unsigned char keeps bytes from 128 up from becoming negative indices.
        for (int k = 0; k < StateName::kCapacity; ++k)
          cell[k] = k < n.size ? codes[static_cast<unsigned char>(n.bytes[k])] : 0;
      }
    }
    return ReadOnly(names);
  }
  // Only row and col are left here. They depend on the position alone, so the world is not read
  // beyond its size and no lock is taken.
  py::array_t<int32_t> places({rows, cols});
  auto out = places.mutable_unchecked<2>();
  for (py::ssize_t r = 0; r < rows; ++r) {
    for (py::ssize_t c = 0; c < cols; ++c) out(r, c) = static_cast<int32_t>(field == 0 ? r + 1 : c + 1);
  }
  return ReadOnly(places);
}

// The Python `w.cells`: a mapping from the dump's field names to arrays.
struct CellMap {
  py::object world;  // the Python World, kept alive by its views
  // Not owned: it points at the simulation inside `world`, so it is good only as long as that
  // reference is held.
  Simulation* s;
};

}  // namespace

py::object Cells(py::object self, Simulation& s) { return py::cast(CellMap{std::move(self), &s}); }

py::dict City(const Simulation& s, int64_t row, int64_t col) {
  std::unique_lock<std::mutex> lock = LockWorld(s);
  const World& w = s.Grid();
  // Index throws from under the lock, and the unique_lock lets go as the exception passes. The + 1
  // moves from Python's count to the map's.
  const int32_t r = Index(row, w.N, "row") + 1, c = Index(col, w.M, "column") + 1;
  const Gostvo& g = w.Gos[r][c];
  py::dict d;
  d["row"] = r;
  d["col"] = c;
  d["name"] = NameText(g.Name);
  for (const NumberField& f : kNumbers) {
    if (f.flag) {
      d[kDumpFieldNames[f.field]] = py::bool_(Get(g, f) != 0);
    } else {
      d[kDumpFieldNames[f.field]] = Get(g, f);
    }
  }
  return d;
}

py::list States(const Simulation& s) {
  std::unique_lock<std::mutex> lock = LockWorld(s);
  const World& w = s.Grid();
  py::list out;
  for (int32_t r = 1; r <= w.N; ++r) {
    for (int32_t c = 1; c <= w.M; ++c) {
      const Gostvo& g = w.Gos[r][c];
      // A size above 0 is what marks the city that stands for a state, so each state is listed
      // once, at that cell. IsCapital is not consulted.
      if (g.Size <= 0) continue;
      py::dict d;
      // Counted from 0, unlike City's row and col, so the pair can be passed straight to w.city or
      // w.set.
      d["capital"] = py::make_tuple(r - 1, c - 1);
      d["name"] = NameText(g.Name);
      d["size"] = g.Size;
      d["color"] = py::make_tuple(g.ColorR, g.ColorG, g.ColorB);
      out.append(std::move(d));
    }
  }
  return out;
}

void SetCity(Simulation& s, int64_t row, int64_t col, const py::dict& fields) {
  std::unique_lock<std::mutex> lock = LockWorld(s);
  World& w = s.Grid();
  const int32_t r = Index(row, w.N, "row") + 1, c = Index(col, w.M, "column") + 1;
  const std::string where = Where(r - 1, c - 1);
  // Edits go into a copy, so an exception at any key, even the last, leaves the world's city as it
  // was.
  Gostvo g = w.Gos[r][c];
  for (const auto& [key, value] : fields) {
    const int field = EditableField(py::cast<std::string>(key));
    if (field == kNameField) {
      g.Name = TakeName(value, where);
    } else {
      Put(g, *FindNumber(field), TakeNumber(value, field, w, where));
    }
  }
  // Tested after all the fields are in, so is_capital, cap_row and cap_col can be changed in one
  // call in any order; checked one by one, a valid set could fail halfway.
  CheckCapital(g, r, c);
  w.Gos[r][c] = g;
}

void SetField(Simulation& s, const std::string& name, const py::object& values) {
  std::unique_lock<std::mutex> lock = LockWorld(s);
  World& w = s.Grid();
  const int field = EditableField(name);
  py::module_ np = py::module_::import("numpy");
  const py::tuple shape = py::make_tuple(w.N, w.M);
  // Lists and scalars become arrays here, and NumPy picks their type: [1, 2] becomes integers, [1,
  // 2.5] floats, and integers too large for its integer types objects.
  py::array given = np.attr("asarray")(values);
  const char kind = given.dtype().kind();
  // uint64 may hold what int64 cannot: those go value by value.
  const bool whole = kind == 'i' || kind == 'b' || (kind == 'u' && given.dtype().itemsize() < 8);
  // Floats are refused by type even when their values are whole, so 1.0 is no substitute for 1.
  // Object arrays pass, as their elements are judged one at a time by TakeNumber; names are left
  // to TakeName.
  if (field != kNameField && !whole && kind != 'O' && kind != 'u') {
    Throw(PyExc_ValueError, "field " + name + " must hold whole numbers, not " +
                                std::string(py::str(given.dtype())));
  }
  // Everything is checked into a copy of the map's cities before one changes.
  py::array cells = np.attr("broadcast_to")(given.attr("astype")(whole ? "int64" : "O", py::arg("copy") = false),
                                            shape);
  // Row-major and from 0: on a map of 30 columns the city at r = 2, c = 1 is element 30. The shape
  // was already matched by broadcast_to, which raises for one that does not fit.
  std::vector<Gostvo> edited(static_cast<std::size_t>(w.N) * static_cast<std::size_t>(w.M));
  const NumberField* number = field == kNameField ? nullptr : FindNumber(field);
  const bool objects = cells.dtype().kind() == 'O';
  for (int32_t r = 1; r <= w.N; ++r) {
    for (int32_t c = 1; c <= w.M; ++c) {
      Gostvo& g = edited[static_cast<std::size_t>((r - 1) * w.M + (c - 1))];
      // The whole city is copied, not just the field, because whole cities are written back at the
      // end.
      g = w.Gos[r][c];
      const std::string where = Where(r - 1, c - 1);
      const py::ssize_t i = r - 1, j = c - 1;
      if (!number) {
        g.Name = TakeName(cells[py::make_tuple(i, j)], where);
        continue;
      }
      if (objects) {
        Put(g, *number, TakeNumber(cells[py::make_tuple(i, j)], field, w, where));
        continue;
      }
      // Only int64 arrays get here, so the element can be read directly, without a Python object
      // per city. data(i, j) follows the strides, which matters for a broadcast scalar, where
      // every position is the same element.
      const int64_t v = *static_cast<const int64_t*>(cells.data(i, j));
      const FieldRange range = DumpFieldRange(field, w.N, w.M);
      if (v < range.lo || v > range.hi) {
        Throw(PyExc_ValueError, where + "field " + name + " is '" + std::to_string(v) + "', outside " +
                                    std::to_string(range.lo) + ".." + std::to_string(range.hi));
      }
      Put(g, *number, static_cast<int32_t>(v));
    }
  }
  for (int32_t r = 1; r <= w.N; ++r) {
    for (int32_t c = 1; c <= w.M; ++c) {
      // A new is_capital, cap_row or cap_col is judged against the other two as the world holds
      // them. Marking a city as a capital therefore fails unless its cap_row and cap_col already
      // name its own cell.
      Gostvo& g = edited[static_cast<std::size_t>((r - 1) * w.M + (c - 1))];
      CheckCapital(g, r, c);
    }
  }
  for (int32_t r = 1; r <= w.N; ++r) {
    // All the checks are behind, and plain copies cannot raise, so the edit lands whole. The lock
    // held since the start keeps a tick from running between the copy and this write.
    for (int32_t c = 1; c <= w.M; ++c) w.Gos[r][c] = edited[static_cast<std::size_t>((r - 1) * w.M + (c - 1))];
  }
}

void BindCells(py::module_& m) {
  py::class_<CellMap>(m, "Cells", R"doc(
The world's cities field by field: a mapping from each field name of the
dump's column line to a NumPy array of shape (rows, cols), indexed from 0
([0, 0] is the dump's row 1, column 1) and holding the dump's values
(cap_row and cap_col count from 1, as written in a dump).

Views, not copies: every number field (is_capital as bool, the rest as
int32) is a read-only view of the world's memory, so it follows the world as
it steps (take np.array(w.cells['gold']) to keep a copy) and stays valid as
long as it is referenced. `row`, `col` (from 1) and `name` (str of up to 5
characters, dtype '<U5', '' for no name, decoded from CP1251) are new arrays
made on each access.

Assigning a whole field, w.cells['fortress'] = array (or a scalar, broadcast),
checks every value as the loader would and changes nothing when one is
refused (ValueError). Single elements are changed with World.set.)doc")
      .def("__getitem__",
           [](const CellMap& m, const std::string& key) { return FieldArray(m.world, *m.s, FieldIndex(key)); })
      .def("__setitem__",
           [](const CellMap& m, const std::string& key, const py::object& values) { SetField(*m.s, key, values); })
      .def("__len__", [](const CellMap&) { return kDumpFieldCount; })
      .def("__contains__",
           [](const CellMap&, const py::object& key) {
             // A key of another type is simply not in the mapping; casting it to a string would
             // raise instead of answering False.
             if (!py::isinstance<py::str>(key)) return false;
             const std::string name = py::cast<std::string>(key);
             for (int k = 0; k < kDumpFieldCount; ++k) {
               if (name == kDumpFieldNames[k]) return true;
             }
             return false;
           })
      .def("keys",
           [](const CellMap&) {
             py::list keys;
             for (int k = 0; k < kDumpFieldCount; ++k) keys.append(kDumpFieldNames[k]);
             return keys;
           }, "The field names, in the dump's column order.")
      .def("__iter__",
           [](const CellMap& m) { return py::iter(py::cast(m).attr("keys")()); })
      .def("items",
           [](const CellMap& m) {
             py::list items;
             // Each array is made by its own FieldArray call, so the names are copied under a lock
             // of their own and the number fields stay live views. The items are not a snapshot of
             // one moment.
             for (int k = 0; k < kDumpFieldCount; ++k)
               items.append(py::make_tuple(kDumpFieldNames[k], FieldArray(m.world, *m.s, k)));
             return items;
           }, "(name, array) for every field.")
      .def("values",
           [](const CellMap& m) {
             py::list values;
             for (int k = 0; k < kDumpFieldCount; ++k) values.append(FieldArray(m.world, *m.s, k));
             return values;
           }, "The arrays, in the dump's column order.")
      .def("__repr__", [](const CellMap& m) {
        return "<virmal.Cells of " + std::to_string(m.s->Grid().N) + " x " + std::to_string(m.s->Grid().M) +
               " cities>";
      });
}

}  // namespace virmal::python
