// SSTV transmit engine: VIS code, B/W SSTV, colour SSTV and its header.
#include "transmit/sstv_send.h"

#include <algorithm>

#include "core/config.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/graph.h"

namespace vorda {

SstvSendState sstv_send;

namespace {

using C = Component;

constexpr SstvModeParameters kModes[] = {
    {15, 38080, 2, 840, 20, -1, 0, 320, 2, 323, {C::none, C::none, C::none}, {C::none, C::none, C::none}, 0x12},
    {16, 36592, 4, 840, 20, -1, 0, 320, 1, 323, {C::none, C::none, C::none}, {C::none, C::none, C::none}, 0x1E},
    {26, 63038, 9, 1196, 10, -1, 0, 320, 1, 320, {C::red, C::green, C::blue}, {C::blue, C::green, C::none}, 0x3F},
    {27, 59188, 9, 1080, 10, 1, 0, 326, 1, 326, {C::green, C::blue, C::red}, {C::green, C::none, C::blue}, 0xAC},
    {28, 63866, 8, 1050, 15, 10, 3, 321, 1, 318, {C::red, C::green, C::blue}, {C::blue, C::green, C::none}, 0x3C},
    {29, 60600, 14, 1760, 10, 0, 3, 327, 1, 323, {C::red, C::green, C::blue}, {C::blue, C::green, C::none}, 0xB7},
    {30, 62660, 20, 2608, 10, 0, 3, 326, 1, 323, {C::red, C::green, C::blue}, {C::blue, C::green, C::none}, 0xCC},
};

constexpr uint16_t kVisDivisor = 12160;  // 98.1 ticks a second, a tick about 10.19 ms
constexpr uint16_t kSyncHz = 1200, kBlackHz = 1500, kWhiteHz = 2300;
constexpr uint16_t kBwProgressColour = 736;
constexpr uint16_t kHeaderYellow = 0x5EE0;

bool key_pending() { return pc::key_waiting(); }

// The tick count is memory: the key poll is what lets clock time pass
// (a pending key is left for the screen). For the VIS clock, which runs
// without pixel slots.
void wait_tick() {
  while (!line_tick()) (void)pc::key_waiting();
}

// Within the picture the boundary is looked for slot by slot, so that the
// pixel wait's quotient is current when it comes and the slots counted from
// it are whole ones.
void wait_boundary() {
  do {
    wait_pixel();
  } while (!line_tick());
}

// The picture's line clock, counted from now, with the pixel slots counted
// from now too.
void start_picture_clock() {
  set_line_clock(sstv_send.picture_divisor);
  core.last_line_index = 0;
  clocks.pixel_step = sstv_send.pixel_divisor ? sstv_send.pixel_divisor : 1;
  clocks.last_pixel_quotient = static_cast<uint16_t>(read_timer() / clocks.pixel_step);
}

void hold_slots(uint16_t f, int n) {
  set_tone(f);
  for (int i = 0; i < n; ++i) wait_pixel();
}

void hold_ticks(uint16_t f, int n) {
  set_tone(f);
  for (int i = 0; i < n; ++i) wait_tick();
}

// The melody ends with tone_off, which on the ViewPort modem writes 255 to
// its data register and so switches it back to receive: without keying it
// again every tone after the melody would go nowhere.
void lead_in() {
  send_lead_in_melody();
  viewport_tx_prepare();
}

uint16_t pixel(int x, int y) { return pc::graph::get_pixel(x, y); }

void dot(int x, int y, uint16_t colour) { pc::graph::put_pixel(x, y, RealColor(colour)); }

uint16_t bw_ramp(int x) { return static_cast<uint16_t>(kBlackHz + static_cast<int>(2.5 * x)); }

uint16_t colour_tone(uint16_t colour, Component c) {
  return static_cast<uint16_t>(kBlackHz + 27 * component(colour, c));
}

// The tone of slot k of header line i at component place p.
uint16_t header_tone(int i, int p, int k) {
  const uint16_t ramp = static_cast<uint16_t>(kBlackHz + 4 * k);
  if (k < 56) return pixel(30 + k, 348 + i) == kWhite ? kWhiteHz : ramp;
  if (k < 100) return pixel(400 + k, 26 + i) == kHeaderYellow ? kWhiteHz : ramp;
  if (k < 200) return (pixel(370 + k, 26 + i) == kHeaderYellow && k > 125) ? kBlackHz : ramp;
  if (k < 250) {
    // Bars read red, green, blue from the left, whatever order the mode sends.
    const Component bar = k < 216 ? C::red : k < 233 ? C::green : C::blue;
    return sstv_send.order[p] == bar ? kWhiteHz : kBlackHz;
  }
  if (k >= 315) return kBlackHz;
  const Component c = sstv_send.header_call[p];
  return static_cast<uint16_t>(kBlackHz + 25 * component(pixel(320 + k, 2 + i), c));
}

}  // namespace

const SstvModeParameters* sstv_mode_parameters(uint8_t mode) {
  for (const auto& m : kModes)
    if (m.mode == mode) return &m;
  return nullptr;
}

uint16_t transmit_divisor(uint16_t base, int16_t offset, bool bw_sstv) {
  if (bw_sstv && offset == kEmptyCell) offset = 0;
  const int32_t sum = static_cast<int32_t>(base) + offset;
  return static_cast<uint16_t>(std::clamp<int32_t>(sum, 1, 0xFFFF));
}

namespace {

void put_in_force(const SstvModeParameters& m, uint16_t picture_divisor) {
  sstv_send.vis = m.vis;
  sstv_send.picture_divisor = picture_divisor;
  sstv_send.pixel_divisor = m.pixel_divisor;
  sstv_send.sync_slots = m.sync_slots;
  if (m.porch_slots >= 0) sstv_send.porch_slots = static_cast<uint8_t>(m.porch_slots);
  sstv_send.x_start = m.x_start;
  sstv_send.x_end = m.x_end;
  sstv_send.x_step = m.x_step;
  sstv_send.progress_column = m.progress_column;
  std::copy(std::begin(m.order), std::end(m.order), sstv_send.order);
  std::copy(std::begin(m.header_call), std::end(m.header_call), sstv_send.header_call);
  modes.ticks_per_line = m.ticks_per_line;
}

}  // namespace

bool set_sstv_transmit_parameters(uint8_t mode) {
  const SstvModeParameters* m = sstv_mode_parameters(mode);
  if (!m) {
    // B/W SSTV sent in between has overwritten the colour figures: a colour
    // number without its own would go out as a black picture on B/W timing.
    if (is_colour_sstv(mode)) {
      const SstvModeParameters& c = *sstv_mode_parameters(sstv_send.colour_mode);
      put_in_force(c, sstv_send.colour_divisor
                          ? sstv_send.colour_divisor
                          : transmit_divisor(c.base_divisor, modes.tx_offset, false));
    }
    return false;
  }
  const bool bw = is_bw_sstv(mode);
  const uint16_t divisor = transmit_divisor(m->base_divisor, modes.tx_offset, bw);
  put_in_force(*m, divisor);
  if (!bw) {
    sstv_send.colour_mode = mode;
    sstv_send.colour_divisor = divisor;
  }
  return true;
}

uint8_t luminance(uint16_t colour) {
  const uint16_t r = (colour >> 10) & 31, g = (colour >> 5) & 31, b = colour & 31;
  return static_cast<uint8_t>((11 * b + 59 * g + 30 * r) / 100);
}

uint8_t component(uint16_t colour, Component c) {
  switch (c) {
    case C::red: return (colour >> 10) & 31;
    case C::green: return (colour >> 5) & 31;
    case C::blue: return colour & 31;
    case C::none: break;
  }
  return 0;
}

void send_vis(uint8_t code) {
  const uint8_t ticks = modes.ticks_per_line;
  modes.ticks_per_line = 1;
  set_line_clock(kVisDivisor);
  wait_tick();
  for (int i = 0; i < 2; ++i) {
    hold_ticks(kSyncHz, 1);
    hold_ticks(1900, 29);
  }
  hold_ticks(kSyncHz, 3);  // start bit
  for (int bit = 0; bit < 8; ++bit) hold_ticks((code >> bit) & 1 ? 1100 : 1300, 3);
  hold_ticks(kSyncHz, 3);  // stop bit
  modes.ticks_per_line = ticks;
}

void send_bw_sstv() {
  const int s = sstv_send.x_step ? sstv_send.x_step : 1;
  const bool contest = config.contestflag != 0;
  if (!contest) lead_in();
  if (sstv_send.vis != 0) send_vis(sstv_send.vis);
  start_picture_clock();
  int y = 1;
  set_tone(kSyncHz);
  for (;;) {
    // Header: a grey ramp, then the call sign from the top right of the
    // screen, magnified two times, as black letters on the ramp.
    while (y < 16 && !key_pending()) {
      int x = 0;
      do {
        wait_pixel();
        set_tone(bw_ramp(x));
        x += s;
        (void)line_tick();
      } while (x < 160);
      do {
        wait_pixel();
        set_tone(pixel(479 + x / 2, 7 + y / 2) == kBlack ? bw_ramp(x) : kBlackHz);
        x += s;
      } while (!line_tick());
      hold_slots(kSyncHz, sstv_send.sync_slots);
      y += s;
    }
    for (y = 0; y < 238 && !key_pending(); y += s) {
      int x = 0;
      do {
        wait_pixel();
        set_tone(static_cast<uint16_t>(kBlackHz + 25 * luminance(pixel(x, y))));
        x += s;
      } while (!line_tick());
      hold_slots(kSyncHz, sstv_send.sync_slots);
      dot(323, y, kBwProgressColour);
    }
    set_tone(kSyncHz);
    pc::graph::set_fill_style(1, RealFillColor(kBlack));
    pc::graph::bar(322, 0, 325, 258);
    // A key ends the repetition here: a VIS code now would announce a
    // picture that never comes.
    if (key_pending()) return;
    if (sstv_send.vis != 0 && !contest) {
      send_vis(sstv_send.vis);
      start_picture_clock();
    } else {
      hold_slots(kSyncHz, 400);
    }
    pc::delay(30);
    y = 0;
    if (key_pending()) return;
  }
}

void send_colour_header() {
  clocks.pixel_step = sstv_send.pixel_divisor ? sstv_send.pixel_divisor : 1;
  const int end = sstv_send.progress_column;
  for (int i = 0; i < 15 && !key_pending(); ++i) {
    for (int n = 0; n < sstv_send.sync_slots; ++n) wait_pixel();
    hold_slots(kBlackHz, sstv_send.porch_slots);
    bool boundary = false;
    for (int p = 0; p < 3 && !boundary;) {
      for (int k = 0;;) {
        wait_pixel();
        set_tone(header_tone(i, p, k));
        ++k;
        if (line_tick()) {
          boundary = true;
          break;
        }
        if (k >= end) break;
      }
      ++p;
      // A boundary starts the next line's sync whichever component it cuts.
      set_tone(boundary || p == 3 ? kSyncHz : kBlackHz);
    }
    if (!boundary) wait_boundary();
    dot(end, i, kBlack);
  }
}

void send_colour_sstv() {
  transmit_on();
  if (config.cw_start_flag != 0) {
    set_tone(kWhiteHz);
    pc::delay(500);
    send_cw_call(config.cw_start_flag);
  }
  transmit_on();
  lead_in();
  if (sstv_send.vis != 0) send_vis(sstv_send.vis);
  start_picture_clock();
  send_colour_header();

  const int x_start = sstv_send.x_start;
  const int x_end = std::max<int>(sstv_send.x_end, x_start + 1);
  for (int y = 0; y < 240 && !key_pending(); ++y) {
    for (int n = 0; n < sstv_send.sync_slots; ++n) wait_pixel();
    hold_slots(kBlackHz, sstv_send.porch_slots);
    int x = x_start;
    int p = 0;
    do {
      wait_pixel();
      if (p < 3) {
        set_tone(colour_tone(pixel(x, y), sstv_send.order[p]));
        if (++x >= x_end) {
          x = x_start;
          ++p;
        }
      } else {
        // A line longer than its three components is filled with the sync tone.
        set_tone(kSyncHz);
      }
    } while (!line_tick());
    set_tone(kSyncHz);
    dot(sstv_send.progress_column, y, kWhite);
  }
  if (!key_pending()) send_cw_call(config.CW_stop_flag);
}

}  // namespace vorda
