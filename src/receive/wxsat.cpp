// The weather-satellite receive screens.
#include "receive/wxsat.h"

#include <algorithm>
#include <vector>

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
#include "pc/poll.h"
#include "receive/common.h"
#include "tools/picture_tools.h"
#include "viewers/movie.h"
#include "viewers/show.h"

namespace vorda {

const uint8_t kSatLogGray[32] = {0,  0,  0,  4,  6,  9,  12, 14, 16, 17, 18, 20, 21, 22, 23, 23,
                                 24, 24, 24, 25, 26, 26, 27, 27, 28, 28, 29, 29, 30, 30, 31, 31};

WxSatState wxsat;

namespace {

constexpr uint16_t kLabelColour = 0x5EE0;
constexpr uint16_t kGeostationaryLastRow = 410;
constexpr uint16_t kOrbitingLastRow = 450;
constexpr uint16_t kEndPictureRow = 415;  // E: the next line start ends the picture
constexpr uint16_t kSavedRow = 450;       // Alt+I: the same, with the name kept
constexpr uint32_t kThumbnailPauseTicks = 76;
constexpr uint8_t kScanAltK = 37, kScanAltL = 38, kScanAltV = 47, kScanAltM = 50,
                  kScanAltS = 31, kScanAltT = 20, kScanShiftF10 = 93, kScanAltF10 = 113;
// Left by Alt+I in the scan code: the end of picture then keeps the saved name.
constexpr uint8_t kScanSavedShown = 255;

// The status lines pass through an 80-character text.
void status_text(int x, int y, uint16_t colour, const std::string& text) {
  text_at(x, y, colour, text.substr(0, 80));
}

std::string on_off(bool on) { return on ? "ON " : "OFF"; }

void use_status_colour() { set_draw_colour(wxsat.status_colour); }

// Text whose last pixel column ends `margin` pixels before the right edge.
void right_aligned_text(int y, int margin, const std::string& text) {
  text_at(W() - margin - pc::graph::text_width(text), y, wxsat.status_colour, text);
}

void show_schedule() {
  const int w = W(), h = H();
  fill_black(w - 80, h - 10, w, h);
  right_aligned_text(h - 10, 0, next_schedule_entry());
}

void show_last_saved_at_top() {
  fill_black(260, 20, W(), 31);
  right_aligned_text(21, 8, saving.last_saved_call);
}

bool is_ending_key(uint8_t ch) { return ch == 'g' || ch == 'G' || ch == 13; }

// The short way out of a picture that a wait's key ended: reception resumes
// at the next line start. The key has done its work then; left as the last
// key it would send every later picture the same way, unsaved.
void resume_at_next_line() {
  while (!line_tick()) (void)pc::poll_keyboard_while_ticks(pc::bios_ticks(), false);
  detect.aborted = false;
  if (pc::key_waiting()) {
    uint8_t ch = 0, s = 0;
    wait_key(ch, s);
  }
  core.key_ch = 0;
  core.key_scan = 0;
}

void end_beep() {
  if (!pc::key_waiting() && core.geo_beep) beep(2000, 100);
}

void reset_picture_cells() {
  core.sstv_slot = 1;
  core.sstv_cell_x = 0;
  core.sstv_cell_y = 0;
}

bool is_satellite_leave_key(uint8_t ch, uint8_t s) {
  if (ch == '?' || ch == 'L' || ch == 'l' || ch == 'M' || ch == 'm' || ch == 27) return true;
  if (s == scan::AltZ) return true;
  if (ch != 0) return false;
  return (s >= scan::F1 && s <= scan::F10) || (s >= 84 && s <= 113) || s == scan::F12;
}

void line_sync_now() {
  core.key_ch = 0;
  core.key_scan = 0;
  use_status_colour();
  wait_line_sync();
  follow_line_sync();
  detect.aborted = false;
}

void pause_reception() {
  fax_pause("Space: Pause off");
  core.key_ch = kKeyRedraw;
  detect.aborted = false;
}

// The keys both screens share. Returns false when the key is not one of them.
bool handle_shared_key(uint8_t ch, uint8_t s) {
  if (const int d = keypad_digit(ch, s); d == 4 || d == 6 || d == 7) {
    if (d == 7) {
      line_sync_now();
    } else {
      wxsat.logarithmic = d == 6;
      detect.aborted = false;
    }
    return true;
  }
  if (ch == 224 && (s == scan::Left || s == scan::Right || s == scan::Down)) {
    // The opposite sense of the fax screen: Left shortens the line clock's period.
    handle_rx_timer_offset_key(ch, s, -1, +1);
    line_sync_now();
    return true;
  }
  switch (ch) {
    case 'A': case 'a':
      fax_contrast_adjustment();
      detect.aborted = false;
      return true;
    case 'G': case 'g':
      core.key_ch = 0;
      core.key_scan = 0;
      detect.aborted = false;
      return true;
    case 'R': case 'r':
      manual_line_sync(0, 0, 0);
      return true;
    case ' ':
      pause_reception();
      return true;
    case 'S': case 's':
      line_sync_now();
      return true;
    default: break;
  }
  if (ch != 0) return false;
  switch (s) {
    case kScanAltV:
      show_pictures(0);
      wxsat.line_sync_request = true;
      set_rx_row(0);
      return true;
    case kScanAltM:
      core.geo_milling = !core.geo_milling;
      detect.aborted = false;
      return true;
    case kScanAltS:
      core.geo_autosave = !core.geo_autosave;
      detect.aborted = false;
      return true;
    default: return false;
  }
}

// --- Geostationary ---------------------------------------------------------------

void end_geostationary_picture() {
  const int w = W(), h = H();
  end_beep();
  if (is_ending_key(core.key_ch)) {
    resume_at_next_line();
  } else {
    bool saved = false;
    if (core.geo_autosave && !detect.aborted && !core.autosave_done &&
        (!core.geo_timed_save || in_schedule_window())) {
      auto_save(205, static_cast<int16_t>(h - 35 - rx_row()), static_cast<int16_t>(w),
                static_cast<int16_t>(h - 30), kGraySave, "");
      saved = true;
      if (core.geo_timed_save) show_schedule();
    }
    if (!saved) {
      if (core.key_scan != kScanSavedShown) saving.last_saved_call = "NOT SAVED";
      show_last_saved_at_top();
      core.key_scan = 0;
    }
    detect.aborted = false;
    use_status_colour();
    wait_geostat_start();
    if (detect.found) {
      // The start detector has just restarted the line clock: the pause runs
      // from the start signal into the phasing lines.
      const uint32_t deadline = pc::bios_ticks() + kThumbnailPauseTicks;
      geostationary_thumbnail();
      while (!pc::key_waiting() && pc::bios_ticks() <= deadline) {
      }
      use_status_colour();
      wait_geostat_sync();
    }
  }
  reset_picture_cells();
  set_rx_column(0);
  set_rx_row(0);
  advance_row();
  listen_for_geostationary_stop();
}

void enter_geostationary() {
  rx.repeat_counter = 0;
  set_rx_column(0);
  set_rx_row(0);
  wxsat.thumbnail_place = 0;
  wxsat.status_colour = kStatusGreen;
  wxsat.line_sync_request = true;
  open_graphics();
  core.display_direction = 2;
  rx.picture_restarted = false;
  wxsat.logarithmic = false;
  receive_on();
  detect.aborted = false;
  clocks.pixel_step = satellite_pixel_step(modes.lpm);
  listen_for_geostationary_stop();
  rx.previous_row = static_cast<uint16_t>(rx_row() + 1);
}

// --- Orbiting satellite ----------------------------------------------------------

void orbiting_new_line() {
  ++wxsat.line_counter;
  set_rx_row(static_cast<uint16_t>(wxsat.line_counter / 3));
  set_rx_column(1);
}

void end_orbiting_strip() {
  end_beep();
  wxsat.end_requested = false;
  if (is_ending_key(core.key_ch)) {
    resume_at_next_line();
  } else {
    if (core.geo_autosave && !detect.aborted && !core.autosave_done) {
      auto_save(0, 0, static_cast<int16_t>(W()), static_cast<int16_t>(H() - 30), kGraySave, "");
    } else {
      if (core.key_scan != kScanSavedShown) saving.last_saved_call = "NOT SAVED";
      core.key_scan = 0;
      fill_black(260, 20, W(), 31);
      right_aligned_text(H() - 10, 8, saving.last_saved_call);
    }
    detect.aborted = false;
    use_status_colour();
    wait_line_sync();
    follow_line_sync();
  }
  reset_picture_cells();
  set_rx_column(0);
  wxsat.line_counter = 0;
  orbiting_new_line();
}

void enter_orbiting() {
  set_rx_column(0);
  set_rx_row(0);
  wxsat.status_colour = kStatusGreen;
  wxsat.line_sync_request = true;
  open_graphics();
  core.display_direction = 1;
  rx.picture_restarted = false;
  wxsat.logarithmic = false;
  receive_on();
  detect.aborted = false;
  clocks.pixel_step = satellite_pixel_step(modes.lpm);
  wxsat.line_counter = 1;
  wxsat.end_requested = false;
}

void register_dump() {
  add_state_dump("wxsat", [] {
    std::string out;
    out += "wxsat_line_counter=" + std::to_string(wxsat.line_counter) + "\n";
    out += "wxsat_thumbnail_place=" + std::to_string(wxsat.thumbnail_place) + "\n";
    out += "wxsat_logarithmic=" + std::to_string(wxsat.logarithmic) + "\n";
    out += "wxsat_tracking=" + std::to_string(wxsat.tracking) + "\n";
    out += "wxsat_line_restarts=" + std::to_string(wxsat.line_restarts) + "\n";
    out += "last_saved_call=" + saving.last_saved_call + "\n";
    return out;
  });
}

// The loop both screens run: status, optional line sync, samples until a
// key, then the key. Returns when a key leaves the screen.
void run_screen(bool geostationary) {
  register_dump();
  register_detection_dump();
  for (;;) {
    receive_on();
    draw_satellite_status(geostationary);
    if (wxsat.line_sync_request) {
      use_status_colour();
      wait_line_sync();
      if (!geostationary) follow_line_sync();
      wxsat.line_sync_request = false;
    }
    while (!pc::key_waiting()) {
      if (geostationary) {
        geostationary_sample();
      } else {
        orbiting_sample();
      }
    }
    read_key_extended();
    next_input();
    if (!(geostationary ? handle_geostationary_key() : handle_orbiting_key())) return;
  }
}

void leave_screen(uint8_t entry_interlace) {
  core.interlace = entry_interlace;
  close_graphics();
  core.key_pending = true;
}

}  // namespace

uint16_t satellite_pixel_step(uint16_t lpm) { return pixel_step_for(440, lpm); }

void listen_for_geostationary_stop() {
  rx.stop_watch.start(kGeostationaryStopHz);
}

void draw_satellite_status(bool geostationary) {
  const int w = W(), h = H();
  const uint16_t colour = wxsat.status_colour;
  set_draw_colour(kBlack);
  for (int i = 0; i <= 30; ++i) pc::graph::line(0, h - i, w, h - i);
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);

