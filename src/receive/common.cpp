// Receive mechanics shared by the fax-like screens and the colour screens.
#include "receive/common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/state_dump.h"
#include "input/detect.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/graph.h"

namespace vorda {

const uint8_t kLogGray[32] = {0,  4,  6,  9,  12, 14, 16, 17, 18, 20, 21, 22, 23, 23, 24, 24,
                              24, 25, 26, 26, 27, 27, 28, 28, 29, 29, 30, 30, 30, 31, 31, 31};

ReceiveState rx;

// --- Receive position ---------------------------------------------------------

uint16_t rx_column() { return static_cast<uint16_t>(core.pixel_column); }
uint16_t rx_row() { return static_cast<uint16_t>(core.pixel_row); }
void set_rx_column(uint16_t column) { core.pixel_column = static_cast<int16_t>(column); }
void set_rx_row(uint16_t row) { core.pixel_row = static_cast<int16_t>(row); }

// --- Drawing helpers ----------------------------------------------------------

void fill_black(int x1, int y1, int x2, int y2) { fill_colour(x1, y1, x2, y2, kBlack); }

void fill_colour(int x1, int y1, int x2, int y2, uint16_t colour) {
  set_fill_colour(colour);
  pc::graph::bar(x1, y1, x2, y2);
}

void text_at(int x, int y, uint16_t colour, const std::string& text) {
  set_draw_colour(colour);
  pc::graph::out_text_xy(x, y, text);
}

void plot_gray(int x, int y, uint16_t gray) {
  const uint16_t g = static_cast<uint16_t>(gray & 31);
  pc::graph::put_pixel(x, y, RealColor(rgb15(g, g, g)));
}

std::string right_aligned(int32_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

std::string interlace_text(uint8_t factor) {
  switch (factor) {
    case 1: return "1/1";
    case 2: return "1/2";
    case 3: return "2/3";
    case 4: return "3/4";
    case 5: return "4/5";
    case 6: return "5/6";
    case 7: return "1/3";
    default: return "   ";
  }
}

// --- Keys ---------------------------------------------------------------------

int keypad_digit(uint8_t ch, uint8_t scan_code) {
  // Keypad scan codes of the digits 0..9.
  static constexpr uint8_t kScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  if (ch < '0' || ch > '9') return -1;
  const int d = ch - '0';
  return kScan[d] == scan_code ? d : -1;
}

int main_row_digit(uint8_t ch, uint8_t scan_code) {
  if (ch < '0' || ch > '9' || scan_code < 2 || scan_code > 11) return -1;
  return ch - '0';
}

bool is_fax_leave_key(uint8_t ch, uint8_t s) {
  if (ch == '?' || ch == 'L' || ch == 'l' || ch == 'M' || ch == 'm' || ch == 27) return true;
  if (s == scan::AltZ) return true;  // Z, z and Alt+Z share the scan code
  if (ch != 0) return false;
  return (s >= scan::F1 && s <= scan::F8) || s == scan::F10 || (s >= 84 && s <= 113) ||
         s == scan::F12;
}

void note_handled_key() {
  if (config.screensave) core.screen_image_exists = true;
}

bool receive_manual_tone_key() {
  if (!manual_tone_key()) return false;
  if (config.modemtype == 3) hamcom_setup();
  return true;
}

// --- Fax mechanics --------------------------------------------------------------

uint16_t fax_gray(uint16_t sample) {
  uint16_t g = static_cast<uint16_t>(sample & 31);
  if (core.negative_picture) g = static_cast<uint16_t>(31 - g);
  if (rx.logarithmic) g = kLogGray[g];
  return g;
}

void plot_fax_sample() {
  const uint16_t column = rx_column();
  const uint16_t row = rx_row();
  uint16_t g = rx.gray;
  if (core.interlace == 2) {
    uint8_t& held = rx.line_buffer[column & 4095];
    if (row != rx.previous_row) {
      held = static_cast<uint8_t>(g);
      return;
    }
    g = static_cast<uint16_t>((held + g) / 2);
    held = 0;
  }
  const int x = core.display_direction == 2 ? screen.maxx - column : column;
  const int y = core.display_direction == 2 ? screen.maxy - row - 30 : row;
  rx.paint_log.record(x, y);
  plot_gray(x, y, g);
}

void undo_stop_signal() {
  rx.paint_log.undo_since(rx.stop_watch.stop_mark());
  ++rx.stops_heard;
}

void register_detection_dump() {
  add_state_dump("detection", [] {
    return "phasing_lines=" + std::to_string(detect.phasing_lines) + "\nphasing_trim=" +
           std::to_string(detect.phasing_trim) + "\nstops_heard=" + std::to_string(rx.stops_heard) + "\n";
  });
}

void listen_for_stop_tone() { rx.stop_watch.start(modes.stop_tone); }

// --- Paint log and stop signal ------------------------------------------------------

void PaintLog::start_row(int y) {
  row_y_ = y;
  row_ = nullptr;
  if (y < 0 || y >= 480 || pc::graph::active_page() != pc::graph::visual_page()) return;
  const std::vector<uint16_t>& page = pc::graph::visible_pixels();
  if (page.size() >= static_cast<size_t>(y + 1) * kRowWidth) row_ = page.data() + static_cast<size_t>(y) * kRowWidth;
}

void PaintLog::undo_since(size_t mark) {
  const size_t oldest = total_ > kEntries ? total_ - kEntries : 0;
  while (total_ > std::max(mark, oldest)) {
    --total_;
    const Entry& e = entries_[total_ % kEntries];
    pc::graph::put_pixel(e.x, e.y, e.covered);
  }
}

namespace {

// Blocks of about 30 ms (short enough for a tone a few per cent off, as this
// program's own transmitter sends it); a block with this share of its
// variance at the stop tone (noise: about 2 / samples) and a swing of more
// than the dither of a quiet input counts, and a run of three quarters of a
// line of them is the stop signal. The block before a run joins it when it
// holds some of the tone, so that a stop signal beginning inside a block is
// taken back whole.
constexpr double kStopBlockSeconds = 0.03;
constexpr double kStopShare = 0.3;
constexpr double kStopEdgeShare = 0.1;
constexpr double kStopMinAmplitude = 1.5;
constexpr int kStopMinSamples = 8;

}  // namespace

void StopToneWatch::start(double hz) {
  *this = StopToneWatch{};
  hz_ = hz;
  meter_.set_frequency(hz);
  line_start();
}

void StopToneWatch::line_start() {
  close_block();
  block_ = -1;
  times_.start(clocks.pixel_step, modes.reload_in_use);
  const double line = static_cast<double>(std::max<uint8_t>(modes.ticks_per_line, 1)) *
                      (modes.reload_in_use ? modes.reload_in_use : 65536u);
  const int blocks = std::max(4, static_cast<int>(std::lround(line / (kStopBlockSeconds * kTimerHz))));
  block_clocks_ = line / blocks;
  run_needed_ = std::max(3, blocks * 3 / 4);
}

void StopToneWatch::close_block() {
  if (block_ < 0 || meter_.count() < kStopMinSamples) return;
  const double share = meter_.ratio();
  if (share >= kStopShare && meter_.amplitude() >= kStopMinAmplitude) {
    if (run_ == 0) run_mark_ = previous_share_ >= kStopEdgeShare ? previous_mark_ : block_mark_;
    if (++run_ >= run_needed_) heard_ = true;
  } else {
    run_ = 0;
  }
  previous_share_ = share;
  previous_mark_ = block_mark_;
  meter_.clear();
}

void StopToneWatch::measure(double level, size_t mark) {
  const double t = times_.next();
  if (block_ < 0 || t >= block_end_) {
    close_block();
    if (heard_) return;
    block_ = static_cast<long>(t / block_clocks_);
    block_end_ = (block_ + 1) * block_clocks_;
    block_mark_ = mark;
  }
  meter_.add(t, level);
}

void advance_row() {
  uint16_t row = rx_row();
  rx.previous_row = row;
  const uint8_t factor = core.interlace;
  if (factor == 7) {
    if (rx.repeat_counter >= 3) {
      rx.repeat_counter = 0;
      // A restart may leave row 0 with the counter at 3; two rows back from
      // there would wrap the row to 65535, which reads as a full picture.
      // The line stays on row 0 (from row 1 the wrap lands there anyway).
      row = static_cast<uint16_t>(row == 0 ? 0xFFFF : row - 2);
    }
  } else if (factor > 1 && rx.repeat_counter >= factor) {
    rx.repeat_counter = 0;
    row = static_cast<uint16_t>(row - 1);
  }
  set_rx_row(static_cast<uint16_t>(row + 1));
  ++rx.repeat_counter;
  set_rx_column(1);
}

void rephase_if_due() {
  if (rx_column() != rx.sync_column || detect.resync_countdown == 0) return;
  if (detect.resync_countdown == 1) {
    set_line_clock(receive_reload());
    pc::set_bios_ticks(0);
    set_rx_column(0);
    set_rx_row(0);
    core.last_line_index = 0;
  }
  --detect.resync_countdown;
}

void wait_line_boundary() {
  // The BIOS tick count is computed from the clock, so the key poll is also
  // what lets time pass here. A change that happened while the caller was
  // busy (a save) is the current boundary; the next change begins the line.
  (void)line_tick();
  (void)key_before_line_tick();
}

namespace {

// Copies a band of rows with the library's image calls, one strip at a time.
void copy_strip(int from_top, int to_top, int height, int width) {
  const uint32_t bytes = pc::graph::image_size(0, from_top, width - 1, from_top + height - 1);
  std::vector<uint16_t> buffer((bytes + 1) / 2, 0);
  pc::graph::get_image(0, from_top, width - 1, from_top + height - 1, buffer.data());
  pc::graph::put_image(0, to_top, buffer.data(), pc::graph::copy_put);
}

}  // namespace

void scroll_quarter() {
  const int w = W();
  const int h = (H() - 32) / 16;
  if (h <= 0) return;
  if (core.display_direction == 2) {
    for (int i = 11; i >= 0; --i) copy_strip(i * h, (i + 4) * h, h, w);
    // Up to the row above strip 4, which now holds the old strip 0.
    fill_black(0, 0, w, 4 * h - 1);
  } else {
    for (int i = 4; i <= 15; ++i) copy_strip(i * h, (i - 4) * h, h, w);
    fill_black(0, H() - 32 - 4 * h, w, H() - 31);
  }
  const uint16_t row = rx_row();
  if (row >= h) set_rx_row(static_cast<uint16_t>(row - (4 * h + 2)));
}

namespace {

// The screen x of a guide position: past the right edge it continues from
// the left, and the rotated screen mirrors it.
int guide_x(int x) {
  const int maxx = screen.maxx;
  if (x > maxx) x -= maxx;
  return core.display_direction == 2 ? maxx - x : x;
}

void guide_line(int x1, int x2, int y, uint16_t colour) {
  if (x2 < x1) return;
  set_draw_colour(colour);
  pc::graph::line(guide_x(x1), y, guide_x(x2), y);
}

// A bar from x1 to x2 that may run past the right edge and on from the left.
void wrapping_bar(int x1, int x2, int y, uint16_t colour) {
  const int maxx = screen.maxx;
  if (x2 <= maxx) {
    guide_line(x1, x2, y, colour);
    return;
  }
  guide_line(x1, maxx, y, colour);
  guide_line(maxx + 1, std::min(x2, 2 * maxx), y, colour);
}

void draw_sync_marker(int m, int16_t d1, int16_t d2, int16_t d3) {
  const int maxx = screen.maxx;
  const int row = rx_row();
  const bool rotated = core.display_direction == 2;
  const int top = rotated ? screen.maxy - 37 - row : row;
  fill_black(0, top, W(), top + 8);
  const int y3 = top + 3, y5 = top + 5;
  guide_line(1, m, y3, kWhite);
  guide_line(m, maxx, y3, kBlack);
  wrapping_bar(m, m + d1, y5, 0x05E0);
  if (m + d1 <= maxx) guide_line(m + d1, maxx, y5, kBlack);
  wrapping_bar(m + d2, m + d2 + 1, y5, kWhite);
  wrapping_bar(m + d3, m + d3 + 1, y5, kBlack);
}

}  // namespace

void manual_line_sync(int16_t d1, int16_t d2, int16_t d3) {
  if (core.display_direction > 10) return;
  int m = screen.maxx / 2;
  const bool rotated = core.display_direction == 2;
  for (;;) {
    draw_sync_marker(m, d1, d2, d3);
    read_key();
    const uint8_t ch = core.key_ch, s = core.key_scan;
    if (ch == 0 && s == scan::Left) {
      if (!rotated && m - 10 > 0) m -= 10;
      if (rotated && m + 10 < screen.maxx) m += 10;
    } else if (ch == 0 && s == scan::Right) {
      if (!rotated && m + 10 < screen.maxx) m += 10;
      if (rotated && m - 10 > 0) m -= 10;
    } else if (ch == 13) {
      rx.sync_column = static_cast<uint16_t>(m);
      detect.resync_countdown = 2;
      return;
    } else if (ch == 27 || ch == 'q' || ch == 'Q') {
      return;
    }
  }
}

void fax_guide_offsets(int16_t& d1, int16_t& d2, int16_t& d3) {
  d1 = d2 = d3 = 0;
  if (modes.lpm == 240) {
    d1 = 430;
  } else if (modes.lpm == 120) {
    d1 = 210;
    d2 = 130;
    d3 = 170;
  }
}

bool handle_rx_timer_offset_key(uint8_t ch, uint8_t s, int left_delta, int right_delta) {
  if (ch != 224) return false;
  if (s == scan::Right) {
    modes.rx_offset = static_cast<int16_t>(modes.rx_offset + right_delta);
  } else if (s == scan::Left) {
    modes.rx_offset = static_cast<int16_t>(modes.rx_offset + left_delta);
  } else if (s != scan::Down) {
    return false;
  }
  show_rx_timer_offset();
  return true;
}

void fax_pause(const std::string& off_text) {
  const int w = W(), h = H();
  fill_black(0, h - 22, w, h);
  text_at(500, h - 10, 0x4000, off_text);
  uint16_t k = 0;
  while (!pc::key_waiting()) {
    text_at(300, h - 10, k, "Pause = ON");
    pc::delay(15);
    if (++k > 250) k = 0;
  }
  uint8_t ch = 0, s = 0;
  wait_key(ch, s);
  fill_black(0, h - 12, w, h);
}

void fax_contrast_adjustment() {
  const int w = W(), h = H();
  const int maxx = screen.maxx, maxy = screen.maxy;
  pc::graph::clear_device();
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 2);
  const std::string title = "ADJUSTMENT OF FAX CONTRAST";
  text_at(320 - pc::graph::text_width(title) / 2, 0, 0x07E0, title);
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);

