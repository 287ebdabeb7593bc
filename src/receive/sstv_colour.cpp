// The colour SSTV receive screen.
#include "receive/sstv_colour.h"

#include <algorithm>
#include <cstdio>

#include "core/config.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "core/random.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/state_dump.h"
#include "files/bmp.h"
#include "files/saving.h"
#include "input/detect.h"
#include "input/line_tracker.h"
#include "input/mode_keys.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "receive/common.h"
#include "receive/sstv_bw.h"
#include "transmit/aids.h"
#include "viewers/document.h"
#include "viewers/show.h"

namespace vorda {

ColourSstvState sstv_colour;

namespace {

constexpr uint16_t kTextColour = 0x02E0;
constexpr uint16_t kTitleColour = 0x5EE0;
constexpr uint16_t kCallColour = 0x7D05;
// A line starts only after this many samples, so a re-sync (column 0)
// cannot be followed at once by a second line start.
constexpr uint16_t kMinLineSamples = 500;

bool is_hamcom() { return config.modemtype == 3; }
bool is_colour_mode(uint8_t m) { return screen_for_mode(m) == ScreenKind::colour_sstv; }

// Where the screen loop goes next.
enum class Step { clear, restore, panel, receive, leave };

// The help line at y = 295 changes at random between redraws.
bool show_help_line() { return random_below(255) <= 128; }

void hamcom_bars() {
  if (is_hamcom()) show_tuning_indicator();
}

// detect_sstv_mode with what this screen needs around it: a successful
// detection switches to the quiet mode key, and the line clock's reload
// in use stays the mode's receive reload (the detection itself runs the
// timer at the standard rate).
void run_detection() {
  detect_sstv_mode();
  modes.reload_in_use = receive_reload();
  if (detect.found) sstv_colour.switch_variant = false;
}

void mode_switch() {
  if (sstv_colour.switch_variant) {
    mode_key(1);
  } else {
    mode_key_quiet(1);
  }
}

// A mode detection ends on the leading edge of a sync pulse, where the
// sync-line routine would start the line clock: starting it there at once
// puts the picture's first row on the next line, instead of letting lines
// pass and waiting for another pulse. (The HAMCOM interface's averaged
// periods see the edge late: there the screen re-syncs as before.)
bool start_on_detection() {
  if (!detect.found || !is_colour_mode(core.mode) || is_hamcom()) return false;
  start_line_at_sync_edge(receive_reload());
  sstv_colour.synced_at_detection = true;
  sstv_colour.hold_first_row = red_after_sync(core.mode);
  return true;
}

// --- Line tracking ------------------------------------------------------------

// What the tracker needs at every sample: a new phase when the line clock
// was started again (a new picture when that happened at row 0 or the mode's
// timing changed), the sample's sync indication, and the reload to trim the
// clock to when a line is decided.
void track_sample(uint16_t column) {
  ColourSstvState& c = sstv_colour;
  if (clocks.restarts != c.track_restarts) {
    c.track_restarts = clocks.restarts;
    if (rx_row() == 0 || !c.track.active()) {
      c.track.begin(receive_reload(), modes.ticks_per_line, modes.pixel_divisor);
      c.track_offset = modes.rx_offset;
      c.track_seen = 0;
      c.track_trims = 0;
      c.last_synced_row = 0;
    }
    c.track.rephase(modes.reload_in_use);
  }
  const int32_t manual = modes.rx_offset - c.track_offset;
  const uint16_t reload = c.track.sample(column, sync_in_sample(), manual, c.auto_slant);
  if (reload != 0) {
    trim_line_clock(reload);
    ++c.track_trims;
  }
}

// Switching the tracking off puts the plain reload back; the phase stays.
void toggle_auto_slant() {
  sstv_colour.auto_slant = !sstv_colour.auto_slant;
  if (!sstv_colour.auto_slant && sstv_colour.track.active()) {
    trim_line_clock(receive_reload());
    sstv_colour.track.reload_set(receive_reload());
  }
}

// Lines without a sync pulse after a picture that had them: the
// transmission has ended.
constexpr uint16_t kEndedAfterLines = 8;
constexpr uint16_t kStartedAfterLines = 10;

bool transmission_ended() {
  const LineTracker& t = sstv_colour.track;
  return t.active() && t.lines_with_sync() >= kStartedAfterLines &&
         t.lines_without_sync() >= kEndedAfterLines && rx_row() < sstv_colour.last_row;
}

bool detected_bw(uint8_t s) { return s == scan::F5 || s == scan::F6; }

// --- Screen image -----------------------------------------------------------

void save_before_viewer() {
  if (config.screensave) {
    save_screen_image(false);
  } else {
    core.screen_image_exists = false;
  }
}

void save_before_zoom() {
  if (config.screensave) {
    save_screen_image(false);
  } else if (config.RX_pic_move) {
    save_screen_image(true);
  }
}

void save_on_leave() {
  if (config.screensave) {
    save_screen_image(false);
  } else if (config.RX_pic_move) {
    save_screen_image(true);
  } else {
    core.screen_image_exists = false;
  }
}

// --- Panel ------------------------------------------------------------------

void draw_autosave_state() {
  if (!sstv_settings.autostart) return;
  fill_black(600, 385, 639, 395);
  text_at(600, 385, kBlue, sstv_settings.autosave ? "ON " : "OFF");
}

std::string partner(int i) { return tones.qso_partner[i] + " "; }

// The panel redraw; returns Step::restore when a mode detection on entry
// sends the screen back to the restore check, else Step::receive.
Step draw_panel() {
  const int w = W();
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
  text_at(w - 9 * static_cast<int>(config.call.size()), 3, kCallColour, config.call);
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 3);
  text_at(400, 1, kTitleColour, "VORDA");
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
  text_at(535, 3, kTitleColour, "By");
  text_at(526, 15, kTitleColour, "QR7ZU");
  text_at(400, 25, kTitleColour, "Version 5.30");
  text_at(400, 40, kTitleColour, "RECEIVE SSTV COLOR");
  text_at(400, 55, kTextColour, mode_label(core.mode - 16));
  fill_black(536, 70, w, 79);
  text_at(400, 70, kTextColour,
          sstv_colour.auto_slant ? "Horizontal synk: Auto" : "Horizontal synk: Free run");
  fill_black(530, 85, 610, 110);
  fill_black(530, 160, w, 175);
  fill_black(400, 295, w, 405);
  text_at(400, 85, kTextColour, "RX Timer offset: " + right_aligned(modes.rx_offset, 5));
  fill_black(530, 100, w - 17, 110);
  fill_black(600, 385, w, 395);
  text_at(400, 100, kTextColour, "Last saved file: " + saving.last_saved_call + "   ");
  static const char* const kHelp[] = {
      "Key commands: ",           "    A: Automode detect",         "   aA: Autostart",
      "    C: Clear screen + sync", "   aI: Dump top pict. on disk", "   aV: Show saved pictures",
      "    G: sync + skip graysc.", "    L: Load picture",            "    M: Modes",
      "    N: Move+home+sync",      "    S: Sync. line"};
  int y = 130;
  for (const char* line : kHelp) {
    text_at(400, y, kTextColour, line);
    y += 15;
  }
  text_at(400, 295, kTextColour,
          show_help_line() ? "    ?: Help  (Read DOC-file)" : "    Z: Cursor home + sync");
  text_at(400, 310, kTextColour, is_hamcom() ? "    T: Scopetuning" : "   F9: QSO partner info");
  text_at(400, 325, kTextColour, " aF10: TX mode (Pict.view)");
  text_at(400, 340, kTextColour, " sF10: TX mode (Text view)");
  text_at(400, 355, kTextColour, "Space: Pause ");
  text_at(400, 370, kTextColour, "<- ->: Skew correction");
  fill_black(400, 385, w, 395);
  fill_black(400, 415, w, 425);
  text_at(400, 385, kTextColour,
          sstv_settings.autostart ? "   aS: Autosave picture" : "   aB: Dump bot. pict. on disk");
  text_at(392, 400, kTextColour, "PageUp: Zoom picture to fit");
  text_at(400, 415, kTextColour, " Tab.: Source = " + interface_name());
  text_at(400, 430, kTextColour, "  Esc: Exit to DOS");
  if (sstv_settings.autostart) {
    draw_autosave_state();
    text_at(540, 160, kBlue, "ON ");
  }

