#pragma once
// The Qt module's entry for a picture of a world held by another front end
// (the Python module): drawn off screen by the renderer --png uses.
#include <cstddef>
#include <cstdint>

#include "world/World.h"

// Draws `world` as the picture of width x height pixels into `rgb` (height
// rows of width x 3 bytes). view 0 is the designed picture, drawn afresh
// (hatched capitals show white between their lines, where a run drawn tick
// by tick shows what was there before); 1 is the window's clear view.
// Returns 0, or 1 with the problem in `error` (at most `errorSize` bytes
// with the closing 0). The world is not changed.
extern "C" int VirmalDrawPicture(const virmal::World* world, int32_t width, int32_t height, int view, uint8_t* rgb,
                                 char* error, std::size_t errorSize);

inline constexpr const char* kPictureEntryName = "VirmalDrawPicture";
