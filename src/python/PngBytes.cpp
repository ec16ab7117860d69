// A picture as PNG bytes for a notebook, with Python's own zlib: no image
// library is needed for what a notebook only shows.
#include <pybind11/numpy.h>

#include "python/Bindings.h"

namespace virmal::python {
namespace {

void Chunk(std::string& out, const char* type, const std::string& data) {
  auto be32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
  };
  be32(static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  be32(py::cast<uint32_t>(py::module_::import("zlib").attr("crc32")(py::bytes(body))));
}

}  // namespace

py::bytes PngBytes(const py::object& pixels) {
  const auto image = py::cast<py::array_t<uint8_t, py::array::c_style | py::array::forcecast>>(pixels);
  const py::ssize_t height = image.shape(0), width = image.shape(1);
  // Each row after its filter byte, 0: none.
  std::string raw;
  raw.reserve(static_cast<std::size_t>(height * (width * 3 + 1)));
  const auto* data = reinterpret_cast<const char*>(image.data());
  for (py::ssize_t y = 0; y < height; ++y) {
    raw += '\0';
    raw.append(data + y * width * 3, static_cast<std::size_t>(width * 3));
  }
  std::string header;
  for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) {
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xFF);
  }
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter choice, no interlace
  std::string out = "\x89PNG\r\n\x1a\n";
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", py::cast<std::string>(py::module_::import("zlib").attr("compress")(py::bytes(raw), 6)));
  Chunk(out, "IEND", "");
  return py::bytes(out);
}

}  // namespace virmal::python
