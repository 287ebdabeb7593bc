// The key dispatcher that runs between two receive screens.
#include "core/config.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "input/calibrate.h"
#include "input/mode_keys.h"
#include "pc/bios.h"
#include "station/main.h"
#include "tools/picture_tools.h"
#include "transmit/screens.h"
#include "viewers/document.h"

namespace vorda {

namespace {

void clear_last_key() {
  core.key_ch = 0;
  core.key_scan = 0;
}

// "L": the picture tools, which hand back the key that ended them. The
// dispatcher acts on it as on a key a receive screen returned with (a mode
// key, the transmit keys, "M", "?"); any other key, Esc included, only
// ends the tools, so the receive screen comes back rather than the program
// ending from a "Press any key to continue".
void run_picture_tools() {
  core.file_context = 0;
  picture_tools(1);
  core.tx_pictures_override = false;
  core.pixel_column = 0;
  core.pixel_row = 0;
  const uint8_t c = core.key_ch;
  const bool extended = c == 0 && core.key_scan != 0;
  if (!extended && c != 'M' && c != 'm' && c != '?') clear_last_key();
}

// What a mode key of the dispatcher's table sets. set_up: the mode set-up
// runs at once; 0 in direction/hint/interlace leaves that value alone.
struct TableKey {
  uint8_t scan;
  uint8_t mode;
  bool set_up;
  uint8_t direction;
  uint16_t hint;
  uint8_t interlace;
};
constexpr TableKey kModeKeys[] = {
    {scan::F1, 1, true, 1, 1, 1},       {scan::F2, 2, true, 1, 2, 5},
    {scan::F3, 3, true, 1, 3, 1},       {scan::F4, 4, true, 1, 4, 0},
    {scan::F5, 15, true, 200, 5, 0},    {scan::F6, 16, true, 201, 6, 0},
    {scan::F7, 27, false, 0, 0, 0},     {scan::F8, 28, false, 0, 0, 0},
    {scan::CtrlF1, 17, true, 1, 11, 1}, {scan::CtrlF2, 18, true, 1, 12, 6},
    {scan::CtrlF3, 19, true, 1, 13, 3}, {scan::CtrlF4, 20, true, 1, 14, 3},
    {scan::CtrlF5, 30, false, 202, 17, 0}, {scan::CtrlF6, 29, false, 202, 26, 0},
    {scan::CtrlF7, 25, false, 202, 17, 0}, {scan::CtrlF8, 26, false, 202, 18, 0},
    {scan::AltF3, 7, true, 2, 3, 2},    {scan::AltF4, 8, true, 1, 3, 2},
};

bool is_transmit_key(uint8_t s) {
  return s == scan::F10 || s == scan::AltF10 || s == scan::CtrlF10 || s == scan::ShiftF10 ||
         s == scan::F12;
}

void table_key() {
  const uint8_t s = core.key_scan;
  for (const TableKey& k : kModeKeys) {
    if (k.scan != s) continue;
    core.mode = k.mode;
    core.second_mode = k.mode;
    if (k.set_up) set_mode_parameters(k.mode);
    if (k.direction != 0) core.display_direction = k.direction;
    if (k.hint != 0) core.tx_format_hint = k.hint;
    if (k.interlace != 0) core.interlace = k.interlace;
    switch (s) {
      case scan::F4: clear_last_key(); break;
      case scan::F5:
        core.sstv_slot = 1;
        core.sstv_cell_w = static_cast<uint16_t>(screen.maxx / 4);
        core.sstv_cell_h = static_cast<uint16_t>(screen.maxy / 3 - 10);
        core.sstv_cell_x = core.sstv_cell_y = 0;
        break;
      case scan::F6:
        core.sstv_slot = 1;
        core.sstv_cell_w = static_cast<uint16_t>(screen.maxx / 2);
        core.sstv_cell_h = 290;
        core.sstv_cell_x = core.sstv_cell_y = 0;
        core.key_ch = 0;
        break;
      case scan::CtrlF2: core.colour_fax_autosave = true; break;
      case scan::CtrlF5:
      case scan::CtrlF6:
      case scan::CtrlF7:
      case scan::CtrlF8:
        core.sstv_slot = 1;
        core.sstv_cell_x = core.sstv_cell_y = 0;
        break;
      default: break;
    }
    return;
  }
  if (s == scan::AltF9) {
    clear_last_key();
  } else if (s == scan::AltZ) {
    calibrate_timer_offset();
    core.key_ch = kKeyConsumed;
  } else if (is_transmit_key(s)) {
    transmit_keys();
  }
}

}  // namespace

void transmit_keys() {
  if (is_satellite(core.mode)) return;
  const uint8_t s = core.key_scan;
  core.file_context = (s == scan::F10 || s == scan::AltF10) ? 255 : 1;
  core.key_ch = s == scan::CtrlF10 ? '-' : 0;
  core.key_scan = scan::F1;
  // The screens' Alt+K is the picture tools' window tool, which sits above them.
  transmit_hooks.window_tool = window_tool;
  const uint8_t m = core.second_mode;
  if (is_fax(m)) {
    fax_transmit_loop();
  } else if (is_sstv(m)) {
    sstv_transmit_loop();
  }
}

void dispatch_key() {
  do {
    core.saved_direction = core.display_direction;
    nosound();
    core.old_mode = core.mode;
    if (!core.key_pending) read_key();
    core.key_pending = false;

    if (core.key_ch == 'L' || core.key_ch == 'l') run_picture_tools();
    if (core.key_ch == 'M' || core.key_ch == 'm') {
      select_mode_menu();
      core.key_ch = 0;
    } else if (core.key_ch == '?') {
      open_graphics();
      show_documentation();
      clear_last_key();
      core.pixel_column = 0;
      core.pixel_row = 0;
      close_graphics();
    }

    if (core.key_ch == 0 && core.key_scan != 0) {
      table_key();
      if (core.key_ch == 0 || core.key_scan != 0) mode_key(0);
      if (core.mode != core.old_mode) {
        set_mode_parameters(core.mode);
        program_receive_line_clock();
        core.sstv_slot = 1;
        clear_last_key();
      }
    }
    core.key_scan = 0;
  } while (pc::key_waiting());
}

}  // namespace vorda
