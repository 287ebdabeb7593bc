// The B/W fax receive screen.
#include "receive/fax_bw.h"

#include <algorithm>

#include "core/config.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/saving.h"
#include "input/detect.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/bios.h"
#include "pc/graph.h"
#include "receive/common.h"
#include "tools/picture_tools.h"
#include "viewers/show.h"

namespace vorda {

namespace {

// Receives a black-and-white fax picture sample by sample, painting as it goes, and answers keys
// until one leaves the screen. bw_fax_receive cycles through an optional wait for a start signal,
// receive_loop and handle_key. receive_loop gives control back when a key waits or when
// core.key_ch holds kKeyRedraw, which the picture-full and stop-signal paths set to get the status
// lines drawn again without a key being read. The position lives in core; rx carries the armed
// start wait and picture_restarted, which makes the saves take the whole picture area instead of
// ending at the current row.
constexpr uint16_t kLabelColour = 0x5EE0;
constexpr uint16_t kTextColour = 0x02E0;

bool is_hamcom() { return config.modemtype == 3; }

// The entry steps: also the target of the restart key (228).
void enter_screen() {
  if (is_hamcom()) hamcom_setup();
  rx.entry_interlace = core.interlace;
  rx.repeat_counter = 0;
  set_rx_column(0);
  set_rx_row(0);
  set_pixel_step();
  open_graphics();
  core.negative_picture = false;
  rx.logarithmic = false;
  rx.noaa_special = false;
  rx.start_wait_armed = true;
  rx.picture_restarted = false;
  // Row 0 must differ from previous_row, or interlace 2 would take the first line for the second
  // of a pair and average it with a stale line buffer.
  rx.previous_row = static_cast<uint16_t>(rx_row() + 1);
  core.colour_fax_autosave = true;
}

// Undoes enter_screen and leaves the key that ended the screen pending for the dispatcher. Display
// direction and interlace go back too, so choices made here do not carry over.
void leave_screen() {
  core.display_direction = 1;
  core.interlace = rx.entry_interlace;
  if (is_hamcom()) hamcom_restore(hamcom.saved_port61);
  close_graphics();
  core.key_pending = true;
}

void draw_autosave_state() {
  const int w = W(), h = H();
  // The field is blanked first because "ON" is shorter than "OFF" and would leave its last letter
  // standing.
  fill_black(w - 30, h - 20, w, h - 10);
  if (core.colour_fax_autosave) {
    text_at(w - 30, h - 20, kLabelColour, "ON");
  } else {
    text_at(w - 30, h - 20, kTextColour, "OFF");
  }
}

bool redraw_requested() { return core.key_ch == kKeyRedraw; }

// The stop signal ends the picture: what it painted is taken back, the
// picture is saved (autosave) and the screen waits for the next start
// signal, instead of painting the stop signal and whatever noise follows.
void end_fax_picture() {
  undo_stop_signal();
  const uint16_t row = rx_row();
  // At row 0 or 1 there is nothing worth a file, so the screen is neither saved nor cleared.
  if (core.colour_fax_autosave && row > 1) {
    // The rows received: the whole picture area once it has wrapped.
    const int h = H();
    int16_t top = 0, bottom = static_cast<int16_t>(rx.picture_restarted ? h - 30 : row);
    // The rotated picture grows upwards from maxy - 30, as plot_fax_sample places it. With maxy
    // 479, H() 480 and row 200, the band saved is 249 to 450.
    if (core.display_direction == 2 && !rx.picture_restarted) {
      top = static_cast<int16_t>(std::max(0, screen.maxy - 30 - row));
      bottom = static_cast<int16_t>(h - 30);
    }
    auto_save(0, top, static_cast<int16_t>(W()), bottom, kGraySave, "");
    pc::graph::clear_device();
    set_rx_column(1);
    set_rx_row(1);
  }
  rx.picture_restarted = false;
  rx.start_wait_armed = true;
  core.key_ch = kKeyRedraw;
  listen_for_stop_tone();
}

// The receive loop: one sample per pixel step until a key waits or a
// redraw is asked for.
void receive_loop() {
  for (;;) {
    read_pixel_mean(kFaxReadsPerPixel);
    // Taken before plotting, so that undoing back to this mark also removes the pixel of this very
    // sample.
    const size_t mark = rx.paint_log.mark();
    rx.gray = fax_gray(sampling.level);
    plot_fax_sample();
    // The watch gets the raw level, not rx.gray, so the negative and logarithmic settings cannot
    // distort the tone it measures.
    rx.stop_watch.sample(sampling.level, mark);
    if (rx.stop_watch.heard()) {
      end_fax_picture();
      return;
    }
    const uint16_t column = rx_column();
    rephase_if_due();
    // A changed column means rephase_if_due restarted the line clock; the watch must restart its
    // sample times with it.
    if (rx_column() != column) rx.stop_watch.line_start();
    if (line_tick()) {
      fax_line_start();
      rx.stop_watch.line_start();
    }
    set_rx_column(static_cast<uint16_t>(rx_column() + 1));
    if (pc::key_waiting() || redraw_requested()) return;
  }
}

void save_from_keyboard() {
  core.file_context = 0;
  // After a wrap or restart the rows below the current one still hold picture, so the whole area
  // is saved.
  const int16_t bottom = rx.picture_restarted ? static_cast<int16_t>(H() - 35)
                                              : static_cast<int16_t>(rx_row());
  save_picture(0, 0, static_cast<int16_t>(W()), bottom);
  rx.picture_restarted = false;
  forget_loaded_picture();
  wait_line_boundary();
}

// Handles one key of the screen; false when it leaves the screen.
bool handle_key() {
  const uint8_t ch = core.key_ch, s = core.key_scan;
  if (receive_manual_tone_key()) {
    note_handled_key();
    return true;
  }
  if (ch == 228) {
    // Restart the whole screen with the state of a fresh entry.
    close_graphics();
    if (is_hamcom()) hamcom_restore(hamcom.saved_port61);
    // Put back before enter_screen, which records the current factor as the entry value; otherwise
    // a factor chosen by key would become the one restored on exit.
    core.interlace = rx.entry_interlace;
    enter_screen();
    return true;
  }
  if (is_fax_leave_key(ch, s)) return false;
  note_handled_key();

  // Main-row and keypad digits share character codes and differ by scan code: the main row sets
  // the interlace factor, the keypad controls sampling, direction and gray scale.
  if (const int d = main_row_digit(ch, s); d >= 1 && d <= 7) {
    core.interlace = static_cast<uint8_t>(d);
    return true;
  }
  if (const int d = keypad_digit(ch, s); d >= 0) {
    switch (d) {
      case 0: case 1: case 3: case 5: case 9: stretched_sampling(d); break;
      case 2: core.display_direction = 1; break;
      case 8: core.display_direction = 2; break;
      case 4: rx.logarithmic = false; break;
      case 6: rx.logarithmic = true; break;
      case 7:
        if (modes.lpm == 240 || modes.lpm == 120) {
          apt_start_selector();
          rx.noaa_special = true;
        }
        break;
      default: break;
    }
    return true;
  }
  if (handle_rx_timer_offset_key(ch, s, +1, -1)) return true;

  switch (ch) {
    case 'B': case 'b':
      core.interlace = static_cast<uint8_t>(core.interlace + 1);
      // Factor 7 (1/3) is outside this cycle: 6 and 7 both step to 1.
      if (core.interlace > 6) core.interlace = 1;
      return true;
    case 'N': case 'n': core.negative_picture = true; return true;
    case 'P': case 'p': core.negative_picture = false; return true;
    case 'A': case 'a': fax_contrast_adjustment(); return true;
    case 'C': case 'c':
      pc::graph::clear_device();
      set_rx_column(1);
      set_rx_row(1);
      return true;
    case 'E': case 'e': rx.start_wait_armed = true; return true;
    case 'S': case 's': phasing(); return true;
    case 'R': case 'r': {
      int16_t d1, d2, d3;
      fax_guide_offsets(d1, d2, d3);
      manual_line_sync(d1, d2, d3);
      return true;
    }
    case ' ': fax_pause("Space: Pause OFF"); return true;
    case 9: next_input(); return true;
    default: break;
  }
  // Below, scan codes count only with character 0: 31 is also the plain S key, handled above as
  // phasing.
  if (ch != 0) return true;
  switch (s) {
    case scan::AltI: save_from_keyboard(); break;
    case 31:  // Alt+S
      core.colour_fax_autosave = !core.colour_fax_autosave;
      draw_autosave_state();
      wait_line_boundary();
      break;
    case 21:  // Alt+Y: the picture starts again at the top
      forget_loaded_picture();
      set_rx_column(0);
      set_rx_row(0);
      rx.picture_restarted = true;
      break;
    case 47:  // Alt+V
      show_pictures(0);
      rx.start_wait_armed = true;
      set_rx_row(0);
      break;
    case scan::F9: edit_qso_partners(); break;
    default: break;
  }
  return true;
}

}  // namespace

void draw_fax_status() {
  const int w = W(), h = H();
  set_draw_colour(kBlack);
  for (int i = 0; i <= 30; ++i) pc::graph::line(0, h - i, w, h - i);
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);

