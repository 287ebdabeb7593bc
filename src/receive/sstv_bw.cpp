// The B/W SSTV receive screen.
#include "receive/sstv_bw.h"

#include <algorithm>

#include "core/config.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/saving.h"
#include "input/detect.h"
#include "input/mode_keys.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/bios.h"
#include "pc/graph.h"
#include "receive/common.h"
#include "tools/picture_tools.h"
#include "viewers/show.h"

namespace vorda {

BwSstvState sstv_bw;
SstvSettings sstv_settings;

void load_sstv_settings() {
  if (sstv_settings.loaded) return;
  sstv_settings.loaded = true;
  sstv_settings.autostart = config.autostartflag != 0;
  sstv_settings.autosave = config.autosave != 0;
}

namespace {

constexpr uint16_t kTextColour = 0x02E0;
// Pixel steps at the standard timer rate: about 0.35 ms (8 s) and 0.38 ms (32 s).
constexpr uint16_t kStep8s = 850, kStep32s = 900;
// A picture start needs this long a sync run, and this many lines behind it.
constexpr uint16_t kLineSyncRun = 6, kLineMinColumn = 80;
constexpr uint16_t kPictureSyncRun = 50, kPictureMinRows = 20;
// About ten seconds of BIOS ticks at the standard rate.
constexpr uint32_t kQuietTicks = 180;

bool is_hamcom() { return config.modemtype == 3; }
bool eight_seconds() { return core.mode == 15; }
uint8_t cell_count() { return eight_seconds() ? 12 : 2; }

// Step 2 of the screen: also where F5, F6 and a detected B/W mode restart it.
void start_screen() {
  pc::graph::clear_device();
  if (core.key_scan == scan::F5) core.mode = 15;
  if (core.key_scan == scan::F6) core.mode = 16;
  set_mode_parameters(core.mode);
  set_colour_sstv_receive();
  core.key_ch = 0;
  core.key_scan = 0;
  set_draw_colour(kTextColour);
  forget_loaded_picture();
  set_rx_column(0);
  set_rx_row(0);
  sstv_bw.row_limit = eight_seconds() ? 150 : 300;
  sstv_bw.column_limit = core.sstv_cell_w;
  clocks.pixel_step = eight_seconds() ? kStep8s : kStep32s;
  core.sstv_slot = 0;
  set_line_clock(0xFFFF);
  sstv_bw.sync_run = 0;
  sstv_bw.last_activity = pc::bios_ticks();
  core.sstv_cell_x = 0;
  core.sstv_cell_y = 0;
  receive_on();
}

void leave_screen() {
  if (is_hamcom()) hamcom_restore(hamcom.saved_port61);
  close_graphics();
  core.key_pending = true;
}

void save_screen() {
  const uint8_t direction = core.display_direction;
  core.display_direction = 1;
  core.file_context = 0;
  const int16_t bottom = static_cast<int16_t>(eight_seconds() ? H() - 30 : 260);
  save_picture(0, 0, static_cast<int16_t>(W()), bottom);
  core.sstv_slot = 1;
  forget_loaded_picture();
  set_rx_column(0);
  set_rx_row(0);
  core.key_ch = 0;
  core.key_scan = 0;
  core.display_direction = direction;
}

bool is_leave_key(uint8_t ch, uint8_t s) {
  if (ch == '?' || ch == 'L' || ch == 'l' || ch == 'M' || ch == 'm' || ch == 27) return true;
  if (ch != 0) return false;
  return s == scan::AltZ || (s >= scan::F1 && s <= scan::F4) || s == scan::F7 || s == scan::F8 ||
         s == scan::F10 || (s >= 84 && s <= 113) || s == scan::F12;
}

// Runs the mode detection and acts on its result: true when the screen
// must start again (a B/W mode), with sstv_bw.leave set for a colour mode.
// switch_here: the colour mode is set here (after the quiet time); else the
// detected mode's key goes to the dispatcher (the A key).
bool detect_and_switch(bool switch_here) {
  detect_sstv_mode();
  // The detection ran the timer at the standard rate, which is also the
  // rate of this screen; the receive reload stays the one the mode set.
  modes.reload_in_use = receive_reload();
  sstv_bw.last_activity = pc::bios_ticks();
  if (pc::key_waiting() || !detect.found) return false;
  const uint8_t found = core.key_scan;
  if (switch_here) {
    mode_key(1);
    set_colour_sstv_receive();
  }
  if (found == scan::F5 || found == scan::F6) {
    // set_colour_sstv_receive clears the key in 32 s mode; the restart
    // needs to know which B/W mode was heard.
    core.key_ch = 0;
    core.key_scan = found;
    return true;
  }
  sstv_bw.leave = true;
  return false;
}

// Handles one key; false when it leaves the screen.
bool handle_key() {
  const uint8_t ch = core.key_ch, s = core.key_scan;
  if (receive_manual_tone_key()) {
    note_handled_key();
    return true;
  }
  if (is_leave_key(ch, s)) return false;
  note_handled_key();
  if (ch == 0) {
    switch (s) {
      case scan::F5:
      case scan::F6: start_screen(); return true;
      case scan::AltI: save_screen(); return true;
      case 47:  // Alt+V
        show_pictures(0);
        set_rx_row(0);
        return true;
      case scan::F9: edit_qso_partners(); return true;
      default: return true;
    }
  }
  switch (ch) {
    case 'A':
    case 'a':
      core.key_ch = 0;
      core.key_scan = 0;
      if (detect_and_switch(false)) {
        start_screen();
        return true;
      }
      if (sstv_bw.leave) return false;
      // Ended by a key: the detection left it waiting for this screen.
      return true;
    case 'C':
    case 'c':
      core.sstv_cell_x = 0;
      core.sstv_cell_y = 0;
      core.sstv_slot = 1;
      pc::graph::clear_device();
      set_rx_column(1);
      set_rx_row(1);
      return true;
    case 'N':
    case 'n':
      set_rx_column(1);
      set_rx_row(1);
      return true;
    case '+':
    case '-':
      if (config.contestflag) {
        adjust_contest_number();
        core.key_ch = 0;
      }
      return true;
    case ' ': fax_pause("Space: Pause off"); return true;
    case 9: next_input(); return true;
    default: return true;
  }
}

// The receive loop; ends when a key waits or the mode detection hands over.
void receive_loop() {
  for (;;) {
    wait_pixel();
    read_sample();
    const uint16_t v = static_cast<uint16_t>(sampling.level & 31);
    pc::graph::put_pixel(core.sstv_cell_x + rx_column(), core.sstv_cell_y + rx_row(),
                         RealColor(static_cast<uint16_t>(v * 1024 + v * 32 + v)));
    const bool quiet = bw_sstv_after_sample(sync_present());
    if (quiet && sstv_settings.autostart) {
      if (detect_and_switch(true)) start_screen();
      if (sstv_bw.leave) return;
    }
    if (pc::key_waiting()) return;
  }
}

}  // namespace

void bw_sstv_cell_position(uint8_t slot, uint16_t& x, uint16_t& y) {
  if (core.mode == 15) {
    x = static_cast<uint16_t>((W() / 4) * (slot % 4));
    y = static_cast<uint16_t>((slot / 4) * core.sstv_cell_h);
  } else {
    x = static_cast<uint16_t>(slot == 1 ? W() / 2 : 0);
    y = 0;
  }
}

void bw_sstv_cell_rectangle(uint8_t slot, int& x1, int& y1, int& x2, int& y2) {
  // The cells of the gallery end above the status area.
  const int bottom = H() - 35;
  if (core.mode == 15) {
    x1 = (W() / 4) * (slot % 4);
    x2 = x1 + W() / 4;
    y1 = 150 * (slot / 4);
    y2 = std::min(y1 + 150, bottom);
  } else {
    x1 = slot == 1 ? W() / 2 : 0;
    x2 = x1 + W() / 2;
    y1 = 0;
    y2 = bottom;
  }
}

bool bw_sstv_after_sample(bool sync) {
  sstv_bw.sync_run = sync ? static_cast<uint16_t>(sstv_bw.sync_run + 1) : 0;
  if (sstv_bw.sync_run >= kLineSyncRun && rx_column() >= kLineMinColumn) {
    if (rx_row() < sstv_bw.row_limit) set_rx_row(static_cast<uint16_t>(rx_row() + 1));
    set_rx_column(0);
    if (sstv_bw.sync_run >= kPictureSyncRun && rx_row() > kPictureMinRows) {
      uint8_t next = static_cast<uint8_t>(core.sstv_slot + 1);
      if (next >= cell_count()) next = 0;
      int x1, y1, x2, y2;
      bw_sstv_cell_rectangle(next, x1, y1, x2, y2);
      fill_black(x1, y1, x2, y2);
      core.sstv_slot = next;
      set_rx_row(0);
      if (core.mode != 15) set_rx_column(0);
      bw_sstv_cell_position(next, core.sstv_cell_x, core.sstv_cell_y);
      if (core.sstv_cell_y > screen.maxy - core.sstv_cell_h - 10) {
        core.sstv_cell_x = 0;
        core.sstv_cell_y = 0;
      }
      sstv_bw.sync_run = 0;
    }
  }
  if (rx_column() <= sstv_bw.column_limit) {
    set_rx_column(static_cast<uint16_t>(rx_column() + 1));
    sstv_bw.last_activity = pc::bios_ticks();
    return false;
  }
  return pc::bios_ticks() > sstv_bw.last_activity + kQuietTicks;
}

void draw_bw_sstv_status() {
  const int w = W(), h = H();
  receive_on();
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
  fill_black(w - 100, h - 30, w, h - 20);
  text_at(1, h - 30, 0x7FE0, mode_label(label_row_for_mode(core.mode)));
  text_at(300, h - 30, kTextColour, "L: Load picture   Tab: Source " + interface_name());
  text_at(1, h - 20, kTextColour,
          "aF10: TX mode     F5: 8 Sec mode BW   F6: 32 Sec mode BW    Space: Pause");
  if (config.contestflag) {
    fill_black(w - 200, h - 10, w, h);
    text_at(1, h - 10, kTextColour,
            "aI: Save screen    C: Clear screen     N: Next picture    Contest qso no: " +
                right_aligned(core.contest_number, 5));
  } else {
    text_at(1, h - 10, kTextColour,
            "aI: Save screen    C: Clear screen     N: Next picture    M: Menu     Esc: EXIT");
  }
}

void bw_sstv_receive() {
  if (pc::key_waiting()) return;
  core.transmit_done = false;  // the fax picture sent last is gone from the screen
  load_sstv_settings();
  if (is_hamcom()) hamcom_setup();
  open_graphics();
  sstv_bw.leave = false;
  start_screen();
  for (;;) {
    draw_bw_sstv_status();
    receive_loop();
    if (sstv_bw.leave && !pc::key_waiting()) break;
    sstv_bw.leave = false;
    read_key();
    if (!handle_key()) break;
  }
  leave_screen();
}

}  // namespace vorda
