// Sync and start-signal detectors.
#include "input/detect.h"

#include <algorithm>
#include <numeric>

#include "core/config.h"
#include "core/helpers.h"
#include "core/lineinput.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/graph.h"

namespace vorda {

DetectState detect;

namespace {

constexpr const char* kPleaseWait = "PLEASE WAIT OR PRESS <Enter>";

void fill_box(int x1, int y1, int x2, int y2, uint16_t colour) {
  pc::graph::set_fill_style(1, RealFillColor(colour));
  pc::graph::bar(x1, y1, x2, y2);
}

// The two-line message the picture-start detectors show at the top right.
void top_message(const char* first) {
  const int w = W();
  fill_box(w - 420, 0, w, 20, kBlack);
  pc::graph::out_text_xy(w - 400, 0, first);
  pc::graph::out_text_xy(w - 400, 10, kPleaseWait);
}

void receiving_geostationary() {
  const int w = W();
  fill_box(w - 420, 0, w, 30, kBlack);
  pc::graph::set_colour(RealDrawColor(rgb15(15, 15, 15)));
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 2);
  pc::graph::out_text_xy(w - 400, 5, "RECEIVING GEOSTATIONARY");
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
}

// Waits for n line starts. The BIOS tick count is memory, so the key poll
// is also what lets clock time pass; a key ends the wait early.
void wait_line_starts(int n) {
  for (int i = 0; i < n; ++i) {
    if (key_before_line_tick()) return;
  }
}

// The end of a search that a key stopped: the screen's own line clock back.
void end_on_key(uint16_t screen_reload) {
  set_line_clock(screen_reload);
  detect.aborted = true;
}

// The cyclic pattern text of the alternation detectors.
struct PatternSearch {
  std::string& text;
  int used;     // positions 1..used are written
  int p = 1;
  PatternSearch(int length, int cycle, char filler) : text(detect.pattern_text), used(cycle) {
    text.assign(static_cast<size_t>(length), filler);
  }
  void put(char bit) {
    text[static_cast<size_t>(p - 1)] = bit;
    if (++p > used) p = 1;
  }
  bool contains(const char* pattern) const { return text.find(pattern) != std::string::npos; }
};

// One sample of a search at divisor d: the pixel column follows the line
// clock while nothing is found yet.
char search_sample(uint16_t d) {
  wait_step(d);
  read_sample();
  if (line_tick()) core.pixel_column = 0;
  ++core.pixel_column;
  return binary_sample(sampling.level);
}

// The window scan shared by phasing and the geostationary sync: true when
// a window of `width` entries is brighter than the buffer's mean (its sum
// divided by `divide`). The scan covers the windows starting at 0..254;
// a waiting key stops it after the first.
bool bright_window(uint32_t mean, int width, uint32_t divide, bool key) {
  const uint8_t* buf = detect.sample_buffer;
  uint32_t wsum = 0;
  for (int i = 0; i < width; ++i) wsum += buf[i];
  for (int j = 0;; ++j) {
    if (wsum / divide > mean) return true;
    if (j >= 254 || key) return false;
    // Slide: entries above 255 count as 0.
    wsum -= buf[j];
    if (j + width <= 255) wsum += buf[j + width];
  }
}

// phasing and wait_geostat_sync: sample at the pixel step into the ring
// until a bright window is seen; true when the line clock was restarted.
bool window_phasing(bool inverted, int width, uint32_t divide) {
  std::fill(std::begin(detect.sample_buffer), std::end(detect.sample_buffer), 0);
  uint8_t a = 0;
  for (;;) {
    wait_pixel();
    read_sample();
    const uint16_t level = std::min<uint16_t>(sampling.level, 31);
    detect.sample_buffer[a] = static_cast<uint8_t>(inverted ? 31 - level : level);
    ++a;
    const uint32_t total = std::accumulate(detect.sample_buffer, detect.sample_buffer + 256, 0u);
    const uint32_t mean = total / 256;
    // One poll per sample: 255 polls of 1 µs each would not fit between
    // two samples at the fast fax rates.
    const bool key = pc::key_waiting();
    // The clock restarts on the bright window itself. (Comparing the
    // buffer's mean with a window's sum instead would restart it on any
    // sample above black, noise included.)
    const bool restart = bright_window(mean, width, divide, key);
    if (restart) {
      set_line_clock(receive_reload());
      pc::set_bios_ticks(0);
    }
    core.last_line_index = 0;
    if (restart) return true;
    if (key) return false;
  }
}

}  // namespace

uint8_t sstv_mode_for_count(uint16_t count) {
  struct Window {
    uint16_t low, high;
    uint8_t scan_code;
  };
  // The B/W windows reach up to the published line times of other stations'
  // 8 s (66.7 ms, about 160 counts) and 32 s (125 ms, about 301 counts)
  // pictures as well as this station's own slightly shorter lines.
  static constexpr Window kWindows[] = {
      {1070, 1080, scan::F7},     {1026, 1046, scan::F8}, {1706, 1716, scan::CtrlF6},
      {2520, 2532, scan::CtrlF5}, {151, 164, scan::F5},   {294, 305, scan::F6},
  };
  for (const Window& w : kWindows)
    if (count > w.low && count < w.high) return w.scan_code;
  return 0;
}