  const bool special = rx.noaa_special;
  text_at(1, h - 30, kLabelColour,
          special ? "NOAA special mode" : mode_label(label_row_for_mode(core.mode)));
  text_at(201, h - 30, kTextColour,
          std::string(special ? "   aI: Save screen   C: Clear     Tab: "
                              : "   aI: Save screen   L: Load picture  Tab: ") +
              interface_name());
  text_at(1, h - 20, kTextColour,
          "Intl: " + interlace_text(core.interlace) + "     R: Man.sync." + "   8: Display " +
              "\x18" + "     " + "2: Display " + "\x19" +
              (special ? " aS: Autosave" : "    aS: Autosave"));
  text_at(1, h - 10, kTextColour,
          special ? "B: Interlace  M: Menu     6: Log. graysc.   4: Lin. graysc.    P: Pos.  N: Neg."
                  : "B: Interlace  M: Menu     aF10: TX-mode      F9: QSO partner   P: Pos.  N: Neg.");
  draw_autosave_state();
  set_draw_colour(0x0100);
  pc::graph::line(0, 0, w, 0);
}

// Runs at each line boundary; true when the picture area was full. With maxy 479, row 448 still
// continues and row 449 triggers the autosave or the scroll.
bool fax_line_start() {
  advance_row();
  if (rx_row() <= screen.maxy - 31) return false;
  if (core.colour_fax_autosave) {
    auto_save(0, 0, static_cast<int16_t>(W()), static_cast<int16_t>(H() - 30), kGraySave, "");
    pc::graph::clear_device();
    set_rx_column(1);
    set_rx_row(1);
    // Clearing the page wiped the status lines too, so they are requested again. The start wait is
    // not armed, and reception goes straight on.
    core.key_ch = kKeyRedraw;
  } else {
    // Without autosave the last three quarters stay visible, and scroll_quarter also moves the row
    // back to match.
    scroll_quarter();
  }
  rx.repeat_counter = 0;
  rx.picture_restarted = true;
  // Saving or scrolling may have outlasted a line; the next row has to begin on a boundary or it
  // would be shifted sideways.
  wait_line_boundary();
  return true;
}