  if (geostationary) {
    status_text(1, h - 30, kLabelColour, "GEOSTAT. (aF3)");
    status_text(113, h - 30, colour,
                "  aI: Save screen        L: Load picture   Tab: " + interface_name());
    status_text(1, h - 20, colour,
                "R: Man.sync.    aV: Show pict.     Space: Pause On/Off    aL: Show MOVie pictures");
  } else {
    status_text(1, h - 30, kLabelColour, "ORBITSAT.(aF4)");
    status_text(113, h - 30, colour,
                "  aI: Save screen        L: Load picture     S: Autosync");
    status_text(1, h - 20, colour,
                std::string("R: Man.sync.     2: Display ") + '\x19' +
                    "      Space: Pause On/Off     8: Display " + '\x18');
  }

  fill_black(0, h - 10, w, h);
  const bool timed = geostationary && core.geo_timed_save;
  std::string line3 = "M: Menu         aS: Autosave " +
                      (timed ? std::string("   ") : on_off(core.geo_autosave)) + "      " +
                      "aM: milling " + on_off(core.geo_milling);
  if (geostationary) line3 += "     aT: Timesave " + std::string(timed ? "" : "OFF");
  status_text(1, h - 10, colour, line3);
  if (timed) show_schedule();
}

void geostationary_thumbnail() {
  const int w = W(), h = H();
  const int a = wxsat.thumbnail_place == 0 ? h - 265 : h - 35;
  // One screen row at a time through a row buffer, every second pixel kept.
  std::vector<uint16_t> row(211);
  for (int i = 0; i <= 205; ++i) {
    const int y = h - 35 - 2 * i;
    for (int k = 0; k < 211; ++k) row[static_cast<size_t>(k)] = pc::graph::get_pixel(w - 420 + 2 * k, y);
    for (int k = 0; k < 211; ++k) pc::graph::put_pixel(k, a - i, RealColor(row[static_cast<size_t>(k)]));
  }
  fill_black(w - 435, 20, w, h - 31);
  fill_black(0, a - 215, 200, a - 205);
  text_at(0, a - 215, wxsat.status_colour, saving.last_saved_call);
  wxsat.thumbnail_place = static_cast<uint8_t>(1 - wxsat.thumbnail_place);
}

