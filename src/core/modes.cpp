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

// Modes with a line clock of their own. The base reload values make
// ticks × T / 1193182 the mode's line time.
constexpr ModeTiming kTimings[] = {
    {1, 1, 480, 3, 49714},   {2, 2, 360, 4, 49716},   {3, 3, 240, 5, 59659},
    {4, 4, 120, 10, 59659},  {5, 5, 90, 16, 49716},   {6, 6, 60, 20, 59659},
    {7, 7, 240, 5, 59659},   {8, 8, 120, 10, 59659},  {17, 1, 480, 3, 49714},
    {18, 2, 360, 4, 49716},  {19, 3, 240, 5, 59659},  {20, 4, 120, 10, 59659},
    {21, 5, 90, 16, 49716},  {22, 6, 60, 20, 59659},  {26, 10, 0, 9, 63038},
    {27, 11, 0, 9, 59188},   {28, 12, 0, 8, 63866},   {29, 13, 0, 14, 60600},
    {30, 14, 0, 20, 62660},
};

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

ScreenKind screen_for_mode(uint8_t m) {
  if (m >= 1 && m <= 6) return ScreenKind::bw_fax;
  if (m == 7) return ScreenKind::geostationary;
  if (m == 8) return ScreenKind::orbiting;
  if (m == 15 || m == 16) return ScreenKind::bw_sstv;
  if (m == 25) return ScreenKind::colour_sstv_modem;
  if (m >= 26 && m <= 30) return ScreenKind::colour_sstv;
  if (m >= 17 && m <= 22) return ScreenKind::colour_fax;
  return ScreenKind::none;
}

const ModeTiming* mode_timing(uint8_t m) {
  for (const ModeTiming& t : kTimings)
    if (t.mode == m) return &t;
  return nullptr;
}

double line_time_seconds(uint8_t m) {
  const ModeTiming* t = mode_timing(m);
  return t ? t->ticks_per_line * static_cast<double>(t->base_reload) / 1193182.0 : 0.0;
}

std::string mode_label(int row) { return row >= 1 && row <= 22 ? kLabels[row] : ""; }

int label_row_for_mode(uint8_t m) {
  if (m >= 1 && m <= 8) return m;
  if (m == 15 || m == 16) return m;
  if (m >= 17 && m <= 30) return m - 16;
  if (m >= 33 && m <= 38) return m - 16;
  return 0;
}

int timer_row_for_mode(uint8_t m) {
  if (m >= 1 && m <= 16) return m;
  if (m >= 17 && m <= 32) return m - 16;
  return 0;
}

int input_row_for_mode(uint8_t m) {
  if (m >= 1 && m <= 8) return m;
  if (m == 15 || m == 16) return m;
  if (m >= 17 && m <= 30) return m - 16;
  if (m == 33) return 15;
  return 0;
}

void set_mode_parameters(uint16_t m) {
  if (m <= 255) {
    if (const ModeTiming* t = mode_timing(static_cast<uint8_t>(m))) {
      modes.ticks_per_line = t->ticks_per_line;
      if (t->lpm != 0) modes.lpm = t->lpm;
      modes.base_reload_rx = t->base_reload;
      modes.base_reload_tx = t->base_reload;
    }
  }
  if (m >= 1 && m <= 16) {
    modes.start_tone = config.delay(1, m);
    modes.stop_tone = config.delay(2, m);
    modes.rx_offset = config.delay(7, m);
    modes.tx_offset = config.delay(8, m);
  } else if (m >= 17 && m <= 32) {
    modes.start_tone = config.delay(3, m - 16);
    modes.stop_tone = config.delay(4, m - 16);
    modes.rx_offset = config.delay(7, m - 16);
    modes.tx_offset = config.delay(8, m - 16);
  }
}

uint16_t receive_reload() {
  return static_cast<uint16_t>(modes.base_reload_rx + modes.rx_offset);
}

void set_colour_sstv_receive() {
  struct Row {
    uint8_t mode;
    int16_t trim1, trim2;
    uint16_t divisor;
    uint8_t ticks;
    uint16_t reload;
    uint16_t lines;
  };
  static constexpr Row kRows[] = {
      {26, 3, -3, 1196, 9, 63038, 0},  {27, 5, -5, 1090, 9, 59188, 0},
      {28, 16, -5, 1036, 8, 63866, 0}, {29, 3, -3, 1760, 14, 60600, 0},
      {30, 6, -3, 2541, 20, 62660, 0}, {34, 4, -3, 1164, 10, 55930, 400},
  };
  for (const Row& r : kRows) {
    if (r.mode != core.mode) continue;
    modes.trim1 = r.trim1;
    modes.trim2 = r.trim2;
    modes.pixel_divisor = r.divisor;
    modes.ticks_per_line = r.ticks;
    modes.base_reload_rx = r.reload;
    modes.base_reload_tx = r.reload;
    modes.line_length = 320;
    modes.sstv_lines = r.lines;
  }
  if (core.mode == 15 || core.mode == 16) {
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
