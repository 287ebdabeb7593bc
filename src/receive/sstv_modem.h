// Colour SSTV receive with the line sync from the interface (mode 25,
// Martin M1): every line starts on a sync pulse the interface reports,
// and each line is painted one line later from its three stored components
// (green, blue, red) in the left 320 columns.
#pragma once
#include <cstdint>

namespace vorda {

struct SstvModemState {
  // Columns of the previous line where green, blue and red begin.
  int16_t s1 = 0, s2 = 0, s3 = 0;
  uint16_t drawn_width = 320;
  uint16_t pause_colour = 0;

  void reset() { *this = SstvModemState{}; }
};
extern SstvModemState sstv_modem;

// Timer counts per sample (set_line_clock at the standard rate), the first
// component's column and the line-length correction, all at entry.
inline constexpr uint16_t kModemPixelDivisor = 1090;
inline constexpr int16_t kModemTrim1 = -7;
inline constexpr int16_t kModemTrim2 = 0;
// Sync readings after a line start before the rest of a long pulse is
// taken as picture.
inline constexpr uint16_t kSyncSkipReads = 100;
// Value the line store holds before the first line arrives.
inline constexpr uint8_t kLineStoreFill = 216;

// Called by the main loop for mode 25. Returns at once when a key waits.
void colour_sstv_modem_receive();

// Pieces of the screen, for the tests.
// Bytes 0..2 of line-store entries 0..2000 := 216.
void fill_line_store();
// One sample: store, paint from the previous line, line start on a sync pulse.
void modem_sample();
// Line start: swap the line bytes and place the three components from the
// length of the line just stored.
void modem_line_start();
void draw_modem_panel();
// Handles the last key; false when it leaves the screen.
bool handle_modem_key();
// A colour component as painted: the stored values run one above the
// converter's (1..32) and the line store starts filled with 216, neither of
// which fits a 5-bit field.
uint16_t component(uint8_t stored);

// (red, green, blue) → (blue, red, green) for every pixel of rows 0..last_row
// over x = 0..width − 1, each finished row marked at (mark_x, row). A key
// stops it after the current row and stays waiting.
void rotate_colours(int last_row, int width, int mark_x);

}  // namespace vorda