void geostationary_sample() {
  read_pixel_mean(kFaxReadsPerPixel);
  uint16_t g = std::min<uint16_t>(sampling.level, 31);
  const size_t mark = rx.paint_log.mark();
  rx.stop_watch.sample(g, mark);
  if (wxsat.logarithmic) g = kSatLogGray[g];

  const uint16_t column = rx_column();
  const uint16_t row = rx_row();
  bool paint = true;
  if (core.geo_milling && column < 4096) {
    uint8_t& held = rx.line_buffer[column];
    if (row != rx.previous_row) {
      held = static_cast<uint8_t>(g);
      paint = false;
    } else {
      g = static_cast<uint16_t>((held + g) / 2);
    }
  }
  if (paint) {
    rx.paint_log.record(W() - column, H() - 35 - row);
    plot_gray(W() - column, H() - 35 - row, g);
  }

  rephase_if_due();
  if (rx_column() != column) rx.stop_watch.line_start();
  if (line_tick() || detect.aborted) {
    rx.stop_watch.line_start();
    const bool stop = rx.stop_watch.heard();
    // What the stop signal painted is not part of the picture.
    if (stop) undo_stop_signal();
    if (stop || rx_row() > kGeostationaryLastRow || detect.aborted) {
      end_geostationary_picture();
    } else {
      advance_row();
    }
  }
  set_rx_column(static_cast<uint16_t>(rx_column() + 1));
}

