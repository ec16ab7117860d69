#include "window/Main.h"

namespace virmal {

int RunWindow(int, char**, std::optional<uint32_t>) { return 1; }

}  // namespace virmal
