// Mode numbers and their timing (the mode keys are in input/mode_keys.h).
//
// A picture line lasts a fixed number of BIOS ticks while timer channel 0
// runs at reload value T: line time = ticks per line × T / 1193182 s. The
// table below holds the T of each mode; the configured RX/TX timer offsets
// trim it to the station's real crystal.
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

// Which receive screen a mode number selects in the main loop.
enum class ScreenKind : uint8_t {
  none, bw_fax, geostationary, orbiting, bw_sstv, colour_sstv_modem, colour_sstv, colour_fax
};
ScreenKind screen_for_mode(uint8_t mode);

// One row of the mode table. ticks_per_line/base_reload are 0 where the
// mode set-up leaves the previous values in force.
struct ModeTiming {
  uint8_t mode;
  uint8_t label_row;
  uint16_t lpm;
  uint8_t ticks_per_line;
  uint16_t base_reload;
};
// nullptr for a mode number without a row (9..14, 31..48).
const ModeTiming* mode_timing(uint8_t mode);
// Line time in seconds of a mode with its own timing; 0 otherwise.
double line_time_seconds(uint8_t mode);

// The label table, rows 1..22 (22-character texts; empty outside 1..22).
std::string mode_label(int row);
// The label row of a mode number (0 when it has none).
int label_row_for_mode(uint8_t mode);

// Row of the tone/timer table whose tones and offsets a mode uses (0: none,
// the previous values stay), and the row whose column 5 gives its input
// selection (0: keep the current selection).
int timer_row_for_mode(uint8_t mode);
int input_row_for_mode(uint8_t mode);

struct ModeState {
  uint16_t lpm = 0;
  uint8_t ticks_per_line = 9;
  uint16_t base_reload_rx = 0;
  uint16_t base_reload_tx = 0;
  int16_t start_tone = 0;
  int16_t stop_tone = 0;
  int16_t rx_offset = 0;
  int16_t tx_offset = 0;
  // Value last given to set_line_clock (recorded by set_line_clock itself).
  uint16_t reload_in_use = 0;

  // Colour SSTV receive parameters (set_colour_sstv_receive; tuned in the screen).
  int16_t trim1 = 0;
  int16_t trim2 = 0;
  uint16_t pixel_divisor = 0;
  uint16_t line_length = 320;
  uint16_t sstv_lines = 0;  // 400 for mode 34, else 0 (the screen's own default)

  void reset() { *this = ModeState{}; }
};

extern ModeState modes;

// The mode set-up: LPM, ticks per line, base reload RX and TX, tones and offsets.
void set_mode_parameters(uint16_t mode);
// base reload RX + RX timer offset, as a 16-bit reload value.
uint16_t receive_reload();

void set_colour_sstv_receive();

// The mode number a typed menu value selects (9..14 → 25..30, 31/32 → 15/16).
uint8_t menu_mode_for_value(int value);

}  // namespace vorda