namespace {

// The line clock restarted now, on the sample just taken: it becomes the
// first sample of a line, as the one at a line-clock tick is.
void restart_line_clock_here() {
  set_line_clock(receive_reload());
  pc::set_bios_ticks(0);
  core.last_line_index = 0;
  clocks.last_pixel_quotient = static_cast<uint16_t>(read_timer() / (clocks.pixel_step ? clocks.pixel_step : 1));
  wxsat.times.start(clocks.pixel_step, modes.reload_in_use);
  wxsat.times.next();
}

double line_clocks() {
  return static_cast<double>(std::max<uint8_t>(modes.ticks_per_line, 1)) *
         (modes.reload_in_use ? modes.reload_in_use : 65536u);
}

void start_line_times() {
  wxsat.times.start(clocks.pixel_step, modes.reload_in_use);
  wxsat.times.next();
}

// The line that begins now, with the plan the tracker makes for it.
void tracked_line_start() {
  if (!wxsat.tracking) return;
  wxsat.plan = wxsat.tracker.line_done(line_clocks(), modes.reload_in_use);
  if (wxsat.plan.trim != 0) {
    // The sync keeps moving one way: the sound card's clock is off. The
    // offset is not shown, as it would be painted into the strip.
    modes.rx_offset = static_cast<int16_t>(modes.rx_offset + wxsat.plan.trim);
    restart_line_clock_here();
  }
}

}  // namespace