  if (sstv_settings.autostart && sstv_colour.detect_on_entry) {
    core.autosave_done = false;
    fill_black(570, 160, w - 16, 175);
    text_at(580, 160, kBlue, "ACTIVE");
    sstv_colour.detect_on_entry = false;
    run_detection();
    const bool found = detect.found;
    if (found) receive_activity_on();
    mode_switch();
    const bool started = !detected_bw(core.key_scan) && start_on_detection();
    set_colour_sstv_receive();
    if (found) {
      move_picture_down();
      set_rx_row(0);
      set_rx_column(0);
      receive_activity_on();
    }
    if (!detected_bw(core.key_scan)) {
      clear_line_store();
      if (started) sstv_colour.skip_lines = 0;
      if (core.key_ch != kKeyRestartRotated) core.key_ch = kKeyRedrawResync;
      return Step::restore;
    }
  }

  if (!tones.qso_partner[1].empty()) {
    fill_black(350, 430, w, 455);
    text_at(400, 430, kTextColour, " Call: " + partner(1) + partner(2) + partner(3));
    text_at(400, 445, kTextColour, "       " + partner(4) + partner(5) + partner(6));
  }
  if (config.contestflag) {
    fill_black(400, 450, w, H());
    text_at(400, 450, kTextColour, "    Contest qso no: " + right_aligned(core.contest_number, 5));
    text_at(400, 460, kTextColour, "    -: Decrement QSO no");
    text_at(400, 470, kTextColour, "    +: Increment QSO no");
  }
  if (core.key_ch == '=' || core.key_scan == scan::Left || core.key_scan == scan::Right)
    set_line_clock(receive_reload());
  wait_line_boundary();
  set_rx_column(0);
  return Step::receive;
}

bool panel_redraw_wanted() {
  const uint8_t c = core.key_ch, s = core.key_scan;
  switch (c) {
    case ' ': case '-': case '+': case '=': case 'a': case 'A': case 'n': case 'N':
    case 's': case 'S': case 'p': case 'P':
    case kKeyRedraw: case kKeyRestartViewer: case kKeyRestartRotated:
      return true;
    default:
      break;
  }
  return s == scan::AltI || s == scan::Left || s == scan::Right;
}

// --- Receiving ----------------------------------------------------------------

// A standard picture has more lines than the picture area shows: after a
// picture that filled the area, the rest of its transmission is let pass
// before the detection listens again, so that its last lines do not start
// a picture of their own (and hold the screen while the next transmission
// begins). The wait ends two lines after the syncs stop, on a key, or after
// kTailLines lines at most.
constexpr int kTailLines = 40;

void let_transmission_end() {
  const LineTracker& picture = sstv_colour.track;
  if (!picture.active() || picture.lines_with_sync() < kStartedAfterLines ||
      picture.lines_without_sync() > 0)
    return;
  wait_line_boundary();
  LineTracker tail;
  tail.begin(receive_reload(), modes.ticks_per_line, modes.pixel_divisor);
  tail.rephase(receive_reload());
  uint16_t column = 0;
  for (int lines = 0; lines < kTailLines && !pc::key_waiting();) {
    wait_pixel();
    read_sample_keep();
    (void)tail.sample(column, sync_in_sample(), 0, false);
    if (line_tick()) {
      tail.line_start();
      ++lines;
      if (tail.lines_without_sync() >= 2) break;
      column = 0;
    }
    ++column;
  }
}

// The autostart cycle at a line start of a complete picture. Returns
// Step::restore when the next picture is to be received, Step::leave when
// the detection heard a B/W mode (the screen hands over), else
// Step::receive to go on with this line start.
Step autostart_cycle() {
  const int w = W(), h = H();
  receive_on();
  fill_black(570, 160, 624, 175);
  if (core.key_ch != kKeyRedraw && core.key_ch != 's' && core.key_ch != 'S') {
    text_at(580, 160, kWhite, "WAIT");
    if (sstv_settings.autosave && !core.autosave_done) {
      auto_save(0, 0, 320, 239, kSnapshot, "");
    } else {
      countdown_wait(3, static_cast<uint16_t>(w - 20), static_cast<uint16_t>(h - 10));
    }
    hamcom_bars();
    core.key_ch = kKeyRedraw;
  }
  let_transmission_end();
  fill_black(570, 160, w - 16, 175);
  text_at(580, 160, kBlue, "ACTIVE");
  run_detection();
  const uint8_t heard = detect.found ? core.key_scan : 0;
  mode_switch();
  const bool started = !pc::key_waiting() && !detected_bw(heard) && start_on_detection();
  if (!pc::key_waiting() && detected_bw(heard)) {
    // The B/W screen takes over with the detected mode's key.
    core.key_ch = 0;
    core.key_scan = heard;
    return Step::leave;
  }
  if (!pc::key_waiting() && is_colour_mode(core.mode)) {
    move_picture_down();
    sstv_colour.skip_lines = started ? 0 : 2;
    clear_line_store();
    core.key_ch = kKeyRedrawResync;
    set_rx_row(0);
    return Step::restore;
  }
  fill_black(570, 160, w - 17, 175);
  set_draw_colour(kTextColour);
  detect.found = false;
  core.key_ch = 0;
  core.key_scan = 0;
  return Step::receive;
}

// A line start (the line clock changed after at least 500 samples).
// A transmission that stopped before the picture area was full: the rows
// after the last line with a sync hold only what the receiver heard after
// it; they are cleared and the picture counts as complete, so that the
// autostart cycle saves it as far as it came.
void end_picture_early() {
  const uint16_t first_empty = static_cast<uint16_t>(sstv_colour.last_synced_row + 1);
  if (first_empty <= sstv_colour.last_row) fill_black(0, first_empty, 319, sstv_colour.last_row);
  set_rx_row(sstv_colour.last_row);
}

Step line_start() {
  ColourSstvState& c = sstv_colour;
  c.track.line_start();
  if (c.track.lines_with_sync() != c.track_seen) {
    // The line just ended had its sync: it is painted in the next row.
    c.track_seen = c.track.lines_with_sync();
    c.last_synced_row = static_cast<uint16_t>(std::min<int>(rx_row() + 1, c.last_row));
  }
  if (sstv_settings.autostart && !core.screen_image_exists && transmission_ended())
    end_picture_early();
  if (sstv_settings.autostart && rx_row() >= sstv_colour.last_row && !core.screen_image_exists) {
    const Step s = autostart_cycle();
    if (s != Step::receive) return s;
  }
  if (rx_row() == 10) core.autosave_done = false;
  if (c.hold_first_row) {
    // Its green and blue came from the cleared line store: the row that is
    // not saved takes it, and the picture begins with the next one.
    c.hold_first_row = false;
    receive_activity_on();
  } else if (rx_row() < sstv_colour.last_row) {
    set_rx_row(static_cast<uint16_t>(rx_row() + 1));
    receive_activity_on();
  } else {
    receive_on();
  }
  if (!is_hamcom() && sstv_colour.skip_lines > 0) {
    ++sstv_colour.skip_counter;
    if (sstv_colour.skip_counter == 2) core.key_ch = kKeyRedrawResync;
    if (sstv_colour.skip_counter > sstv_colour.skip_lines) {
      clear_line_store();
      core.key_ch = kKeyRedrawResync;
      fill_black(600, 220, W(), 230);
      sstv_colour.skip_counter = 0;
      sstv_colour.last_row = 239;
      sstv_colour.skip_lines = 0;
      wait_line_boundary();
    }
  }
  measure_components(rx_column());
  return Step::receive;
}

bool loop_end_scan(uint8_t s) {
  return s == scan::F5 || s == scan::F6 || s == 108 || s == 109 || s == scan::Alt1 ||
         s == scan::Alt2;
}

Step receive_loop() {
  clocks.pixel_step = modes.pixel_divisor;
  const uint8_t order = component_order(core.mode);
  for (;;) {
    if (core.key_ch == 'S' || core.key_ch == 's') {
      core.key_ch = kKeyRedraw;
      core.key_scan = 0;
      if (sstv_colour.synced_at_detection) {
        // The line clock stands on the detection's last pulse already;
        // another sync would only let a line pass.
        core.key_ch = 0;
      } else {
        pc::delay(150);
        wait_sync_pulse();
      }
    }
    sstv_colour.synced_at_detection = false;
    wait_pixel();
    read_sample_keep();
    const uint16_t column = rx_column();
    track_sample(column);
    const uint8_t now = rx.current_byte, before = previous_line_byte(), older = second_third_byte();
    if (column < kLineStoreEntries) rx.line_store[column][now] = static_cast<uint8_t>(sampling.level & 31);
    const uint8_t a1 = line_store_byte(sstv_colour.s1 + column, before);
    const uint8_t a2 = line_store_byte(sstv_colour.s2 + column, older);
    const uint8_t a3 = line_store_byte(sstv_colour.s3 + column, older);
    if (sstv_colour.s2 >= 0 && column < sstv_colour.s2 && column < sstv_colour.drawn_width)
      pc::graph::put_pixel(column, rx_row(), RealColor(colour_of_components(order, a1, a2, a3)));
    if (line_tick() && rx_column() >= kMinLineSamples) {
      const Step s = line_start();
      if (s != Step::receive) return s;
    }
    set_rx_column(static_cast<uint16_t>(rx_column() + 1));
    if (pc::key_waiting() || loop_end_scan(core.key_scan)) return Step::receive;
  }
}

// --- Keys ---------------------------------------------------------------------

void act_as_g() {
  fill_black(0, 0, 325, 240);
  text_at(615, 220, kBlue, "ON");
  sstv_colour.skip_lines = 2;
  set_rx_column(0);
  set_rx_row(0);
  sstv_colour.skip_counter = 0;
  core.key_ch = kKeyRedrawResync;
}

void pause_screen() {
  uint16_t k = 0;
  while (!pc::key_waiting()) {
    text_at(500, 355, k++, "ON ");
    // The blink needs a pace; the same as the other screens' pause.
    pc::delay(15);
  }
  uint8_t ch = 0, s = 0;
  wait_key(ch, s);
  text_at(500, 355, kBlack, "ON");
  core.key_ch = kKeyRedrawResync;
  sstv_colour.skip_lines = 0;
}

void save_area(uint8_t context, int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool record) {
  core.file_context = context;
  const uint8_t direction = core.display_direction;
  core.display_direction = 1;
  save_picture(x1, y1, x2, y2);
  if (record) record_last_saved();
  core.display_direction = direction;
  core.key_ch = kKeyRedraw;
  set_rx_row(sstv_colour.last_row);
  sstv_colour.detect_on_entry = false;
}

void rotated_view() {
  save_before_zoom();
  fill_black(325, 0, W(), H());
  rotate_quarter();
  fill_black(0, 0, W() / 2 + 15, H());
  while (!pc::key_waiting()) {
  }
  core.key_ch = kKeyRestartRotated;
  sstv_colour.detect_on_entry = true;
}

void alignment_grid() {
  const int w = W(), h = H();
  save_screen_image(false);
  set_draw_colour(kBlack);
  for (int i = 0; i <= 8; ++i) pc::graph::line(40 * i, 0, 40 * i, 479);
  for (int i = 0; i <= 12; ++i) pc::graph::line(0, 40 * i, 320, 40 * i);
  pc::graph::line(0, 478, 320, 478);
  set_draw_colour(kWhite);
  for (int i = 0; i <= 8; ++i) pc::graph::line(40 * i + 1, 0, 40 * i + 1, 479);
  for (int i = 0; i <= 12; ++i) pc::graph::line(0, 40 * i + 1, 320, 40 * i + 1);
  pc::graph::line(0, 479, 320, 479);
  fill_black(350, h - 30, w, h);
  text_at(400, h - 20, kWhite, "CONTINUE PRESS <Enter> KEY");
  uint8_t ch = 0, s = 0;
  do {
    wait_key(ch, s);
  } while (ch != 13);
  fill_black(319, 0, 330, h);
  fill_black(w / 2, h - 20, w, h);
  show_screen_image(0, 0, 1);
  core.key_ch = 'A';
  core.key_scan = 0;
}

void scope_tuning() {
  const int w = W();
  fill_black(400, 310, w, 320);
  text_at(400, 310, kWhite, "    T: Scopetuning is ON");
  show_tuning_indicator();
  while (!pc::key_waiting()) (void)sync_present();
  sstv_colour.detect_on_entry = true;
  fill_black(400, 310, w, 320);
  text_at(400, 310, kTitleColour, "    T: Scopetuning");
  read_key();
  core.key_ch = kKeyRedrawResync;
  core.key_scan = 0;
}

void drop_waiting_keys() {
  while (pc::key_waiting()) {
    uint8_t ch = 0, s = 0;
    wait_key(ch, s);
  }
}

void show_picture_key(const std::string& name) {
  move_picture_down();
  drop_waiting_keys();
  if (!name.empty()) show_bmp(0, 0, bmp_copy, name, kBmpKeepScreen);
  core.key_ch = 'A';
  core.key_scan = 0;
  drop_waiting_keys();
}

// Alt+1..Alt+9 for the listed stations, Alt+0 for everyone. True when the
// key was taken.
bool picture_key(uint8_t s) {
  if (s == 129) {
    const std::string name = random_received_picture();
    show_picture_key(name);
    return true;
  }
  if (s < 120 || s > 128) return false;
  const PictureKeys keys = read_picture_keys();
  if (config.call.empty() || keys.callsigns.find(config.call) == std::string::npos) return false;
  const size_t i = static_cast<size_t>(s - 120);
  show_picture_key(i < keys.pictures.size() ? keys.pictures[i] : std::string());
  return true;
}

bool shift_held() { return (pc::shift_flags() & 0x03) != 0; }
bool ctrl_held() { return (pc::shift_flags() & 0x04) != 0; }

bool is_leave_key(uint8_t ch, uint8_t s) {
  if (ch == 'l' || ch == 'L' || ch == 'm' || ch == 'M' || ch == 27) return true;
  if (ch != 0) return false;
  if (s == scan::AltZ || (s >= scan::F1 && s <= scan::F6) || s == scan::F10 || s == scan::F12)
    return true;
  return s >= 84 && s <= 113 && s != scan::CtrlF5 && s != scan::CtrlF6 && s != scan::CtrlF8 &&
         s != scan::AltF9;
}

bool saves_on_leave(uint8_t ch, uint8_t s) {
  if (ch == 'l' || ch == 'L' || ch == 27) return true;
  if (ch != 0) return false;
  return s == scan::AltZ || (s >= scan::F1 && s <= scan::F6) || s == scan::F10 ||
         s == scan::ShiftF10 || s == scan::CtrlF10 || s == scan::AltF3 || s == scan::AltF10 ||
         s == scan::F12;
}

// The key table. Returns Step::leave for a key that leaves the screen.
Step handle_key() {
  const uint8_t ch = core.key_ch, s = core.key_scan;
  if (!is_leave_key(ch, s)) note_handled_key();
  if (manual_tone_key()) {
    drop_waiting_keys();
    sstv_colour.detect_on_entry = true;
    core.screen_image_exists = false;
    sstv_colour.skip_lines = 0;
    if (is_hamcom()) {
      hamcom_bars();
      hamcom_setup();
    }
    clear_line_store();
    act_as_g();
    return Step::panel;
  }

  if (ch != 0) {
    switch (ch) {
      case 'A': case 'a':
        hamcom_bars();
        run_detection();
        hamcom_bars();
        mode_switch();
        if (detect.found && is_colour_mode(core.mode) && !detected_bw(core.key_scan)) {
          clear_line_store();
          core.key_ch = kKeyRedrawResync;
        }
        break;
      case 'C': case 'c':
        sstv_colour.detect_on_entry = true;
        core.screen_image_exists = false;
        sstv_colour.skip_lines = 0;
        core.key_ch = kKeyRedrawResync;
        return Step::clear;
      case 'G': case 'g': act_as_g(); break;
      case 'N': case 'n':
        move_picture_down();
        sstv_colour.skip_lines = 2;
        clear_line_store();
        core.screen_image_exists = false;
        sstv_colour.detect_on_entry = false;
        set_rx_row(0);
        core.key_ch = kKeyRedraw;
        break;
      case 'Z': case 'z':
        clear_line_store();
        wait_sync_pulse();
        core.key_ch = kKeyRedrawResync;
        sstv_colour.skip_lines = 0;
        fill_black(600, 205, W(), 215);
        break;
      case 'H': case 'h':
        receive_on();
        core.key_ch = kKeyRedraw;
        break;
      case 'F': case 'f':
        toggle_auto_slant();
        // A key ends a mode detection that waits for a picture: it goes on.
        if (sstv_settings.autostart && !detect.found && rx_row() == 0) sstv_colour.detect_on_entry = true;
        core.key_ch = kKeyRedraw;
        break;
      case '?':
        save_before_viewer();
        show_documentation();
        core.key_ch = kKeyRestartViewer;
        sstv_colour.detect_on_entry = true;
        break;
      case 'T': case 't':
        if (is_hamcom()) scope_tuning();
        break;
      case '-': case '+':
        if (config.contestflag) {
          adjust_contest_number();
          core.key_ch = kKeyRedrawResync;
        }
        break;
      case ' ': pause_screen(); break;
      case 9: next_input(); break;
      default: break;
    }
    return is_leave_key(ch, s) ? Step::leave : Step::panel;
  }

  // Extended keys.
  if ((s == scan::Left || s == scan::Right) && (shift_held() || ctrl_held())) {
    rotated_view();
  } else if (s == scan::CtrlLeft || s == scan::CtrlRight) {
    rotated_view();
  } else if (picture_key(s)) {
    // taken before the tuning keys
  } else {
    switch (s) {
      case scan::Right:
      case scan::Left:
        modes.rx_offset = static_cast<int16_t>(modes.rx_offset + (s == scan::Right ? -1 : 1));
        sstv_colour.skip_lines = 0;
        core.key_ch = kKeyRedrawResync;
        break;
      case 30:  // Alt+A
        sstv_settings.autostart = !sstv_settings.autostart;
        core.key_ch = kKeyRedraw;
        break;
      case scan::PgUp:
      case scan::PgDn:
        save_before_zoom();
        // The zoomed picture stays until a key: the restart that follows
        // clears the screen, and that key starts a mode detection.
        if (s == scan::PgUp) {
          zoom_window(0, 0, 320, 239, true);
        } else {
          zoom_window(0, 240, 320, 479, true);
        }
        core.key_ch = kKeyRestartRotated;
        sstv_colour.detect_on_entry = true;
        break;
      case 20: alignment_grid(); break;  // Alt+T
      case 21: set_rx_row(sstv_colour.last_row); break;  // Alt+Y
      case 31:  // Alt+S
        sstv_settings.autosave = !sstv_settings.autosave;
        draw_autosave_state();
        core.key_ch = kKeyRedrawResync;
        break;
      case scan::AltI:
        save_area(0, 0, 0, 320, 239, true);
        hamcom_bars();
        break;
      case 48:  // Alt+B
        save_area(0, 0, 240, 320, static_cast<int16_t>(H()), true);
        hamcom_bars();
        break;
      case 25:  // Alt+P
        save_area(150, 0, 0, 640, 479, false);
        break;
      case 47:  // Alt+V
      case 17:  // Alt+W
        save_before_viewer();
        show_pictures(s == 47 ? 0 : 1);
        core.key_ch = kKeyRestartViewer;
        sstv_colour.detect_on_entry = true;
        set_rx_row(0);
        break;
      case scan::F9:
        edit_qso_partners();
        core.key_ch = kKeyRedraw;
        break;
      case scan::Alt1: case scan::Alt2: case scan::Alt3:
      case scan::Alt4: case scan::Alt5: case scan::Alt6:
        tune_colour_sstv();
        // The new divisor takes effect at once; the key is done with, so
        // the receive loop does not stop on its scan code.
        clocks.pixel_step = modes.pixel_divisor;
        core.key_scan = 0;
        break;
      default: break;
    }
  }
  // The colour mode keys switch in place; Alt+F7/F8/F9 beep.
  if (core.key_ch == 0) mode_switch();
  return is_leave_key(ch, s) ? Step::leave : Step::panel;
}

// What the key code left by a key sends the screen to.
Step next_step_for_key() {
  const uint8_t c = core.key_ch, s = core.key_scan;
  static const std::string kResync = " aAgGnNzZ";
  const bool resync = (c != 0 && kResync.find(static_cast<char>(c)) != std::string::npos) ||
                      c == kKeyConsumed;
  const bool resync_scan = c == 0 && (s == 17 || s == 23 || s == 25 || s == 30 || s == 47 ||
                                      s == 48 || s == 67 || s == 73 || s == 75 || s == 77);
  if (resync || resync_scan) {
    core.key_ch = kKeyRedrawResync;
    core.key_pending = false;
    return Step::panel;
  }
  if (c == kKeyRedraw) return Step::restore;
  if (c == kKeyToneSent || c == kKeyRestartViewer || c == kKeyRestartRotated) return Step::clear;
  return Step::panel;
}

void restore_check() {
  hamcom_bars();
  if (core.screen_image_exists) {
    show_screen_image(0, 0, 1);
    set_rx_row(0);
    if (core.key_ch != kKeyRestartRotated) core.key_ch = kKeyRedraw;
    core.screen_image_exists = false;
  }
}

// How the line clock followed the last picture, for the state dump of
// whole-program runs.
void register_dump() {
  add_state_dump("sstv_colour", [] {
    const ColourSstvState& c = sstv_colour;
    char period[32];
    std::snprintf(period, sizeof period, "%.2f", c.track.period_reload());
    return "sstv_colour_auto_slant=" + std::to_string(c.auto_slant ? 1 : 0) +
           "\nsstv_colour_trims=" + std::to_string(c.track_trims) +
           "\nsstv_colour_synced_lines=" + std::to_string(c.track.lines_with_sync()) +
           "\nsstv_colour_line_period=" + period + "\n";
  });
}

void enter_screen() {
  register_dump();
  core.key_ch = kKeyRedrawResync;
  sstv_colour.switch_variant = true;
  if (is_hamcom()) hamcom_setup();
  receive_on();
  core.display_direction = 1;
  sstv_colour.detect_on_entry = true;
  set_mode_parameters(core.mode);
  set_rx_column(0);
  sstv_colour.skip_lines = 2;
  sstv_colour.skip_counter = 0;
  sstv_colour.last_row = 239;
  sstv_colour.drawn_width = 320;
  sstv_colour.s2 = -1;
  open_graphics();
  set_draw_colour(kTextColour);
  set_colour_sstv_receive();
}

void leave_screen(bool save) {
  if (save) save_on_leave();
  if (is_hamcom()) hamcom_restore(hamcom.saved_port61);
  close_graphics();
  core.key_pending = true;
}

}  // namespace

