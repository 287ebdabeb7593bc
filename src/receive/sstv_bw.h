// The B/W SSTV receive screen (mode 15: 8-second pictures in a gallery of
// twelve cells; mode 16: 32-second pictures, two halves side by side).
// Lines and pictures start on the sync pulses of the signal alone.
#pragma once
#include <cstdint>

namespace vorda {

struct BwSstvState {
  uint16_t sync_run = 0;        // consecutive samples with the sync indication
  uint32_t last_activity = 0;   // BIOS tick count when the column last advanced
  uint16_t row_limit = 150;
  uint16_t column_limit = 159;
  bool leave = false;           // the mode detection handed over to a colour mode
  void reset() { *this = BwSstvState{}; }
};
extern BwSstvState sstv_bw;

// The run-time copies of autostartflag and autosave that the SSTV screens
// share (the colour screen toggles them with Alt+A and Alt+S); taken from
// the configuration the first time an SSTV screen asks.
struct SstvSettings {
  bool loaded = false;
  bool autostart = false;
  bool autosave = false;
  void reset() { *this = SstvSettings{}; }
};
extern SstvSettings sstv_settings;
void load_sstv_settings();

void bw_sstv_receive();

// Pieces of the screen, for the tests.
void draw_bw_sstv_status();
// The screen position of cell `slot` and its clear rectangle.
void bw_sstv_cell_position(uint8_t slot, uint16_t& x, uint16_t& y);
void bw_sstv_cell_rectangle(uint8_t slot, int& x1, int& y1, int& x2, int& y2);
// One sample's worth of line and picture logic after the sample was
// plotted: sync run, line start, picture start, column advance. True when
// the column stands at its limit and no line came for about ten seconds.
bool bw_sstv_after_sample(bool sync);

}  // namespace vorda