  set_draw_colour(0x01E0);
  pc::graph::line(35, maxy - 12, maxx - 40, maxy - 12);
  for (int i = 1; i <= 16; ++i) {
    set_draw_colour(0x01E0);
    pc::graph::line(35, maxy - 24 * i, maxx - 40, maxy - 24 * i);
    const std::string label = right_aligned(2 * i - 1, 2);
    text_at(10, maxy - 24 * i - 4, 0x03E0, label);
    text_at(maxx - 24, maxy - 24 * i - 4, 0x03E0, label);
  }
  const std::string hint = "EXIT THEN PRESS <Enter>";
  text_at(320 - pc::graph::text_width(hint) / 2, 40, 0x03E0, hint);

  std::vector<int> y(static_cast<size_t>(w) + 2, 0);
  y[40] = 180;
  int x = 40;
  while (!pc::key_waiting()) {
    read_sample();
    const int v = sampling.level;
    const uint16_t grid = RealColor(0x01E0);
    for (int i = 1; i <= 16; ++i) pc::graph::put_pixel(x, maxy - 24 * i, grid);
    pc::graph::put_pixel(x, maxy - 12, grid);
    y[static_cast<size_t>(x) + 1] = h - 12 - 12 * v;
    set_draw_colour(0x0FE0);
    pc::graph::line(x, y[static_cast<size_t>(x) + 1], x, y[static_cast<size_t>(x)]);
    // Drawing a line whose length falls as the trace's step grows kept the
    // time per column even on the old graphics card.
    set_draw_colour(kBlack);
    pc::graph::line(0, 0, 0,
                    360 - std::abs(y[static_cast<size_t>(x)] - y[static_cast<size_t>(x) + 1]));
    if (++x > w) x = 0;
    pc::graph::line(x, 80, x, 479);
  }
  pc::graph::clear_device();
  set_rx_row(0);
}

// --- Colour SSTV line store ----------------------------------------------------

void clear_line_store() {
  std::memset(rx.line_store, 0, sizeof(rx.line_store));
  set_rx_column(0);
  set_rx_row(0);
}

uint8_t line_store_byte(int32_t n, int b) {
  if (n < 0 || n >= kLineStoreEntries) return 0;
  return rx.line_store[n][b & 3];
}

}  // namespace vorda
