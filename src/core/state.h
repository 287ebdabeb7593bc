// Program-wide state of VORDA53 that the screens share.
//
// The station has no event loop: every screen runs its own polling loop and
// talks to the others only through the last key, the current mode and the
// handful of flags below. They live in one plain struct so that a test can
// put the whole program back to its start-up state with reset().
#pragma once
#include <cstdint>
#include <string>

namespace vorda {

// Internal character codes that screens leave in the last key.
inline constexpr uint8_t kKeyRedrawResync = 83;   // 'S': redraw status and re-sync
inline constexpr uint8_t kKeyToneSent = 218;      // a manual tone was sent
inline constexpr uint8_t kKeyRedraw = 219;        // redraw the screen and continue
inline constexpr uint8_t kKeyRestartViewer = 220; // restart after a viewer
inline constexpr uint8_t kKeyRestartRotated = 222;
inline constexpr uint8_t kKeyConsumed = 255;      // the key was used up

// Scan codes of the keys the core reacts to.
namespace scan {
inline constexpr uint8_t Esc = 1, AltI = 23, AltZ = 44, F1 = 59, F2 = 60, F3 = 61, F4 = 62,
                         F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67, F10 = 68, Home = 71,
                         Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80,
                         PgDn = 81, Ins = 82, Del = 83, ShiftF10 = 93, CtrlF1 = 94,
                         CtrlF2 = 95, CtrlF3 = 96, CtrlF4 = 97, CtrlF5 = 98, CtrlF6 = 99,
                         CtrlF7 = 100, CtrlF8 = 101, CtrlF10 = 103, AltF3 = 106, AltF4 = 107,
                         AltF7 = 110, AltF8 = 111, AltF9 = 112, AltF10 = 113, CtrlLeft = 115,
                         CtrlRight = 116, Alt1 = 120, Alt2 = 121, Alt3 = 122, Alt4 = 123,
                         Alt5 = 124, Alt6 = 125, F12 = 134;
}  // namespace scan

struct CoreState {
  // Last key: character code (0 for an extended key), scan code (0 for an
  // ordinary key), whether it was read as an extended key, and whether a
  // screen returned with it already recorded.
  uint8_t key_ch = 0;
  uint8_t key_scan = 0;
  bool key_extended = false;
  bool key_pending = false;

  uint8_t mode = 0;         // current mode 1..48
  uint8_t second_mode = 0;  // transmit screens and file menus
  uint8_t old_mode = 0;     // mode at the start of the dispatcher pass

  uint8_t display_direction = 1;  // 1 top-down, 2 rotated 180, 200/201 B/W SSTV, 202 colour SSTV
  uint8_t saved_direction = 1;    // copy taken at each dispatcher pass
  uint16_t tx_format_hint = 2;    // left by the last mode key

  // B/W and colour SSTV picture cells.
  uint8_t sstv_slot = 1;
  uint16_t sstv_cell_w = 0, sstv_cell_h = 0;
  uint16_t sstv_cell_x = 0, sstv_cell_y = 0;

  // Receive position and layout shared by the fax-like screens.
  int16_t pixel_column = 0;
  int16_t pixel_row = 0;
  uint8_t interlace = 2;
  bool negative_picture = false;
  bool colour_fax_autosave = false;
  // The picture now arriving has been saved automatically; a start found
  // by the interface drivers clears it for the next picture.
  bool autosave_done = false;

  // 0 receive, 1 or 255 transmit, 5 file list, 150 quiet save, 233 transmit-picture save.
  uint8_t file_context = 0;
  bool tx_pictures_override = false;  // the file list shows the transmit-pictures directory
  bool abort_flag = false;            // the operator cancelled a file choice or a drawing
  // Set when a fax transmit screen ends (the B/W fax screen then returns at
  // once); composing a picture, a receive screen and the SSTV transmit
  // screens clear it. Here rather than with the engines: the composer,
  // below them, clears it too.
  bool transmit_done = false;

  // Sampling settings that start-up and the configuration set and the
  // interface drivers read (and change in memory: Tab steps the input).
  uint16_t delay_unit = 10;        // bus_speed div 3 + 1
  uint8_t input_selection = 1;     // 0 none, 1..4 the VORDA inputs
  uint16_t variant_and_mask = 124; // printer-port variant (type 4)
  uint16_t variant_xor = 31;
  uint16_t variant_shift = 2;

  // Station settings derived from the configuration.
  bool callsign_configured = true;  // false when the file had no callsign
  int32_t contest_number = 0;       // VORDA53.CST
  uint16_t catalog_page_size = 144; // transmit catalog browser: 72 with RX_pic_move
  bool geo_beep = false;            // geostationary: beep on start/stop signals
  bool geo_autosave = false;
  bool geo_milling = false;
  bool geo_timed_save = false;
  bool screen_image_exists = false; // SCRIMAGE.IMG holds the last colour SSTV picture

  // Battery-clock values filled by read_clock(), and the date text made from them.
  uint16_t clock_hour = 0, clock_minute = 0, clock_second = 0;
  uint16_t clock_day = 0, clock_month = 0, clock_year = 0;
  std::string date_text;  // "YYMMDD  HH:MM"
  bool dos_clock_restored = false;  // the last restore_dos_clock: DOS took date and time

  uint16_t last_line_index = 0;  // line clock: tick count div ticks per line at the last line

  // The initial state of a run, before the configuration is read.
  void reset() { *this = CoreState{}; }
};

extern CoreState core;

}  // namespace vorda