void follow_line_sync() {
  wxsat.tracking = detect.found;
  wxsat.tracker.reset();
  wxsat.plan = {};
  start_line_times();
}

void orbiting_sample() {
  const uint16_t column = rx_column();
  // The sample times only on the lines the tracker reads or restarts.
  const bool timed = wxsat.tracking && (wxsat.tracker.measuring() || wxsat.plan.restart);
  // Where the tracker reads sync A it wants the box at the pixel step
  // itself, not a mean that would move the sync's edges by half a pixel.
  if (timed && wxsat.tracker.in_window(column, 440)) {
    wxsat.tracker.oversample(wxsat.times);
    read_sample();
  } else {
    read_pixel_mean(kFaxReadsPerPixel);
  }
  const double t = timed ? wxsat.times.next() : 0.0;
  uint16_t g = std::min<uint16_t>(sampling.level, 31);
  if (timed) wxsat.tracker.pixel(t, g);
  if (wxsat.logarithmic) g = kSatLogGray[g];

  const uint16_t row = rx_row();
  bool paint = true;
  if (core.geo_milling) {
    uint8_t* held = column < 4096 ? &rx.line_buffer[column] : nullptr;
    if (wxsat.line_counter % 3 != 0) {
      if (held) *held = static_cast<uint8_t>(*held + g);
      paint = false;
    } else {
      g = static_cast<uint16_t>(((held ? *held : 0) + g) / 3);
      if (held) *held = 0;
    }
  }
  if (paint) {
    if (core.display_direction == 2) {
      plot_gray(W() - column, H() - 35 - row, g);
    } else {
      plot_gray(column, row, g);
    }
  }

  rephase_if_due();
  if (rx_column() != column) start_line_times();
  if (timed && wxsat.plan.restart && t >= wxsat.plan.at_clocks && !detect.aborted) {
    // Following the sync: this line begins again here, or the next one
    // begins now, a sample or two away from the line clock's own start.
    const AptLineTracker::Plan plan = wxsat.plan;
    wxsat.plan = {};
    restart_line_clock_here();
    wxsat.tracker.restarted(plan, t, line_clocks());
    ++wxsat.line_restarts;
    if (plan.same_line) {
      set_rx_column(1);
    } else if (rx_row() > kOrbitingLastRow || wxsat.end_requested) {
      end_orbiting_strip();
    } else {
      orbiting_new_line();
      tracked_line_start();
    }
  } else if (line_tick() || detect.aborted) {
    if (rx_row() > kOrbitingLastRow || detect.aborted || wxsat.end_requested) {
      end_orbiting_strip();
    } else {
      start_line_times();
      orbiting_new_line();
      tracked_line_start();
    }
  }
  set_rx_column(static_cast<uint16_t>(rx_column() + 1));
}