uint8_t component_order(uint8_t mode) { return mode == 27 ? 1 : 2; }

bool red_after_sync(uint8_t mode) { return mode == 28 || mode == 30; }

uint8_t previous_line_byte() {
  if (red_after_sync(core.mode)) return static_cast<uint8_t>((rx.current_byte + 2) % 3);
  return static_cast<uint8_t>(rx.current_byte ^ 1);
}

uint8_t second_third_byte() {
  if (red_after_sync(core.mode)) return static_cast<uint8_t>((rx.current_byte + 1) % 3);
  return previous_line_byte();
}

uint16_t colour_of_components(uint8_t order, uint8_t a1, uint8_t a2, uint8_t a3) {
  if (order == 1) return rgb15(a3, a1, a2);
  return rgb15(a1, a2, a3);
}

void measure_components(uint16_t column) {
  if (red_after_sync(core.mode)) {
    rx.current_byte = static_cast<uint8_t>((rx.current_byte + 1) % 3);
  } else {
    rx.current_byte = static_cast<uint8_t>((rx.current_byte ^ 1) & 1);
  }
  sstv_colour.s1 = modes.trim1;
  const int32_t length = static_cast<int32_t>(column) + modes.trim2;
  const int32_t third = (length - sstv_colour.s1) / 3;  // rounds towards zero
  sstv_colour.s2 = static_cast<int16_t>(sstv_colour.s1 + third);
  sstv_colour.s3 = static_cast<int16_t>(sstv_colour.s1 + 2 * third);
  set_rx_column(0);
}

