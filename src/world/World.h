#pragma once
// The whole state of a simulation: the city grid, the campaign grid and the
// globals. One object, handed to every pass; nothing lives in globals.
#include <array>
#include <cstdint>

#include "world/StateName.h"

namespace virmal {

constexpr int kGridSide = 202;  // rows and columns 0..201: a blank border around 200 x 200
constexpr int kMaxMapSide = 200;

struct Gostvo {
  StateName Name;
  bool IsCapital = false;
  int32_t CapCol = 0;
  int32_t CapRow = 0;
  int32_t Fortress = 0;
  int32_t Warriors = 0;
  int32_t Gold = 0;
  int32_t Food = 0;
  int32_t GoldRate = 0;
  int32_t FoodRate = 0;
  int32_t ColorR = 0;
  int32_t ColorG = 0;
  int32_t ColorB = 0;
  int32_t TaxRate = 0;
  int32_t Size = 0;
};

struct Pohod {
  int32_t Active = 0;
  int32_t TargetRow = 0;
  int32_t TargetCol = 0;
  int32_t Troops = 0;
};

struct World {
  // Indexed [row][column]; the map is rows 1..N, columns 1..M.
  std::array<std::array<Gostvo, kGridSide>, kGridSide> Gos{};
  std::array<std::array<Pohod, kGridSide>, kGridSide> Pohody{};
  int32_t N = 0;
  int32_t M = 0;
  int32_t CellW = 0;
  int32_t CellH = 0;
  StateName BiggestName;
  StateName PrevBiggestName;
  int32_t RevoltFlag = 0;
  uint64_t TicksDone = 0;  // ticks completed, those of a loaded dump included

  Gostvo& City(int32_t r, int32_t c) { return Gos[r][c]; }
  const Gostvo& City(int32_t r, int32_t c) const { return Gos[r][c]; }
  // The capital a city points at.
  Gostvo& CapitalOf(const Gostvo& city) { return Gos[city.CapRow][city.CapCol]; }
};

}  // namespace virmal
