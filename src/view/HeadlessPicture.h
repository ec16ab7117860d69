#pragma once
// What a headless run draws on for --png; the renderer, which lives outside
// the core, makes it.
#include <string>

#include "view/MapCanvas.h"

namespace virmal {

class HeadlessPicture {
 public:
  virtual ~HeadlessPicture() = default;
  virtual MapCanvas& Canvas() = 0;
  virtual bool SavePng(const std::string& path, std::string& error) = 0;
};

}  // namespace virmal
