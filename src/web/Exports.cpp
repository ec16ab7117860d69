// The page's entry: the calls its worker makes, each on the one run it holds.
// Texts cross as pointers into the module's memory with their lengths.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "web/WebRun.h"

using virmal::WebRun;

extern "C" {

EMSCRIPTEN_KEEPALIVE WebRun* virmal_new() { return new WebRun(); }
EMSCRIPTEN_KEEPALIVE void virmal_delete(WebRun* run) { delete run; }

EMSCRIPTEN_KEEPALIVE int virmal_start(WebRun* run, int rows, int cols, uint32_t seed, int width, int height) {
  return run->Start(rows, cols, seed, width, height, run->Error()) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int virmal_load(WebRun* run, const char* text, uint32_t size, const char* name, int width,
                                     int height) {
  return run->Load({text, size}, name, width, height, run->Error()) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const char* virmal_error(WebRun* run) { return run->Error().c_str(); }

// Ticks run, as a double: JavaScript's numbers hold every count a run reaches.
EMSCRIPTEN_KEEPALIVE double virmal_advance(WebRun* run, double ticks, double budgetMs) {
  return static_cast<double>(run->Advance(static_cast<uint64_t>(ticks), budgetMs));
}
// The tick shown becomes `tick` (see WebRun::GoTo); 1 when it was reached.
EMSCRIPTEN_KEEPALIVE int virmal_go_to(WebRun* run, double tick) {
  return run->GoTo(static_cast<uint64_t>(tick)) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE double virmal_first(WebRun* run) { return static_cast<double>(run->First()); }
EMSCRIPTEN_KEEPALIVE double virmal_furthest(WebRun* run) { return static_cast<double>(run->Furthest()); }
// The states, and the leader's cities, after each tick from the first to the furthest, read in place.
EMSCRIPTEN_KEEPALIVE const int32_t* virmal_states_along(WebRun* run, uint32_t* count) {
  *count = static_cast<uint32_t>(run->StatesAlong().states.size());
  return run->StatesAlong().states.data();
}
EMSCRIPTEN_KEEPALIVE const int32_t* virmal_leaders_along(WebRun* run) { return run->StatesAlong().leaders.data(); }
EMSCRIPTEN_KEEPALIVE double virmal_lines_shown(WebRun* run) { return static_cast<double>(run->LinesShown()); }
EMSCRIPTEN_KEEPALIVE double virmal_tick(WebRun* run) { return static_cast<double>(run->Tick()); }
EMSCRIPTEN_KEEPALIVE int virmal_rows(WebRun* run) { return run->Rows(); }
EMSCRIPTEN_KEEPALIVE int virmal_cols(WebRun* run) { return run->Cols(); }
EMSCRIPTEN_KEEPALIVE int virmal_over(WebRun* run) { return run->Over() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const char* virmal_log_error(WebRun* run) { return run->LogError().c_str(); }

// The dump, made afresh and kept until the next call.
EMSCRIPTEN_KEEPALIVE const char* virmal_dump(WebRun* run, uint32_t* size) {
  const std::string& dump = run->Dump();
  *size = static_cast<uint32_t>(dump.size());
  return dump.data();
}

// The names' glyphs, as WebCanvas::SetGlyphs takes them, copied into the run's canvas.
EMSCRIPTEN_KEEPALIVE void virmal_set_glyphs(WebRun* run, const uint8_t* masks, int side, const int32_t* advances) {
  run->Canvas().SetGlyphs(masks, side, advances);
}
EMSCRIPTEN_KEEPALIVE int virmal_render(WebRun* run) { return run->Render() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const uint8_t* virmal_pixels(WebRun* run) { return run->Canvas().Pixels(); }
EMSCRIPTEN_KEEPALIVE int virmal_width(WebRun* run) { return run->Canvas().Width(); }
EMSCRIPTEN_KEEPALIVE int virmal_height(WebRun* run) { return run->Canvas().Height(); }
EMSCRIPTEN_KEEPALIVE const char* virmal_status(WebRun* run, uint32_t* size) {
  *size = static_cast<uint32_t>(run->Canvas().Status().size());
  return run->Canvas().Status().data();
}
EMSCRIPTEN_KEEPALIVE int virmal_pause_hidden(WebRun* run) { return run->Canvas().PauseHidden() ? 1 : 0; }

// The world in place, and where its fields lie, so that the page's boxes read
// the cities without a copy: [cell size, row size, then the offsets of Name's
// size, Name's bytes, IsCapital, CapRow, CapCol, Fortress, Warriors, Gold, Food,
// GoldRate, FoodRate, ColorR, ColorG, ColorB, TaxRate, Size].
EMSCRIPTEN_KEEPALIVE const void* virmal_world(WebRun* run) { return &run->Shown().Gos; }
EMSCRIPTEN_KEEPALIVE void virmal_world_layout(int32_t* out) {
  using virmal::Gostvo;
  const int32_t layout[] = {
      sizeof(Gostvo), sizeof(Gostvo) * virmal::kGridSide, offsetof(Gostvo, Name) + offsetof(virmal::StateName, size),
      offsetof(Gostvo, Name) + offsetof(virmal::StateName, bytes), offsetof(Gostvo, IsCapital),
      offsetof(Gostvo, CapRow), offsetof(Gostvo, CapCol), offsetof(Gostvo, Fortress), offsetof(Gostvo, Warriors),
      offsetof(Gostvo, Gold), offsetof(Gostvo, Food), offsetof(Gostvo, GoldRate), offsetof(Gostvo, FoodRate),
      offsetof(Gostvo, ColorR), offsetof(Gostvo, ColorG), offsetof(Gostvo, ColorB), offsetof(Gostvo, TaxRate),
      offsetof(Gostvo, Size)};
  for (std::size_t k = 0; k < sizeof layout / sizeof layout[0]; ++k) out[k] = layout[k];
}

}  // extern "C"
