// The colour fax receive screen.
#include "receive/fax_colour.h"

#include <string>

#include "core/config.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/state_dump.h"
#include "files/saving.h"
#include "input/detect.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/bios.h"
#include "pc/graph.h"
#include "receive/common.h"
#include "receive/sstv_modem.h"
#include "tools/picture_tools.h"
#include "viewers/show.h"

namespace vorda {

FaxColourState fax_colour;

namespace {

constexpr uint16_t kTitleColour = 0x7FE0;
constexpr uint16_t kTopLineColour = 0x0100;
constexpr uint8_t kScanAltS = 31, kScanAltV = 47, kScanAltY = 21;

bool is_hamcom() { return config.modemtype == 3; }

void draw_interlace_text() {
  const int h = H();
  fill_black(0, h - 10, 120, h);
  text_at(1, h - 10, kStatusGreen, "INTERLACE: " + interlace_text(core.interlace));
}

void next_interlace() {
  core.interlace = static_cast<uint8_t>(core.interlace + 1);
  if (core.interlace > 6) core.interlace = 1;
  draw_interlace_text();
}

void pause_reception() {
  fax_pause("Space: Pause off");
  core.key_ch = kKeyRedraw;
}

void register_dump() {
  add_state_dump("fax_colour", [] {
    return "fax_colour_component=" + std::to_string(fax_colour.component) + "\n";
  });
}

// The screen loop; returns when a key leaves the screen.
void run_screen() {
  bool new_pass_status = false;
  for (;;) {
    receive_on();
    if (new_pass_status) {
      draw_colour_fax_status();
      new_pass_status = false;
    }
    if (rx.start_wait_armed) {
      if (!pc::key_waiting()) {
        set_draw_colour(kStatusGreen);
        wait_fax_start();
        if (detect.start_found && !pc::key_waiting()) {
          phasing();
          if (detect.phasing_trim != 0) draw_rx_timer_offset();
        }
      }
      rx.start_wait_armed = false;
      listen_for_stop_tone();
    }
    bool saved = false;
    while (!pc::key_waiting()) {
      if (colour_fax_sample()) {
        saved = true;
        break;
      }
    }
    if (saved) {
      new_pass_status = true;
      continue;
    }
    read_key_extended();
    next_input();
    if (!handle_colour_fax_key()) return;
    if (core.key_ch == kKeyRedraw) restart_colour_fax(false);
  }
}

}  // namespace

void draw_colour_fax_status() {
  const int w = W(), h = H();
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
  text_at(1, h - 30, kTitleColour, "RECEIVE COLOR");
  text_at(1, h - 20, kTitleColour, "FAX " + std::to_string(modes.lpm) + " LPM");
  text_at(1, h - 10, kStatusGreen, "INTERLACE: " + interlace_text(core.interlace));
  text_at(150, h - 30, kStatusGreen,
          "aF10:  TX.      C:Clear screen   L: Load picture   Esc: Exit DOS");
  text_at(150, h - 20, kStatusGreen,
          "Z: Cursor home  M: Modes.   R: Man.sync    P: Change palette");
  fill_black(500, h - 10, w, h);
  text_at(130, h - 10, kStatusGreen,
          "B: Interlace    aI: Dump pic. on disk   Tab: Source " + interface_name());
}

void restart_colour_fax(bool clear) {
  if (clear) {
    pc::graph::clear_device();
    rx.picture_restarted = false;
  }
  fax_colour.component = 1;
  receive_on();
  draw_colour_fax_status();
  set_draw_colour(kTopLineColour);
  pc::graph::line(0, 0, W(), 0);
  set_rx_column(0);
  set_rx_row(0);
  rx.repeat_counter = 0;
}

namespace {

// The picture ends on its stop signal as it does when the screen is full:
// saved (autosave on, under a name asked for) and cleared, then the wait
// for the next start signal. What the stop signal painted is taken back
// first; with autosave off the picture stays until the next one.
void end_colour_picture(bool full) {
  if (!full) undo_stop_signal();
  if (core.colour_fax_autosave) {
    core.file_context = 0;
    save_picture(0, 0, static_cast<int16_t>(W()), 450);
    core.sstv_slot = 1;
    core.sstv_cell_x = 0;
    core.sstv_cell_y = 0;
    pc::graph::clear_device();
    set_rx_column(1);
    set_rx_row(1);
  }
  rx.start_wait_armed = true;
}

}  // namespace

bool colour_fax_sample() {
  const uint16_t before = rx_column();
  rephase_if_due();
  if (rx_column() != before) rx.stop_watch.line_start();
  read_sample();
  const uint8_t level = static_cast<uint8_t>(sampling.level & 31);
  const uint16_t column = rx_column();
  if (column < kLineStoreEntries) rx.line_store[column][fax_colour.component] = level;
  const uint8_t red = line_store_byte(column, 0);
  const uint8_t green = line_store_byte(column, 1);
  const uint8_t blue = line_store_byte(column, 2);
  wait_pixel();
  const size_t mark = rx.paint_log.mark();
  rx.paint_log.record(column, rx_row());
  pc::graph::put_pixel(column, rx_row(),
                       RealColor(rgb15(component(red), component(green), component(blue))));
  rx.stop_watch.sample(level, mark);
  if (rx.stop_watch.heard()) {
    end_colour_picture(false);
    return true;
  }

  if (line_tick()) {
    rx.stop_watch.line_start();
    fax_colour.component = static_cast<uint8_t>(fax_colour.component + 1);
    bool advanced = false;
    if (fax_colour.component > 2) {
      fax_colour.component = 0;
      advance_row();
      advanced = true;
    }
    set_rx_column(0);
    if (advanced && rx_row() > H() - 31) {
      if (core.colour_fax_autosave) {
        end_colour_picture(true);
        wait_line_boundary();
        return true;
      }
      scroll_quarter();
      wait_line_boundary();
    }
  }
  set_rx_column(static_cast<uint16_t>(rx_column() + 1));
  return false;
}

bool handle_colour_fax_key() {
  const uint8_t ch = core.key_ch, s = core.key_scan;
  const int w = W(), h = H();
  if (receive_manual_tone_key()) return true;
  if (ch == 'Z' || ch == 'z') {
    // Home, and then out: its scan code is one of the leave keys.
    set_rx_column(0);
    set_rx_row(0);
    return false;
  }
  if (ch == 0 && s == scan::F9) {
    edit_qso_partners();
    return false;
  }
  if (is_fax_leave_key(ch, s)) return false;
  note_handled_key();

  if (const int d = main_row_digit(ch, s); d >= 1 && d <= 6) {
    core.interlace = static_cast<uint8_t>(d);
    draw_interlace_text();
    return true;
  }
  if (const int d = keypad_digit(ch, s); d >= 1 && d <= 6) {
    next_interlace();
    return true;
  }
  if (ch == 224 && (s == scan::Right || s == scan::Left)) {
    handle_rx_timer_offset_key(ch, s, +1, -1);
    return true;
  }
  switch (ch) {
    case 'B': case 'b': next_interlace(); return true;
    case ' ': pause_reception(); return true;
    case 'P': case 'p': rotate_colours(h - 42, w, w - 2); return true;
    case 'R': case 'r': manual_line_sync(0, 0, 0); return true;
    case 'C': case 'c': restart_colour_fax(true); return true;
    case 'S': case 's':
      phasing();
      core.key_ch = 0;
      core.key_scan = 0;
      return true;
    default: break;
  }
  if (ch != 0) return true;
  switch (s) {
    case kScanAltV:
      show_pictures(0);
      set_rx_row(0);
      break;
    case scan::AltI:
      fill_black(w - 5, 0, w, h - 30);
      wait_line_boundary();
      pause_reception();
      break;
    case kScanAltS:
      core.colour_fax_autosave = !core.colour_fax_autosave;
      detect.aborted = false;
      wait_line_boundary();
      core.key_ch = kKeyRedraw;
      break;
    case kScanAltY:
      forget_loaded_picture();
      set_rx_column(0);
      set_rx_row(0);
      rx.picture_restarted = true;
      break;
    default: break;
  }
  return true;
}

void colour_fax_receive() {
  if (pc::key_waiting()) return;
  core.transmit_done = false;  // the fax picture sent last is gone from the screen
  register_dump();
  register_detection_dump();
  if (is_hamcom()) hamcom_setup();
  fill_line_store();
  set_mode_parameters(core.mode);
  set_pixel_step();
  rx.start_wait_armed = true;
  open_graphics();
  restart_colour_fax(true);
  run_screen();
  if (is_hamcom()) hamcom_restore(hamcom.saved_port61);
  close_graphics();
  core.key_pending = true;
}

}  // namespace vorda
