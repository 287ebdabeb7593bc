// Fax transmit engine: banner capture, start, phasing, banner, picture, close.
#include "transmit/fax_send.h"

#include <algorithm>
#include <vector>

#include "core/config.h"
#include "core/helpers.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/bios.h"
#include "pc/graph.h"
#include "transmit/sstv_send.h"

namespace vorda {

FaxSendState fax_send;

namespace {

constexpr uint16_t kBlackHz = 1500, kWhiteHz = 2300;
constexpr int kPhasingPulseSlots = 36;

bool key_pending() { return pc::key_waiting(); }

// Boundaries are looked for slot by slot, so that the pixel wait's quotient
// is current when one comes and the slots counted from it are whole ones.
void wait_boundary() {
  do {
    wait_pixel();
  } while (!line_tick());
}

// One slot: the tone first, then the wait.
void slot(uint16_t f) {
  set_tone(f);
  wait_pixel();
}

void slots(uint16_t f, int n) {
  set_tone(f);
  for (int i = 0; i < n; ++i) wait_pixel();
}

void black_to_boundary() {
  set_tone(kBlackHz);
  wait_boundary();
}

uint16_t ramp(int j) { return static_cast<uint16_t>(kBlackHz + 4 * j); }

// The banner line of plane row r: B/W, every bit its own tone.
void bw_banner_line(int r) {
  const FaxBanner& b = fax_send.banner;
  slots(kBlackHz, 36);
  for (int j = 0; j <= 90; ++j) slot(b.name[r][j] ? kWhiteHz : 1800);
  for (int j = 0; j <= 118; ++j) slot(b.date[r][j] ? kBlackHz : kWhiteHz);
  for (int j = 0; j <= 119; ++j) slot(b.mode[r][j] ? kWhiteHz : ramp(j));
  for (int j = 120; j <= 200; ++j) slot(b.mode[r][j] ? kBlackHz : ramp(j));
  for (int j = 0; j <= 100; ++j) slot(b.call[r][j] ? kWhiteHz : kBlackHz);
}

// Colour class k: 0, 1, 2 for the red, green and blue line of a row.
void colour_bars(int k) {
  for (int bar = 0; bar < 3; ++bar) {
    const bool lit = (bar == 0 && k == 1) || (bar == 1 && k == 2) || (bar == 2 && k == 0);
    slots(lit ? kWhiteHz : kBlackHz, 15);
  }
}

void colour_banner_line(int r, int k) {
  const FaxBanner& b = fax_send.banner;
  slots(kBlackHz, 36);
  for (int j = 0; j <= 90; ++j) slot(b.name[r][j] || k == 0 ? kWhiteHz : kBlackHz);
  for (int j = 0; j <= 118; ++j) slot(b.date[r][j] ? kBlackHz : (k == 2 ? 2000 : kBlackHz));
  colour_bars(k);
  for (int j = 0; j <= 119; ++j) slot(b.mode[r][j] ? kWhiteHz : ramp(j));
  for (int j = 120; j <= 200; ++j) slot(b.mode[r][j] ? kBlackHz : ramp(j));
  colour_bars(k);
  for (int j = 0; j <= 88; ++j) slot(b.call[r][j] && k != 0 ? kWhiteHz : kBlackHz);
}

uint16_t bw_tone(uint16_t colour) {
  return static_cast<uint16_t>(kBlackHz + 27 * luminance(colour));
}

uint16_t colour_tone(uint16_t colour, int p) {
  static constexpr Component kOrder[3] = {Component::red, Component::green, Component::blue};
  return static_cast<uint16_t>(kBlackHz + 26 * component(colour, kOrder[p]));
}

// Start signal, phasing and banner; false when a key ended them.
bool send_fax_lead(bool colour) {
  build_fax_banner();
  transmit_on();
  if (colour && key_pending()) return false;
  send_cw_call(config.cw_start_flag);
  viewport_tx_prepare();
  send_fax_signal(1);
  if (colour) viewport_tx_prepare();
  if (key_pending()) return false;

  const uint32_t phasing_end = pc::bios_ticks() + (colour ? 110 : 91);
  set_tone(kBlackHz);
  // Two boundaries from now, whatever line the clock counted last.
  core.last_line_index = static_cast<uint16_t>(static_cast<uint16_t>(pc::bios_ticks()) /
                                               std::max<uint8_t>(modes.ticks_per_line, 1));
  clocks.last_pixel_quotient = static_cast<uint16_t>(read_timer() / clocks.pixel_step);
  wait_boundary();
  wait_boundary();
  if (colour) {
    if (key_pending()) return false;
    viewport_tx_prepare();
  }

  const int width = config.oploesn_x;
  do {
    if (key_pending()) return false;
    slots(kWhiteHz, kPhasingPulseSlots);
    if (width >= 50) slots(kBlackHz, width - 49);
    black_to_boundary();
  } while (pc::bios_ticks() <= phasing_end);

  const int lines = colour ? 73 : 21;
  for (int line = 0; line < lines; ++line) {
    if (key_pending()) return false;
    if (colour) {
      colour_banner_line(line / 6, line % 3);
    } else {
      bw_banner_line(line / 2);
    }
    black_to_boundary();
  }
  return true;
}

void send_fax_picture(bool colour) {
  const int width = config.oploesn_x;
  const int last_column = std::max(width - 1, 0);
  const int last_row = config.oploesn_y - 23;

  wait_boundary();
  slots(kBlackHz, colour ? 12 : 26);
  set_line_clock(transmit_divisor(modes.base_reload_tx, modes.tx_offset, false));
  core.last_line_index = 0;
  clocks.last_pixel_quotient = static_cast<uint16_t>(read_timer() / clocks.pixel_step);
  int y = 0;
  fax_send.line_counter = 0;
  wait_boundary();  // one whole line of black

  bool first_line = true;
  do {
    if (!colour) {
      slots(kBlackHz, 5);
      int x = 0;
      for (;;) {
        slot(bw_tone(pc::graph::get_pixel(x, y)));
        if (x < last_column) ++x;
        if (line_tick()) break;
      }
      set_tone(kBlackHz);
    } else {
      int x = first_line ? 0 : 1;
      for (int p = 0; p < 3;) {
        slot(colour_tone(pc::graph::get_pixel(x, y), p));
        if (x < last_column) ++x;
        // A boundary this early belongs to the line just begun: ignored.
        if (line_tick() && x > 50) {
          ++p;
          slots(kBlackHz, 11);
          x = 1;
        }
      }
    }
    first_line = false;

    const uint8_t n = core.interlace;
    if (fax_send.line_counter >= n && n > 1 && n < 7) {
      fax_send.line_counter = 0;
      --y;
    }
    pc::graph::put_pixel(width - 1, y, RealColor(kWhite));
    ++y;
    ++fax_send.line_counter;
  } while (!key_pending() && y <= last_row);
}

}  // namespace

uint16_t fax_pixel_divisor(uint32_t width, uint32_t lpm, bool colour) {
  const uint32_t per_second = (width * lpm) / (colour ? 120 : 115);
  if (per_second == 0) return 0xFFFF;
  return static_cast<uint16_t>(std::clamp<uint32_t>(kTimerHz / per_second, 1, 0xFFFF));
}

std::string fax_banner_mode_text(uint8_t mode) {
  return mode_label(label_row_for_mode(mode)).substr(0, 12) +
         (is_colour_fax_or_satellite(mode) ? "COLOR" : "B/W");
}

void build_fax_banner() {
  read_clock();
  fax_send.banner = FaxBanner{};
  const int w = config.oploesn_x;
  const int h = config.oploesn_y;
  const int x0 = w / 2;

  std::vector<uint8_t> saved(pc::graph::image_size(x0, h - 60, w - 1, h - 1));
  pc::graph::get_image(x0, h - 60, w - 1, h - 1, saved.data());
  pc::graph::set_fill_style(1, RealFillColor(kBlack));
  pc::graph::bar(x0, h - 60, w - 1, h - 1);
  const uint16_t colour = pc::graph::colour();
  // The capture takes eight rows of text: the 8 × 8 font at size 1.
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
  pc::graph::set_colour(RealDrawColor(1));
  pc::graph::out_text_xy(x0 + 8, h - 60, "VORDA 5.30");
  pc::graph::out_text_xy(x0 + 170, h - 60, fax_banner_mode_text(core.mode));
  pc::graph::out_text_xy(x0 + 8, h - 40, "DE " + config.call);
  pc::graph::out_text_xy(x0 + 8, h - 20, core.date_text);
  pc::graph::set_colour(colour);

  FaxBanner& b = fax_send.banner;
  for (int r = 0; r < 8; ++r) {
    for (int j = 0; j < kBannerColumns; ++j) {
      b.name[r + 3][j] = pc::graph::get_pixel(x0 + j, h - 60 + r) != kBlack;
      b.call[r + 3][j] = pc::graph::get_pixel(x0 + j, h - 40 + r) != kBlack;
      b.date[r + 3][j] = pc::graph::get_pixel(x0 + j, h - 20 + r) != kBlack;
    }
    for (int j = 0; j < kBannerModeColumns; ++j)
      b.mode[r + 3][j] = pc::graph::get_pixel(x0 + 140 + j, h - 60 + r) != kBlack;
  }
  pc::graph::put_image(x0, h - 60, saved.data(), pc::graph::copy_put);
}

void send_fax(bool colour) {
  // The pixel wait ends when the line clock's count div the divisor
  // changes: a divisor above half the reload would leave only a sliver of a
  // step after each reload, which the wait can miss for ever. Half the
  // shortest reload in use is the longest slot that always ends.
  const uint16_t shortest_reload =
      std::min(receive_reload(), transmit_divisor(modes.base_reload_tx, modes.tx_offset, false));
  clocks.pixel_step = std::max<uint16_t>(
      1, std::min<uint16_t>(fax_pixel_divisor(config.oploesn_x, modes.lpm, colour), shortest_reload / 2));
  if (send_fax_lead(colour)) send_fax_picture(colour);
  send_fax_close();
}

void send_fax_close() {
  send_fax_signal(0);
  if (!key_pending()) send_cw_call(config.CW_stop_flag);
}

}  // namespace vorda
