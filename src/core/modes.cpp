// Mode table and mode set-up.
#include "core/modes.h"

#include <cstdio>

#include "core/config.h"
#include "core/helpers.h"
#include "core/screen.h"
#include "core/state.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace vorda {

ModeState modes;

namespace {

using F = ModeFamily;
using S = ScreenKind;
using P = PictureFolder;

// mode, family, screen, label row, timer row, tone column, input row;
// own timing, LPM, ticks per line, base reload; colour receive, trim 1,
// trim 2, pixel divisor, lines; receive, transmit and autosave folders.
// The base reload values make ticks × T / 1193182 the mode's line time.
constexpr ModeRow kModes[kLastMode] = {
    {1, F::bw_fax, S::bw_fax, 1, 1, 1, 1, true, 480, 3, 49714, false, 0, 0, 0, 0, P::bw_fax, P::bw_fax, P::bw_fax},
    {2, F::bw_fax, S::bw_fax, 2, 2, 1, 2, true, 360, 4, 49716, false, 0, 0, 0, 0, P::bw_fax, P::bw_fax, P::bw_fax},
    {3, F::bw_fax, S::bw_fax, 3, 3, 1, 3, true, 240, 5, 59659, false, 0, 0, 0, 0, P::bw_fax, P::bw_fax, P::bw_fax},
    {4, F::bw_fax, S::bw_fax, 4, 4, 1, 4, true, 120, 10, 59659, false, 0, 0, 0, 0, P::bw_fax, P::bw_fax, P::bw_fax},
    {5, F::bw_fax, S::bw_fax, 5, 5, 1, 5, true, 90, 16, 49716, false, 0, 0, 0, 0, P::bw_fax, P::bw_fax, P::bw_fax},
    {6, F::bw_fax, S::bw_fax, 6, 6, 1, 6, true, 60, 20, 59659, false, 0, 0, 0, 0, P::bw_fax, P::bw_fax, P::bw_fax},
    {7, F::satellite, S::geostationary, 7, 7, 1, 7, true, 240, 5, 59659, false, 0, 0, 0, 0, P::geostationary, P::bw_fax, P::geostationary},
    {8, F::satellite, S::orbiting, 8, 8, 1, 8, true, 120, 10, 59659, false, 0, 0, 0, 0, P::orbital, P::bw_fax, P::orbital},
    {9, F::bw_sstv, S::none, 0, 9, 1, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::orbital, P::none, P::none},
    {10, F::bw_sstv, S::none, 0, 10, 1, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::orbital, P::none, P::none},
    {11, F::bw_sstv, S::none, 0, 11, 1, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::orbital, P::none, P::none},
    {12, F::bw_sstv, S::none, 0, 12, 1, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::orbital, P::none, P::none},
    {13, F::bw_sstv, S::none, 0, 13, 1, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::orbital, P::none, P::none},
    {14, F::bw_sstv, S::none, 0, 14, 1, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::orbital, P::none, P::none},
    {15, F::bw_sstv, S::bw_sstv, 15, 15, 1, 15, false, 0, 0, 0, false, 0, 0, 0, 0, P::bw_sstv, P::bw_sstv, P::bw_sstv},
    {16, F::bw_sstv, S::bw_sstv, 16, 16, 1, 16, false, 0, 0, 0, false, 0, 0, 0, 0, P::bw_sstv, P::bw_sstv, P::bw_sstv},
    {17, F::colour_fax, S::colour_fax, 1, 1, 3, 1, true, 480, 3, 49714, false, 0, 0, 0, 0, P::colour_fax, P::colour_fax, P::colour_fax},
    {18, F::colour_fax, S::colour_fax, 2, 2, 3, 2, true, 360, 4, 49716, false, 0, 0, 0, 0, P::colour_fax, P::colour_fax, P::colour_fax},
    {19, F::colour_fax, S::colour_fax, 3, 3, 3, 3, true, 240, 5, 59659, false, 0, 0, 0, 0, P::colour_fax, P::colour_fax, P::colour_fax},
    {20, F::colour_fax, S::colour_fax, 4, 4, 3, 4, true, 120, 10, 59659, false, 0, 0, 0, 0, P::colour_fax, P::colour_fax, P::colour_fax},
    {21, F::colour_fax, S::colour_fax, 5, 5, 3, 5, true, 90, 16, 49716, false, 0, 0, 0, 0, P::colour_fax, P::colour_fax, P::colour_fax},
    {22, F::colour_fax, S::colour_fax, 6, 6, 3, 6, true, 60, 20, 59659, false, 0, 0, 0, 0, P::colour_fax, P::colour_fax, P::colour_fax},
    {23, F::colour_satellite, S::none, 7, 7, 3, 7, false, 0, 0, 0, false, 0, 0, 0, 0, P::orbital, P::colour_fax, P::none},
    {24, F::colour_satellite, S::none, 8, 8, 3, 8, false, 0, 0, 0, false, 0, 0, 0, 0, P::orbital, P::colour_fax, P::none},
    {25, F::colour_sstv, S::colour_sstv_modem, 9, 9, 3, 9, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::none},
    {26, F::colour_sstv, S::colour_sstv, 10, 10, 3, 10, true, 0, 9, 63038, true, 3, -3, 1196, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {27, F::colour_sstv, S::colour_sstv, 11, 11, 3, 11, true, 0, 9, 59188, true, 5, -5, 1090, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {28, F::colour_sstv, S::colour_sstv, 12, 12, 3, 12, true, 0, 8, 63866, true, 16, -4, 1036, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {29, F::colour_sstv, S::colour_sstv, 13, 13, 3, 13, true, 0, 14, 60600, true, 3, -3, 1760, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {30, F::colour_sstv, S::colour_sstv, 14, 14, 3, 14, true, 0, 20, 62660, true, 6, -1, 2541, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {31, F::colour_sstv, S::none, 0, 15, 3, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::orbital, P::none, P::colour_sstv},
    {32, F::colour_sstv, S::none, 0, 16, 3, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::orbital, P::none, P::colour_sstv},
    {33, F::colour_sstv, S::none, 17, 0, 0, 15, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {34, F::colour_sstv, S::none, 18, 0, 0, 0, false, 0, 10, 55930, true, 4, -3, 1164, 400, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {35, F::colour_sstv, S::none, 19, 0, 0, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {36, F::colour_sstv, S::none, 20, 0, 0, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {37, F::colour_sstv, S::none, 21, 0, 0, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {38, F::colour_sstv, S::none, 22, 0, 0, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {39, F::colour_sstv, S::none, 0, 0, 0, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {40, F::colour_sstv, S::none, 0, 0, 0, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {41, F::colour_sstv, S::none, 0, 0, 0, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {42, F::colour_sstv, S::none, 0, 0, 0, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {43, F::colour_sstv, S::none, 0, 0, 0, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {44, F::colour_sstv, S::none, 0, 0, 0, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {45, F::colour_sstv, S::none, 0, 0, 0, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {46, F::colour_sstv, S::none, 0, 0, 0, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {47, F::colour_sstv, S::none, 0, 0, 0, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
    {48, F::colour_sstv, S::none, 0, 0, 0, 0, false, 0, 0, 0, false, 0, 0, 0, 0, P::colour_sstv, P::colour_sstv, P::colour_sstv},
};

// mode_row indexes the table by number.
constexpr bool rows_in_number_order() {
  for (int i = 0; i < kLastMode; ++i)
    if (kModes[i].mode != i + 1) return false;
  return true;
}
static_assert(rows_in_number_order());

constexpr const char* kDots = "......................";
constexpr const char* kLabels[23] = {
    "",
    "FAX 480 LPM (F1) (CF1)", "FAX 360 LPM (F2) (CF2)", "FAX 240 LPM (F3) (CF3)",
    "FAX 120 LPM (F4) (CF4)", "FAX  90 LPM           ", "FAX  60 LPM           ",
    "GEOSTAT. 240 LPM (AF3)", "ORBITSAT.120 LPM (AF4)", "SSTV M1A 114 Sec (CF7)",
    kDots,                    "SSTV M1S 114 Sec (F7) ", "SSTV S1S 110 Sec (F8) ",
    "SSTV WR  180 Sec (CF6)", "SSTV DX  269 Sec (CF5)", "SSTV       8 Sec (F5) ",
    "SSTV...   32 Sec (F6) ", kDots, kDots, kDots, kDots, kDots, kDots,
};

}  // namespace

const ModeRow* mode_row(uint8_t m) { return m >= 1 && m <= kLastMode ? &kModes[m - 1] : nullptr; }

ModeFamily mode_family(uint8_t m) {
  const ModeRow* r = mode_row(m);
  return r ? r->family : ModeFamily::none;
}

ScreenKind screen_for_mode(uint8_t m) {
  const ModeRow* r = mode_row(m);
  return r ? r->screen : ScreenKind::none;
}

const ModeRow* mode_timing(uint8_t m) {
  const ModeRow* r = mode_row(m);
  return r && r->own_timing ? r : nullptr;
}

double line_time_seconds(uint8_t m) {
  const ModeRow* t = mode_timing(m);
  return t ? t->ticks_per_line * static_cast<double>(t->base_reload) / 1193182.0 : 0.0;
}

std::string mode_label(int row) { return row >= 1 && row <= 22 ? kLabels[row] : ""; }

int label_row_for_mode(uint8_t m) {
  const ModeRow* r = mode_row(m);
  return r ? r->label_row : 0;
}

int timer_row_for_mode(uint8_t m) {
  const ModeRow* r = mode_row(m);
  return r ? r->timer_row : 0;
}

int input_row_for_mode(uint8_t m) {
  const ModeRow* r = mode_row(m);
  return r ? r->input_row : 0;
}

void set_mode_parameters(uint16_t m) {
  const ModeRow* r = m <= 255 ? mode_row(static_cast<uint8_t>(m)) : nullptr;
  if (!r) return;
  if (r->own_timing) {
    modes.ticks_per_line = r->ticks_per_line;
    if (r->lpm != 0) modes.lpm = r->lpm;
    modes.base_reload_rx = r->base_reload;
    modes.base_reload_tx = r->base_reload;
  }
  if (r->timer_row != 0) {
    modes.start_tone = config.delay(r->tone_column, r->timer_row);
    modes.stop_tone = config.delay(r->tone_column + 1, r->timer_row);
    modes.rx_offset = config.delay(7, r->timer_row);
    modes.tx_offset = config.delay(8, r->timer_row);
  }
}

uint16_t receive_reload() {
  return static_cast<uint16_t>(modes.base_reload_rx + modes.rx_offset);
}

void set_colour_sstv_receive() {
  if (const ModeRow* r = mode_row(core.mode); r && r->colour_receive) {
    modes.trim1 = r->trim1;
    modes.trim2 = r->trim2;
    modes.pixel_divisor = r->pixel_divisor;
    modes.ticks_per_line = r->ticks_per_line;
    modes.base_reload_rx = r->base_reload;
    modes.base_reload_tx = r->base_reload;
    modes.line_length = 320;
    modes.sstv_lines = r->sstv_lines;
  }
  if (screen_for_mode(core.mode) == ScreenKind::bw_sstv) {
    set_mode_parameters(core.mode);
    core.sstv_slot = 1;
    core.sstv_cell_x = 0;
    core.sstv_cell_y = 0;
    if (core.mode == 15) {
      core.display_direction = 200;
      core.sstv_cell_w = static_cast<uint16_t>(screen.maxx / 4);
      core.sstv_cell_h = static_cast<uint16_t>(screen.maxy / 3 - 10);
      core.tx_format_hint = 5;
    } else {
      core.display_direction = 201;
      core.sstv_cell_w = static_cast<uint16_t>(screen.maxx / 2);
      core.sstv_cell_h = 290;
      core.key_ch = 0;
      core.key_scan = 0;
      core.tx_format_hint = 6;
    }
  }
  set_mode_parameters(core.mode);
}

uint8_t menu_mode_for_value(int value) {
  if (value >= 9 && value <= 14) return static_cast<uint8_t>(value + 16);
  if (value == 31 || value == 32) return static_cast<uint8_t>(value - 16);
  return static_cast<uint8_t>(value);
}

}  // namespace vorda