void move_picture_down() { move_block(0, 0, 320, 240, 0, 240, 0); }

PictureKeys read_picture_keys() {
  PictureKeys keys;
  if (!pc::dos::exists(kPictureKeysFile)) return keys;
  int handle = -1;
  if (pc::dos::open(kPictureKeysFile, pc::dos::OpenMode::read, handle) != 0) return keys;
  std::string text;
  char buffer[512];
  for (;;) {
    uint32_t done = 0;
    if (pc::dos::read(handle, buffer, sizeof buffer, done) != 0 || done == 0) break;
    text.append(buffer, done);
    if (text.size() > 16384) break;  // a settings file, not a picture
  }
  pc::dos::close(handle);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size() && lines.size() < 10) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  if (!lines.empty()) keys.callsigns = lines[0];
  for (size_t i = 1; i < lines.size(); ++i) keys.pictures.push_back(lines[i]);
  return keys;
}

void colour_sstv_receive() {
  if (pc::key_waiting()) return;
  core.transmit_done = false;  // the fax picture sent last is gone from the screen
  load_sstv_settings();
  enter_screen();
  Step step = Step::clear;
  for (;;) {
    if (step == Step::clear) {
      clear_line_store();
      pc::graph::clear_device();
      step = Step::restore;
    }
    if (step == Step::restore) {
      restore_check();
      step = Step::panel;
    }
    if (step == Step::panel) {
      step = Step::receive;
      if (panel_redraw_wanted() && draw_panel() == Step::restore) {
        step = Step::restore;
        continue;
      }
    }
    sstv_colour.switch_variant = true;
    hamcom_bars();
    step = receive_loop();
    if (step == Step::restore) continue;
    if (step == Step::leave) {
      leave_screen(true);
      return;
    }
    if (!pc::key_waiting() && detected_bw(core.key_scan)) {
      // The mode detection heard a B/W mode: that screen takes over.
      core.key_ch = 0;
      leave_screen(true);
      return;
    }
    const uint8_t before = core.key_ch;
    read_key();
    if (before == kKeyRestartRotated) {
      core.key_ch = 'A';
      core.key_scan = 0;
    }
    const uint8_t ch = core.key_ch, s = core.key_scan;
    const Step action = handle_key();
    if (action == Step::leave) {
      leave_screen(saves_on_leave(ch, s));
      return;
    }
    step = action == Step::clear ? Step::clear : next_step_for_key();
  }
}

}  // namespace vorda