uint16_t start_tone_divisor(int16_t tone) {
  if (tone <= 0) return 0;
  // One less than the timer frequency, as this detector always used. Tones
  // below 19 Hz would need a divisor beyond the 16-bit count.
  return static_cast<uint16_t>(std::min<uint32_t>(1193181u / static_cast<uint32_t>(tone), 0xFFFF));
}

void restart_line() {
  detect.resync_countdown = 1;
  if (detect.resync_countdown == 1) {
    set_line_clock(receive_reload());
    pc::set_bios_ticks(0);
    core.pixel_column = 0;
    core.pixel_row = 0;
    core.last_line_index = 0;
  }
  --detect.resync_countdown;
}

void phasing() { window_phasing(false, 26, 26); }

void wait_geostat_sync() {
  const int w = W();
  fill_box(w - 420, 0, w, 20, kBlack);
  pc::graph::out_text_xy(w - 400, 0, "WAITING FOR SYNC");
  pc::graph::out_text_xy(w - 400, 10, kPleaseWait);

  // Dark becomes bright: the geostationary line sync is a black burst.
  if (window_phasing(true, 20, 30) && core.geo_beep) {
    beep(1000, 25);
    pc::delay(200);
    beep(2000, 25);
  }

  detect.start_found = false;
  if (is_geostationary(core.mode)) receiving_geostationary();
}

void apt_start_selector() {
  if (core.mode != 3 && core.mode != 4) return;
  const uint16_t screen_reload = modes.reload_in_use;

  pc::graph::clear_device();
  pc::graph::set_colour(RealDrawColor(kWhite));
  pc::graph::out_text_xy(200, 200, "I: NOAA IR  840Hz");
  pc::graph::out_text_xy(200, 220, "V: NOAA VIS 1040Hz");
  pc::graph::out_text_xy(200, 240, "M: METEOR 300");
  pc::graph::out_text_xy(200, 260, "G: GEOSTATIONARY");

  uint16_t d = 0;
  for (;;) {
    read_key();
    const uint8_t c = upcase_char(core.key_ch);
    if (c == 'Q' || c == 27) {
      pc::graph::clear_device();
      return;
    }
    if (c == 'I') d = 1434;
    else if (c == 'V') d = 1148;
    else if (c == 'M') d = 3977;
    else if (c == 'N') d = 4772;
    else if (c == 'G') {
      d = 1420;
      core.display_direction = 2;
      core.interlace = 3;
    }
    if (d != 0) break;
  }

  pc::graph::out_text_xy(150, 350, kPleaseWait);
  detect.found = false;
  core.pixel_column = 0;
  detect.resync_countdown = 0;
  PatternSearch search(25, 25, ' ');

  set_line_clock(static_cast<uint16_t>(screen_reload + 50));
  wait_line_starts(2);

  while (!detect.found && !pc::key_waiting()) {
    search.put(search_sample(d));
    if (search.contains(kStartPattern)) {
      restart_line();
      detect.found = true;
      if (core.geo_beep) beep(1000, 25);
    }
  }
  if (!detect.found) end_on_key(screen_reload);
  pc::graph::clear_device();
}

void wait_line_sync() {
  const uint16_t screen_reload = modes.reload_in_use;
  const int w = W();
  const int h = H();
  const bool geostationary = is_geostationary(core.mode);
  const char* message = "WAITING FOR LINE SYNC";
  const int bottom_x = w - 8 - pc::graph::text_width(message);
  if (geostationary) {
    top_message(message);
  } else {
    pc::graph::out_text_xy(bottom_x, h - 10, message);
  }

  detect.found = false;
  core.pixel_column = 0;
  PatternSearch search(70, 70, ' ');
  set_line_clock(static_cast<uint16_t>(screen_reload + 50));
  wait_line_starts(2);

  while (!detect.found && !pc::key_waiting()) {
    search.put(search_sample(1420));
    if (search.contains(kLineSyncPattern)) {
      restart_line();
      detect.found = true;
      if (core.geo_beep) beep(1000, 25);
    }
  }
  if (!detect.found) end_on_key(screen_reload);

  if (geostationary) {
    receiving_geostationary();
  } else {
    fill_box(bottom_x, h - 10, w, h, kBlack);
  }
}

void wait_geostat_start() {
  const uint16_t screen_reload = modes.reload_in_use;
  PatternSearch search(255, 255, ' ');
  detect.start_found = false;
  top_message("WAITING FOR PICTURE START SIGNAL");

  set_line_clock(static_cast<uint16_t>(screen_reload + 50));
  detect.found = false;
  core.pixel_column = 0;
  wait_line_starts(2);

  while (!detect.found && !pc::key_waiting()) {
    search.put(search_sample(3978));
    if (search.contains(kGeostatStartPattern)) {
      restart_line();
      detect.found = true;
      if (core.geo_beep) beep(500, 100);
      detect.start_found = true;
    }
  }
  core.autosave_done = false;
  if (!detect.found) end_on_key(screen_reload);
}

