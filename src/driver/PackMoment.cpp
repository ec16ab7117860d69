#include "driver/PackMoment.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace virmal {
namespace {

// Every field of a city and of a campaign, one list for both directions, so
// that a field added to the world is packed by adding it here.
template <typename Visit>
void VisitCityFields(Visit&& visit) {
  visit(&Gostvo::IsCapital);
  visit(&Gostvo::CapCol);
  visit(&Gostvo::CapRow);
  visit(&Gostvo::Fortress);
  visit(&Gostvo::Warriors);
  visit(&Gostvo::Gold);
  visit(&Gostvo::Food);
  visit(&Gostvo::GoldRate);
  visit(&Gostvo::FoodRate);
  visit(&Gostvo::ColorR);
  visit(&Gostvo::ColorG);
  visit(&Gostvo::ColorB);
  visit(&Gostvo::TaxRate);
  visit(&Gostvo::Size);
}
template <typename Visit>
void VisitCampaignFields(Visit&& visit) {
  visit(&Pohod::Active);
  visit(&Pohod::TargetRow);
  visit(&Pohod::TargetCol);
  visit(&Pohod::Troops);
}

// The rows and columns packed: the map and the ring around it, which the
// passes read beside the edge cities; nothing ever touches the cells beyond.
int32_t PackedSide(int32_t side) { return side < 1 || side > kMaxMapSide ? 0 : side + 2; }

// Fixed-size values into a buffer sized beforehand: a moment of a large map
// is some three million bytes, too many to append one at a time.
class Writer {
 public:
  explicit Writer(char* at) : at_(at) {}
  template <typename T>
  void Put(const T& value) {
    std::memcpy(at_, &value, sizeof(T));
    at_ += sizeof(T);
  }
  void Put(const StateName& name) {
    Put(name.size);
    std::memcpy(at_, name.bytes, StateName::kCapacity);
    at_ += StateName::kCapacity;
  }
  void Put(std::string_view bytes) {
    std::memcpy(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }
  char* At() const { return at_; }

 private:
  char* at_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  template <typename T>
  bool Take(T& value) {
    if (in_.size() < sizeof(T)) return false;
    std::memcpy(&value, in_.data(), sizeof(T));
    in_.remove_prefix(sizeof(T));
    return true;
  }
  bool Take(StateName& name) {
    if (!Take(name.size) || in_.size() < StateName::kCapacity || name.size > StateName::kCapacity) return false;
    std::memcpy(name.bytes, in_.data(), StateName::kCapacity);
    in_.remove_prefix(StateName::kCapacity);
    return true;
  }
  std::string_view Rest() const { return in_; }

 private:
  std::string_view in_;
};

// A field over the packed cells in the fewest bytes that hold all its values:
// most fields (colours, capitals' places, rates, campaigns' targets) fit a
// byte, which halves what a large map's moment costs to compress.
template <typename Get>
void PutPlane(Writer& w, int32_t rows, int32_t cols, Get get) {
  uint32_t most = 0;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) most = std::max(most, static_cast<uint32_t>(get(r, c)));
  }
  const uint8_t width = most <= 0xFFu ? 1 : most <= 0xFFFFu ? 2 : 4;
  w.Put(width);
  auto put = [&]<typename T>(T) {
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < cols; ++c) w.Put(static_cast<T>(static_cast<uint32_t>(get(r, c))));
    }
  };
  if (width == 1) {
    put(uint8_t{});
  } else if (width == 2) {
    put(uint16_t{});
  } else {
    put(uint32_t{});
  }
}

template <typename Set>
bool TakePlane(Reader& in, int32_t rows, int32_t cols, Set set) {
  uint8_t width = 0;
  if (!in.Take(width) || (width != 1 && width != 2 && width != 4)) return false;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      uint32_t value = 0;
      bool ok = false;
      if (width == 1) {
        uint8_t v = 0;
        ok = in.Take(v);
        value = v;
      } else if (width == 2) {
        uint16_t v = 0;
        ok = in.Take(v);
        value = v;
      } else {
        ok = in.Take(value);
      }
      if (!ok) return false;
      set(r, c, static_cast<int32_t>(value));
    }
  }
  return true;
}

}  // namespace

void PackMoment(const World& world, uint32_t rngState, uint64_t memorySize, std::string& out) {
  const int32_t rows = PackedSide(world.N), cols = PackedSide(world.M);
  const std::size_t cells = static_cast<std::size_t>(rows) * cols;
  // At most: the globals, each record's fields packed without padding, the memory.
  out.resize(64 + cells * (sizeof(StateName) + sizeof(Gostvo) + sizeof(Pohod)) + 32);
  Writer w(out.data());
  w.Put(world.N);
  w.Put(world.M);
  w.Put(world.CellW);
  w.Put(world.CellH);
  w.Put(world.BiggestName);
  w.Put(world.PrevBiggestName);
  w.Put(world.RevoltFlag);
  w.Put(world.TicksDone);
  w.Put(rngState);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) w.Put(world.Gos[r][c].Name);
  }
  VisitCityFields([&](auto member) {
    PutPlane(w, rows, cols, [&](int32_t r, int32_t c) { return world.Gos[r][c].*member; });
  });
  VisitCampaignFields([&](auto member) {
    PutPlane(w, rows, cols, [&](int32_t r, int32_t c) { return world.Pohody[r][c].*member; });
  });
  w.Put(memorySize);
  out.resize(static_cast<std::size_t>(w.At() - out.data()));
}

bool UnpackMoment(std::string_view bytes, World& world, uint32_t& rngState, std::string_view& canvasMemory) {
  Reader in(bytes);
  int32_t n = 0, m = 0;
  if (!in.Take(n) || !in.Take(m) || PackedSide(n) == 0 || PackedSide(m) == 0) return false;
  for (auto& row : world.Gos) row.fill(Gostvo{});
  for (auto& row : world.Pohody) row.fill(Pohod{});
  world.N = n;
  world.M = m;
  bool ok = in.Take(world.CellW) && in.Take(world.CellH) && in.Take(world.BiggestName) &&
            in.Take(world.PrevBiggestName) && in.Take(world.RevoltFlag) && in.Take(world.TicksDone) &&
            in.Take(rngState);
  const int32_t rows = PackedSide(n), cols = PackedSide(m);
  for (int32_t r = 0; ok && r < rows; ++r) {
    for (int32_t c = 0; ok && c < cols; ++c) ok = in.Take(world.Gos[r][c].Name);
  }
  VisitCityFields([&](auto member) {
    using Field = std::remove_reference_t<decltype(world.Gos[0][0].*member)>;
    ok = ok && TakePlane(in, rows, cols, [&](int32_t r, int32_t c, int32_t v) { world.Gos[r][c].*member = static_cast<Field>(v); });
  });
  VisitCampaignFields([&](auto member) {
    using Field = std::remove_reference_t<decltype(world.Pohody[0][0].*member)>;
    ok = ok && TakePlane(in, rows, cols, [&](int32_t r, int32_t c, int32_t v) { world.Pohody[r][c].*member = static_cast<Field>(v); });
  });
  uint64_t size = 0;
  if (!ok || !in.Take(size) || size != in.Rest().size()) return false;
  canvasMemory = in.Rest();
  return true;
}

}  // namespace virmal
