// Interface drivers, the HAMCOM interrupt handler and the two clocks.
#include "input/sampling.h"

#include <algorithm>

#include "core/config.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "input/tones.h"
#include "pc/clock.h"
#include "pc/graph.h"
#include "pc/poll.h"
#include "pc/ports.h"

namespace vorda {

SamplingState sampling;
HamcomState hamcom;
ClockState clocks;

void reset_sampling() {
  sampling.reset();
  hamcom.reset();
  clocks.reset();
}

namespace {

// Interval timer, system control port and interrupt controllers.
constexpr uint16_t kTimer0 = 0x40, kTimer2 = 0x42, kTimerControl = 0x43, kSystemPort = 0x61;
constexpr uint16_t kPic1 = 0x20, kPic1Mask = 0x21, kPic2 = 0xA0, kPic2Mask = 0xA1;
constexpr uint8_t kLatchTimer0 = 0x06;  // control word: latch channel 0

// UART registers relative to Base.
constexpr uint16_t kUartData = 0, kUartIer = 1, kUartLcr = 3, kUartMcr = 4, kUartMsr = 6;
constexpr uint8_t kMcrDtrOut2 = 9;

uint16_t base() { return config.Base; }
uint8_t modemtype() { return config.modemtype; }
uint8_t irq_line() { return static_cast<uint8_t>(config.IRQ_nr & 0x0F); }

void fill_box(int x1, int y1, int x2, int y2, uint16_t colour) {
  pc::graph::set_fill_style(1, RealFillColor(colour));
  pc::graph::bar(x1, y1, x2, y2);
}

void plot(int x, int y, uint16_t colour) { pc::graph::put_pixel(x, y, RealColor(colour)); }

// The tuning indicator only needs a cheap, evenly spread column choice.
uint32_t next_random() {
  uint32_t x = sampling.random_state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  sampling.random_state = x ? x : 1;
  return sampling.random_state;
}

// The 5-bit converter of the VORDA box presents its bits on pins 11, 15, 13,
// 12 and 10 (status bits 7, 3, 4, 5, 6), inverted.
uint16_t vorda_status_level(uint8_t s) {
  uint8_t v = static_cast<uint8_t>(((s >> 7) & 1) | (((s >> 3) & 1) << 1) | (((s >> 4) & 1) << 2) |
                                   (((s >> 5) & 1) << 3) | (((s >> 6) & 1) << 4));
  return static_cast<uint16_t>(v ^ 31);
}

void vorda_read() {
  const uint16_t b = base();
  const uint8_t d = pc::inb(b);
  pc::outb(b, static_cast<uint8_t>(d | 1));
  vorda_settle();
  pc::outb(b, static_cast<uint8_t>(d & 0xFE));
  vorda_settle();
  pc::outb(b, static_cast<uint8_t>((d & 0xFE) | 2));
  vorda_settle();
  sampling.level = vorda_status_level(pc::inb(static_cast<uint16_t>(b + 1)));
}

void variant_read(bool keep) {
  const uint16_t b = base();
  if (keep) {
    const uint8_t d = pc::inb(b);
    pc::outb(b, static_cast<uint8_t>(d | 1));
    viewport_settle();
    pc::outb(b, static_cast<uint8_t>(d & 0xFE));
    viewport_settle();
    pc::outb(b, static_cast<uint8_t>((d & 0xFE) | 2));
    viewport_settle();
  } else {
    pc::outb(b, 1);
    viewport_settle();
    pc::outb(b, 0);
    viewport_settle();
    pc::outb(b, 2);
    viewport_settle();
  }
  const uint8_t s = pc::inb(static_cast<uint16_t>(b + 1));
  const uint16_t m = (s & 0x80) ? 0x7C : 0x78;
  uint16_t v = static_cast<uint16_t>(s & m & core.variant_and_mask);
  v = static_cast<uint16_t>((v >> (core.variant_shift & 15)) ^ core.variant_xor);
  sampling.level = v;
}

void viewport_read() {
  const uint16_t data = base();
  const uint16_t status = static_cast<uint16_t>(data + 1);
  const uint16_t control = static_cast<uint16_t>(data + 2);
  viewport_settle();
  pc::cli();
  pc::outb(control, static_cast<uint8_t>(pc::inb(control) & 0xFE));
  pc::sti();
  viewport_settle();
  const uint8_t k = pc::inb(control);
  viewport_settle();
  pc::outb(control, static_cast<uint8_t>(k | 4));
  viewport_settle();
  const uint8_t low = static_cast<uint8_t>(pc::inb(status) >> 4);
  viewport_settle();
  pc::outb(control, static_cast<uint8_t>(k & 0xFB));
  viewport_settle();
  const uint8_t high = static_cast<uint8_t>(pc::inb(status) & 0xF0);
  viewport_settle();
  pc::outb(control, static_cast<uint8_t>(pc::inb(control) | 1));
  const uint8_t v = static_cast<uint8_t>(low + high);
  sampling.level = viewport_level(v);
  sampling.viewport_sync = v > 10 && v < 40;
}

void hamcom_read() {
  const uint16_t a = hamcom_average();
  sampling.level = a <= kPeriodTableLast ? hamcom.period_table[a] : 0;
}

void pic_acknowledge(uint8_t line) {
  if (line < 8) {
    pc::outb(kPic1, static_cast<uint8_t>(0x60 + line));
  } else {
    pc::outb(kPic2, static_cast<uint8_t>(0x60 + line - 8));
    pc::outb(kPic1, 0x62);  // the cascade line
  }
}

void pic_mask_line(uint8_t line) {
  const uint16_t port = line < 8 ? kPic1Mask : kPic2Mask;
  pc::outb(port, static_cast<uint8_t>(pc::inb(port) | (1u << (line & 7))));
}

// Column colours of the tuning indicator's background.
uint16_t bar_background(int column) { return column <= 16 ? 0x01E0 : 0x0018; }

void tuning_indicator_step() {
  const int w = W();
  const int k = static_cast<int>(next_random() % 64);
  plot(w - 64 + k, 140 - hamcom.bars[k], bar_background(k));
  if (hamcom.bars[k] > 0) --hamcom.bars[k];

  const uint16_t p = hamcom.P;
  if (p < 485 || p > 1059) return;
  const int e = (1060 - p) / 11;
  const int rises = e < 16 ? 3 : 1;
  for (int i = 0; i < rises; ++i) {
    if (hamcom.bars[e] >= 23 || e > 64) break;
    ++hamcom.bars[e];
    plot(w - 64 + e, 140 - hamcom.bars[e], e < 16 ? 0x7C00 : 0x3DEF);
  }
}

}  // namespace

// --- Period table -----------------------------------------------------------

uint8_t period_level(uint32_t p) {
  if (p == 0) return 0;
  // Frequencies below 1500 Hz give a negative step; truncation toward zero
  // and the limit below both land them on 0.
  const int32_t f = static_cast<int32_t>(kTimerHz / p);
  const int32_t step = (f - 1500) / 25 - 1;
  return static_cast<uint8_t>(std::clamp<int32_t>(step, 0, 31));
}

void build_period_table() {
  for (uint32_t p = 0; p <= kPeriodTableLast; ++p) hamcom.period_table[p] = period_level(p);
}

uint16_t viewport_level(uint8_t v) {
  if (v < 150) return 0;
  return static_cast<uint16_t>(std::min((v - 95) / 5, 31));
}

uint8_t hamcom_band() { return std::clamp<uint8_t>(config.baandbredde, 1, 6); }

uint16_t hamcom_average() {
  const uint8_t n = hamcom_band();
  uint16_t sum = 0;
  for (int i = 1; i <= n; ++i) sum = static_cast<uint16_t>(sum + hamcom.ring[i]);
  return static_cast<uint16_t>(sum / n);
}

// --- Sampling ---------------------------------------------------------------

void vorda_settle() { pc::delay_loop(4u * core.delay_unit); }
void viewport_settle() { pc::delay_loop(2u * core.delay_unit); }

void read_sample() {
  switch (modemtype()) {
    case 1: vorda_read(); break;
    case 2: viewport_read(); break;
    case 3: hamcom_read(); break;
    case 4: variant_read(false); break;
    default: sampling.level = 0; break;
  }
}

void read_sample_keep() {
  if (modemtype() == 4) {
    variant_read(true);
  } else {
    read_sample();
  }
}

namespace {
// The interfaces whose sync indication is worked out from their samples.
[[gnu::noinline]] bool sync_from_samples() {
  switch (modemtype()) {
    case 2:
      read_sample_keep();
      if (sampling.viewport_sync) {
        if (sampling.sync_counter < 5) ++sampling.sync_counter;
      } else if (sampling.sync_counter > 0) {
        --sampling.sync_counter;
      }
      plot(0, 0, sampling.sync_counter > 2 ? kWhite : kBlack);
      return sampling.sync_counter > 1;
    case 3: {
      tuning_indicator_step();
      const uint16_t a = hamcom_average();
      if (a > 894 && a < 1060) {
        if (sampling.sync_counter <= 10) sampling.sync_counter = static_cast<uint8_t>(sampling.sync_counter + 2);
      } else if (sampling.sync_counter > 0) {
        --sampling.sync_counter;
      }
      return sampling.sync_counter > 2;
    }
    default:
      return false;
  }
}
}  // namespace

bool sync_present() {
  ++sampling.pass_counter;
  // The VORDA box's sync line is read in every pass of the sync waits, a
  // million times a picture: kept apart from the heavier interfaces so that
  // its path stays a few instructions.
  if (modemtype() == 1) return (pc::inb(static_cast<uint16_t>(base() + 2)) & 2) == 0;
  return sync_from_samples();
}

bool sync_in_sample() {
  switch (modemtype()) {
    case 1: return (pc::inb(static_cast<uint16_t>(base() + 2)) & 2) == 0;
    case 2: return sampling.viewport_sync;
    case 3: {
      const uint16_t a = hamcom_average();
      return a > 894 && a < 1060;
    }
    default: return false;
  }
}

// --- HAMCOM -----------------------------------------------------------------

uint8_t hamcom_vector() {
  const uint8_t line = irq_line();
  return static_cast<uint8_t>(line < 8 ? line + 8 : 0x70 + line - 8);
}

void hamcom_interrupt() {
  pc::cli();
  pc::outb(kTimerControl, 0x86);  // latch channel 2
  const uint8_t low = pc::inb(kTimer2);
  const uint8_t high = pc::inb(kTimer2);
  const uint8_t port61 = pc::inb(kSystemPort);
  pc::outb(kSystemPort, static_cast<uint8_t>(port61 & 0xFE));
  pc::outb(kSystemPort, static_cast<uint8_t>(port61 | 1));  // rising gate: count restarts
  pc::sti();

  // Channel 2 counts down by 2 per input clock, so the counts of half an
  // audio period are the input clocks of a whole one.
  const uint16_t count = static_cast<uint16_t>(low | (high << 8));
  const uint16_t raw = static_cast<uint16_t>(0xFFFF - count);
  hamcom.P = static_cast<uint16_t>(static_cast<uint16_t>(raw + hamcom.P) / 2);
  hamcom.P_copy = hamcom.P;

  const uint16_t b = base();
  (void)pc::inb(static_cast<uint16_t>(b + kUartMsr));  // clears the interrupt cause
  pic_acknowledge(irq_line());
  pc::outb(static_cast<uint16_t>(b + kUartMcr), kMcrDtrOut2);

  uint8_t i = hamcom.ring_index;
  if (i < 1 || i > 6) i = 1;
  hamcom.ring[i] = hamcom.P;
  ++i;
  if (i > hamcom_band()) i = 1;
  hamcom.ring_index = i;
}

void hamcom_install() {
  const uint16_t b = base();
  const uint8_t line = irq_line();
  const uint8_t vector = hamcom_vector();
  const uint16_t mcr = static_cast<uint16_t>(b + kUartMcr);
  const uint16_t lcr = static_cast<uint16_t>(b + kUartLcr);

  pc::outb(mcr, kMcrDtrOut2);

  // The first install is the one at start-up: keep what it replaces so that
  // shutdown and the receive screens can put it back.
  if (pc::get_vector(vector) != &hamcom_interrupt) {
    hamcom.saved_vector = pc::get_vector(vector);
    hamcom.vector_saved = true;
    hamcom.saved_port61 = pc::inb(kSystemPort);
  }
  pc::set_vector(vector, &hamcom_interrupt);

  pc::outb(lcr, 0x40);
  pc::outb(mcr, 0);
  pc::outb(lcr, static_cast<uint8_t>(pc::inb(lcr) | 0x80));
  // A speed of 0 in the file would divide by zero; the period measurement
  // does not depend on the speed, so the slowest valid one stands in.
  const uint16_t divisor = static_cast<uint16_t>(115200u / (config.baud ? config.baud : 9600u));
  pc::outb(static_cast<uint16_t>(b + kUartData), static_cast<uint8_t>(divisor & 0xFF));
  pc::outb(static_cast<uint16_t>(b + kUartIer), static_cast<uint8_t>(divisor >> 8));
  pc::outb(lcr, static_cast<uint8_t>(pc::inb(lcr) & 0x3F));

  pc::outb(static_cast<uint16_t>(b + kUartIer), 8);
  pc::outb(mcr, kMcrDtrOut2);
  pc::outb(mcr, kMcrDtrOut2);

  const uint16_t command = line < 8 ? kPic1 : kPic2;
  const uint16_t mask_port = line < 8 ? kPic1Mask : kPic2Mask;
  const uint8_t l = line & 7;
  pc::outb(command, static_cast<uint8_t>(0x60 + l));
  const uint8_t mask = static_cast<uint8_t>(pc::inb(mask_port) & ~(1u << l));
  pc::outb(mask_port, mask);
  hamcom.pic_mask = mask;
  pc::outb(mcr, kMcrDtrOut2);
  pc::outb(command, static_cast<uint8_t>(0x60 + l));

  pc::outb(mcr, kMcrDtrOut2);
}

void hamcom_uninstall() {
  pic_mask_line(irq_line());
  pc::outb(static_cast<uint16_t>(base() + kUartMcr), kMcrDtrOut2);
  if (hamcom.vector_saved) {
    pc::set_vector(hamcom_vector(), hamcom.saved_vector);
    hamcom.vector_saved = false;
  }
}

void hamcom_setup() {
  pc::outb(static_cast<uint16_t>(base() + kUartIer), 8);
  pc::cli();
  hamcom_install();
  start_period_counter();
  pc::sti();
  hamcom.ring_index = 1;
  hamcom.P = 800;
  build_period_table();
  for (int i = 1; i <= 6; ++i) hamcom.ring[i] = 0;
}

void hamcom_restore(uint8_t saved_port61) {
  const uint16_t b = base();
  pc::cli();
  pc::outb(kSystemPort, saved_port61);
  pc::outb(static_cast<uint16_t>(b + kUartMcr), 0);
  pc::outb(static_cast<uint16_t>(b + kUartMcr), kMcrDtrOut2);
  pc::outb(static_cast<uint16_t>(b + kUartIer), 0);
  pc::sti();
}

void show_tuning_indicator() {
  const int w = W();
  fill_box(w - 64, 115, w - 48, 142, 0x01E0);
  fill_box(w - 48, 115, w, 142, 0x0018);
  std::fill(std::begin(hamcom.bars), std::end(hamcom.bars), 0);
}

void clear_tuning_indicator() {
  const int w = W();
  fill_box(w - 65, 114, w, 143, kBlack);
}

// --- Output lines -----------------------------------------------------------

uint8_t select_bit(uint8_t selection) {
  static constexpr uint8_t bits[5] = {0, 32, 16, 8, 4};
  return selection <= 4 ? bits[selection] : 0;
}

void receive_on() {
  const uint16_t b = base();
  switch (modemtype()) {
    case 1: {
      if (int row = input_row_for_mode(core.mode); row != 0) {
        const int16_t v = config.delay(5, row);
        // A cell outside 0..4 (an empty cell holds 32767) selects no input.
        core.input_selection = (v >= 0 && v <= 4) ? static_cast<uint8_t>(v) : 0;
      }
      pc::outb(b, select_bit(core.input_selection));
      break;
    }
    case 2:
      pc::outb(b, static_cast<uint8_t>(pc::inb(b) | 0xC0));
      break;
    case 3:
      pc::outb(static_cast<uint16_t>(b + kUartMcr), kMcrDtrOut2);
      pc::outb(static_cast<uint16_t>(b + kUartMcr), kMcrDtrOut2);
      break;
    default:
      break;
  }
}

void receive_activity_on() {
  if (modemtype() != 1) return;
  pc::outb(base(), static_cast<uint8_t>(64 + select_bit(core.input_selection)));
}

void transmit_on() {
  const uint16_t b = base();
  switch (modemtype()) {
    case 1:
      pc::outb(b, static_cast<uint8_t>(128 + select_bit(core.input_selection)));
      break;
    case 3:
      pc::cli();
      pic_mask_line(irq_line());
      pc::outb(static_cast<uint16_t>(b + kUartIer), 0);
      pc::outb(static_cast<uint16_t>(b + kUartMcr), 2);  // RTS on, DTR and OUT2 off
      pc::sti();
      break;
    default:
      break;  // the ViewPort prepares itself for transmit
  }
}

void next_input() {
  if (core.key_ch != 9) return;
  uint8_t s = core.input_selection;
  if (s != 0) {
    s = (s >= 1 && s <= 3) ? static_cast<uint8_t>(s + 1) : 1;
    core.input_selection = s;
    if (int row = input_row_for_mode(core.mode); row != 0) config.delay(5, row) = s;
    core.key_ch = kKeyRedraw;
  }
  receive_on();
}

std::string interface_name() {
  switch (modemtype()) {
    case 2: return "Viewport";
    case 3: return "HAMCOM";
    default: break;
  }
  const std::string* names[4] = {&config.sourcetxt1, &config.sourcetxt2, &config.sourcetxt3,
                                 &config.sourcetxt4};
  const uint8_t s = core.input_selection;
  if (s < 1 || s > 4) return "None";
  return names[s - 1]->substr(0, 10);
}

// --- Clocks -----------------------------------------------------------------

void set_line_clock(uint16_t reload) {
  pc::cli();
  (void)pc::inb(kSystemPort);
  pc::outb(kTimerControl, 0x36);  // channel 0, low then high byte, mode 3, binary
  pc::outb(kTimer0, static_cast<uint8_t>(reload & 0xFF));
  pc::outb(kTimer0, static_cast<uint8_t>(reload >> 8));
  pc::set_bios_ticks(0);
  pc::sti();
  modes.reload_in_use = reload;
  ++clocks.restarts;
}

void trim_line_clock(uint16_t reload) {
  pc::cli();
  pc::outb(kTimer0, static_cast<uint8_t>(reload & 0xFF));
  pc::outb(kTimer0, static_cast<uint8_t>(reload >> 8));
  pc::sti();
}

bool line_tick() {
  const uint8_t ticks = modes.ticks_per_line ? modes.ticks_per_line : 1;
  const uint16_t q = static_cast<uint16_t>(static_cast<uint16_t>(pc::bios_ticks()) / ticks);
  if (q == core.last_line_index) return false;
  core.last_line_index = q;
  return true;
}

bool key_before_line_tick() {
  // Between two changes of the tick count line_tick() cannot change its
  // answer, so the keyboard polls in between are done in one call.
  for (;;) {
    if (line_tick()) return false;
    if (pc::poll_keyboard_while_ticks(pc::bios_ticks())) return true;
  }
}

// cli, latch channel 0, low byte, high byte, sti: as one call.
uint16_t read_timer() { return pc::read_timer_latched(kLatchTimer0); }

uint16_t pixel_step_for(uint32_t width, uint32_t lpm) {
  const uint32_t per_second = (width * lpm) / 125;
  if (per_second == 0) return 0xFFFF;
  return static_cast<uint16_t>(std::clamp<uint32_t>(kTimerHz / per_second, 1, 0xFFFF));
}

void set_pixel_step() { clocks.pixel_step = pixel_step_for(config.oploesn_x, modes.lpm); }

void wait_step(uint16_t divisor) {
  // read_timer in a loop until the quotient moves; the virtual PC works out
  // the polls in between instead of stepping through them.
  const uint16_t d = divisor ? divisor : 1;
  // A step longer than the timer's count (a screen width of 0 or 1, a mode
  // without lines per minute) leaves the quotient at 0 for good, and the
  // screen, which reads keys only between samples, would wait for ever.
  // There the count going up (the timer reloaded) ends the step: a step of
  // half a timer period. Every shorter step has its quotient move first.
  // The largest count the timer shows is the reload, or one less (an odd
  // reload; 0 stands for 65536, which reads as 0).
  const uint32_t reload = modes.reload_in_use ? modes.reload_in_use : 0x10000u;
  if (uint32_t{d} + 1 >= reload) {
    uint32_t previous = 0x10000;  // no count read yet
    for (;;) {
      const uint16_t count = read_timer();
      const uint16_t q = static_cast<uint16_t>(count / d);
      if (q != clocks.last_pixel_quotient) {
        clocks.last_pixel_quotient = q;
        return;
      }
      if (count > previous) return;
      previous = count;
    }
  }
  const uint16_t count = pc::poll_timer_latched(kLatchTimer0, d, clocks.last_pixel_quotient);
  clocks.last_pixel_quotient = static_cast<uint16_t>(count / d);
}

void wait_pixel() { wait_step(clocks.pixel_step); }

}  // namespace vorda