void wait_fax_start() {
  const uint8_t m = core.mode;
  int16_t start_tone = 0;
  if (!is_fax(m)) return;
  const ModeRow* row = mode_row(m);
  start_tone = config.delay(row->tone_column, row->timer_row);
  if (pc::key_waiting()) read_key();

  // Without a start tone there is nothing to listen for (and the divisor
  // would divide by zero): no start found, the screen runs free. The same
  // holds for a tone so low that its divisor reaches the line clock's
  // reload value: the count never gets to one divisor, so the quotient
  // never changes and the sample wait (which polls no key) would never end.
  const uint16_t screen_reload = modes.reload_in_use;
  const uint32_t count_reach = screen_reload ? screen_reload : 0x10000u;
  const uint16_t d = start_tone_divisor(start_tone);
  if (d == 0 || d >= count_reach) {
    detect.found = false;
    detect.start_found = false;
    return;
  }

  PatternSearch search(255, 254, static_cast<char>(255));
  detect.start_found = false;
  top_message("WAITING FOR PICTURE START SIGNAL");

  set_line_clock(screen_reload);
  detect.found = false;
  core.pixel_column = 0;
  wait_line_starts(2);

  bool ended_by_key = false;
  while (!detect.found) {
    if (pc::key_waiting()) {
      ended_by_key = true;
      break;
    }
    search.put(search_sample(d));
    if (!search.contains(kStartPattern)) continue;
    // The start signal is on: the picture starts where it ends.
    while (search.contains(kStartPattern)) {
      if (pc::key_waiting()) {
        ended_by_key = true;
        break;
      }
      search.put(search_sample(d));
    }
    restart_line();
    detect.found = true;
    if (core.geo_beep) beep(500, 100);
    detect.start_found = true;
  }
  core.autosave_done = false;
  if (ended_by_key) end_on_key(screen_reload);
}

void wait_sync_pulse() {
  const bool hamcom_interface = config.modemtype == 3;
  const uint16_t screen_reload = modes.reload_in_use;
  if (hamcom_interface) show_tuning_indicator();

  set_line_clock(1024);
  core.key_ch = 0;
  core.key_scan = 0;

  auto wait_while = [](bool present) {
    while (sync_present() == present) {
      if (pc::key_waiting()) return;
    }
  };
  wait_while(false);
  wait_while(true);
  wait_while(false);
  if (hamcom_interface) {
    // The averaged periods lag: one more pulse for a clean edge.
    wait_while(true);
    wait_while(false);
  }
  core.pixel_row = 0;
  pc::delay(3);

  set_line_clock(screen_reload);
  pc::set_bios_ticks(0);
  core.pixel_column = 0;
  core.last_line_index = 0;

  if (hamcom_interface) {
    clear_tuning_indicator();
    fill_box(W() - 64, 139, W(), 155, kBlack);
  }
}

void detect_sstv_mode() {
  const uint8_t m = core.mode;
  if (is_beyond_mode_menu(m)) return;
  detect.found = false;
  detect.match_count = 0;
  set_line_clock(0xFFFF);
  pc::graph::set_colour(RealDrawColor(31));
  if (is_bw_sstv(m)) {
    pc::graph::out_text_xy(200, H() - 30, "AUTOMODE ON");
  } else {
    pc::graph::out_text_xy(590, 145, "ON");
  }

  // Counts the changes of read_timer div 1000 while the sync indication
  // stays as it is; about 2403 a second at the standard rate.
  auto count_while = [](bool present, uint16_t& count) {
    uint16_t q = static_cast<uint16_t>(read_timer() / 1000);
    while (sync_present() == present) {
      if (pc::key_waiting()) return;
      const uint16_t now = static_cast<uint16_t>(read_timer() / 1000);
      if (now != q) {
        q = now;
        ++count;
      }
    }
  };

  do {
    detect.found = false;
    while (!sync_present()) {
      if (pc::key_waiting()) break;
    }
    uint16_t count = 0;
    count_while(true, count);
    count_while(false, count);
    detect.interval_count = count;

    if (const uint8_t code = sstv_mode_for_count(count); code != 0) {
      detect.found = true;
      core.key_ch = 0;
      core.key_scan = code;
    }
    detect.match_count = detect.found ? static_cast<uint8_t>(detect.match_count + 1) : 0;
    if (!is_bw_sstv(m)) fill_box(610, 145, 616, 151, detect.found ? 0x03E0 : 0x7C00);
  } while (!(detect.found && detect.match_count >= 4) && !pc::key_waiting());

  if (detect.found) {
    detect.switch_variant = false;
    pc::graph::set_fill_style(1, RealFillColor(kBlack));
    if (m > 16 && config.modemtype != 3) fill_box(590, 145, W(), 155, kBlack);
  }
}

}  // namespace vorda
