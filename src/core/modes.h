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

// The families of the mode numbers, in number order. The colour numbers
// 17..32 mirror 1..16 (they share the tone/timer rows and the labels).
enum class ModeFamily : uint8_t {
  none,              // 0 and every number above the table
  bw_fax,            // 1..6
  satellite,         // 7 geostationary (WEFAX), 8 orbiting (APT)
  bw_sstv,           // 9..16; 15 and 16 (8 s, 32 s) have a screen
  colour_fax,        // 17..22
  colour_satellite,  // 23, 24: the colour numbers of 7 and 8
  colour_sstv,       // 25..48; 25 the modem screen, 26..30 the colour screen
};

// Which of the configured picture folders a mode's pictures go to (the
// receive or the transmit field of the configuration by the use).
enum class PictureFolder : uint8_t {
  none, bw_fax, geostationary, orbital, colour_fax, bw_sstv, colour_sstv
};

// One row per mode number 1..48: every figure the program keeps per mode.
struct ModeRow {
  uint8_t mode;
  ModeFamily family;
  ScreenKind screen;
  uint8_t label_row;  // row of the label table (0: none); mode_label gives the name
  uint8_t timer_row;  // row of the tone/timer table with its tones and offsets (0: none)
  uint8_t tone_column;  // its start tone's column: 1 (stop tone in 2) or 3 (stop in 4)
  uint8_t input_row;  // row whose column 5 selects its input (0: keep the current one)
  // The line clock: a line lasts ticks_per_line × base_reload / 1193182 s.
  // own_timing: the mode set-up puts these in force (otherwise it leaves
  // the previous values); lpm 0 leaves the LPM alone.
  bool own_timing;
  uint16_t lpm;
  uint8_t ticks_per_line;
  uint16_t base_reload;
  // Colour SSTV receive figures (set_colour_sstv_receive), when colour_receive.
  bool colour_receive;
  int16_t trim1, trim2;
  uint16_t pixel_divisor;
  uint16_t sstv_lines;  // 0: the screen's own default
  // The configured folders of its pictures: received (file list and saves),
  // to transmit, and written by the automatic saves.
  PictureFolder receive_folder, transmit_folder, autosave_folder;
};
inline constexpr uint8_t kLastMode = 48;
// The row of a mode number, nullptr outside 1..48.
const ModeRow* mode_row(uint8_t mode);
ModeFamily mode_family(uint8_t mode);

// The families, and the groups of them the program asks about.
inline bool is_bw_fax(uint8_t m) { return mode_family(m) == ModeFamily::bw_fax; }
inline bool is_satellite(uint8_t m) { return mode_family(m) == ModeFamily::satellite; }
inline bool is_geostationary(uint8_t m) { return m == 7; }
inline bool is_orbiting(uint8_t m) { return m == 8; }
inline bool is_colour_fax(uint8_t m) { return mode_family(m) == ModeFamily::colour_fax; }
inline bool is_colour_satellite(uint8_t m) { return mode_family(m) == ModeFamily::colour_satellite; }
inline bool is_bw_sstv(uint8_t m) { return mode_family(m) == ModeFamily::bw_sstv; }
inline bool is_colour_sstv(uint8_t m) { return mode_family(m) == ModeFamily::colour_sstv; }
// B/W fax and the satellites (1..8): the B/W half of the fax numbers.
inline bool is_bw_fax_or_satellite(uint8_t m) { return is_bw_fax(m) || is_satellite(m); }
// Colour fax and its satellite numbers (17..24).
inline bool is_colour_fax_or_satellite(uint8_t m) {
  return is_colour_fax(m) || is_colour_satellite(m);
}
// Every fax number (1..8, 17..24) and every SSTV number (9..16, 25..48).
inline bool is_fax(uint8_t m) { return is_bw_fax_or_satellite(m) || is_colour_fax_or_satellite(m); }
inline bool is_sstv(uint8_t m) { return is_bw_sstv(m) || is_colour_sstv(m); }

// Two thresholds of the numbering that are no family: the mode menu and
// the SSTV mode detection stop at 35 and up; the screen image (SCRIMAGE.IMG)
// and its quarter turns belong to 15 and up (the B/W SSTV screens and every
// number after them), not to the fax numbers below.
inline bool is_beyond_mode_menu(uint8_t m) { return m >= 35; }
inline bool uses_screen_image(uint8_t m) { return m >= 15; }

ScreenKind screen_for_mode(uint8_t mode);

// The row of a mode with its own line clock, nullptr for a mode without
// (9..16, 23..25, 31..48).
const ModeRow* mode_timing(uint8_t mode);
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