// Scales the pixel step by mul/div for a keypad digit. A digit that does not suit the mode returns
// false before anything is changed; 5 returns to the normal step and the entry interlace.
bool stretched_sampling(int digit) {
  const uint16_t lpm = modes.lpm;
  const bool fax_mode = is_bw_fax_or_satellite(core.mode);
  uint16_t mul = 1, div = 1;
  uint8_t interlace = 1;
  switch (digit) {
    case 0:
      if (lpm == 240) {
        mul = 15, div = 22;
      } else if (lpm == 120) {
        mul = 15, div = 34, interlace = 3;
      } else {
        return false;
      }
      break;
    case 1:
      if (!fax_mode) return false;
      div = 3;
      break;
    case 3:
      if (!fax_mode) return false;
      mul = 8, div = 30;
      break;
    case 9:
      if (lpm != 120) return false;
      mul = 7, div = 34;
      break;
    case 5:
      set_pixel_step();
      core.interlace = rx.entry_interlace;
      rx.noaa_special = false;
      return true;
    default:
      return false;
  }
  // Starts from the mode's own step, so repeated presses do not compound: pressing 1 twice still
  // gives a third, not a ninth.
  set_pixel_step();
  // The scaling is done in 16 bits, as the divisor is stored.
  const uint16_t scaled = static_cast<uint16_t>(clocks.pixel_step * mul);
  // A step of 3000 with 15/22 gives 45000 / 22 = 2045. The product keeps only its low 16 bits, so
  // with mul 15 steps up to 4369 pass without wrapping.
  clocks.pixel_step = static_cast<uint16_t>(scaled / div);
  if (clocks.pixel_step == 0) clocks.pixel_step = 1;
  core.interlace = interlace;
  rx.noaa_special = true;
  return true;
}

void bw_fax_receive() {
  // Returns before enter_screen has changed anything, so leave_screen is not needed here.
  if (pc::key_waiting()) return;
  core.transmit_done = false;  // the fax picture sent last is gone from the screen
  register_detection_dump();
  enter_screen();
  for (;;) {
    receive_on();
    draw_fax_status();
    // The request must be cleared here, or receive_loop would return after a single sample every
    // time.
    if (redraw_requested()) core.key_ch = 0;
    if (rx.start_wait_armed) {
      if (!pc::key_waiting()) {
        wait_fax_start();
        if (detect.start_found && !pc::key_waiting()) {
          phasing();
          // The drift of the phasing pulse changed the offset: said where
          // the keys say it (the picture's first rows paint over it).
          if (detect.phasing_trim != 0) draw_rx_timer_offset();
        }
      }
      // Disarmed even when a waiting key skipped the search, so after that key the picture is
      // painted without a start signal.
      rx.start_wait_armed = false;
      // Comes after phasing so that the watch starts fresh, with the pixel step and line clock now
      // in force.
      listen_for_stop_tone();
    }
    receive_loop();
    if (redraw_requested()) continue;
    read_key_extended();
    if (!handle_key()) break;
  }
  leave_screen();
}

}  // namespace vorda