bool handle_geostationary_key() {
  const uint8_t ch = core.key_ch, s = core.key_scan;
  const int w = W(), h = H();
  if (ch == 0 && (s == kScanShiftF10 || s == kScanAltF10)) {
    core.key_scan = 0;
    return true;
  }
  if (is_satellite_leave_key(ch, s)) return false;
  note_handled_key();
  if (handle_shared_key(ch, s)) return true;

  switch (ch) {
    case 'C': case 'c':
      reset_picture_cells();
      pc::graph::clear_device();
      set_rx_column(1);
      set_rx_row(1);
      wxsat.line_sync_request = true;
      return true;
    case 'E': case 'e':
      set_rx_row(kEndPictureRow);
      detect.aborted = false;
      return true;
    default: break;
  }
  if (ch != 0) return true;
  switch (s) {
    case kScanAltK:
      core.file_context = 0;
      save_picture(0, 0, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 35));
      core.sstv_slot = 1;
      forget_loaded_picture();
      core.key_ch = 0;
      core.key_scan = 0;
      rx.picture_restarted = false;
      break;
    case scan::AltI:
      auto_save(205, static_cast<int16_t>(h - 450), static_cast<int16_t>(w),
                static_cast<int16_t>(h - 30), kGraySave, "");
      if (core.geo_timed_save) show_schedule();
      core.file_context = 0;
      core.sstv_slot = 1;
      forget_loaded_picture();
      core.key_ch = 0;
      core.key_scan = kScanSavedShown;
      rx.picture_restarted = false;
      detect.aborted = false;
      set_rx_row(kSavedRow);
      break;
    case kScanAltL:
      show_movie();
      wxsat.line_sync_request = true;
      set_rx_row(0);
      break;
    case kScanAltT:
      core.geo_timed_save = !core.geo_timed_save;
      detect.aborted = false;
      break;
    default: break;
  }
  return true;
}

bool handle_orbiting_key() {
  const uint8_t ch = core.key_ch, s = core.key_scan;
  if (ch == 0 && (s == kScanShiftF10 || s == kScanAltF10)) {
    core.key_scan = 0;
    return true;
  }
  if (is_satellite_leave_key(ch, s)) return false;
  note_handled_key();
  if (const int d = keypad_digit(ch, s); d == 2 || d == 8) {
    core.display_direction = d == 2 ? 1 : 2;
    return true;
  }
  if (handle_shared_key(ch, s)) return true;

  switch (ch) {
    case 'C': case 'c':
      reset_picture_cells();
      pc::graph::clear_device();
      set_rx_column(1);
      wxsat.line_counter = 0;
      return true;
    case 'E': case 'e':
      // The strip's own row follows the line counter, so E ends the strip at
      // the next line start instead of moving a row.
      wxsat.end_requested = true;
      detect.aborted = false;
      return true;
    default: break;
  }
  if (ch != 0 || s != scan::AltI) return true;
  const int w = W(), h = H();
  if (core.display_direction == 1) {
    auto_save(0, 0, 415, static_cast<int16_t>(h - 30), kGraySave, "");
  } else {
    auto_save(static_cast<int16_t>(w - 415), 0, static_cast<int16_t>(w), static_cast<int16_t>(h - 30),
              kGraySave, "");
  }
  set_draw_colour(kBlack);
  pc::graph::line(w, 0, w, h - 30);
  core.file_context = 0;
  wxsat.line_counter = 0;
  core.sstv_slot = 1;
  forget_loaded_picture();
  core.key_ch = 0;
  core.key_scan = kScanSavedShown;
  rx.picture_restarted = false;
  detect.aborted = false;
  return true;
}

void geostationary_receive() {
  if (pc::key_waiting()) return;
  core.transmit_done = false;  // the fax picture sent last is gone from the screen
  const uint8_t entry_interlace = core.interlace;
  enter_geostationary();
  run_screen(true);
  core.display_direction = 1;
  leave_screen(entry_interlace);
}

void orbiting_receive() {
  if (pc::key_waiting()) return;
  core.transmit_done = false;  // the fax picture sent last is gone from the screen
  const uint8_t entry_interlace = core.interlace;
  enter_orbiting();
  run_screen(false);
  leave_screen(entry_interlace);
}

}  // namespace vorda
