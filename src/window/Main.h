#pragma once
#include <cstdint>
#include <optional>

namespace virmal {

// Opens the main window and runs until it closes; returns the exit status.
int RunWindow(int argc, char** argv, std::optional<uint32_t> seed);

}  // namespace virmal
