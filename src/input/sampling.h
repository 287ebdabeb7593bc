// Signal input: the interface drivers, the HAMCOM period measurement, and the
// line and pixel clocks every screen runs on.
//
// Every interface ends up as the same two things: a gray level 0..31 per
// sample (0 black, 31 white) and a yes/no sync indication.
//
//   modemtype 1  VORDA box on the printer port: 5-bit converter started by a
//                strobe on data bits 0/1, read on five status lines; sync on
//                control bit 1 (0 = sync); data bits 5..2 select the input,
//                bit 6 receive activity, bit 7 the transmit switch.
//   modemtype 2  ViewPort modem on the printer port: an 8-bit value read in two
//                nibbles, the half chosen by control bit 2.
//   modemtype 3  HAMCOM comparator on a UART modem-status line: every zero
//                crossing interrupts, and the handler measures the time since
//                the last one with timer channel 2.
//   modemtype 4  receive-only printer-port variant: the VORDA strobe with a
//                differently gated low bit, no sync line.
//
// The line clock is the BIOS tick count, driven by timer channel 0 at the
// mode's reload value; the pixel clock is channel 0's running count divided
// by a pixel step.
#pragma once
#include <cstdint>
#include <string>

#include "pc/bios.h"

namespace vorda {

// Timer input clocks per second.
inline constexpr uint32_t kTimerHz = 1193182;

// Largest averaged HAMCOM period with a table entry (about 582 Hz).
inline constexpr uint16_t kPeriodTableLast = 2049;

struct SamplingState {
  uint16_t level = 0;          // last sample, 0..31
  uint8_t sync_counter = 0;    // hysteresis of the sync indication
  bool viewport_sync = false;  // the last ViewPort value lay in the sync band
  uint16_t pass_counter = 0;   // one per sync test
  uint32_t random_state = 1;   // the tuning indicator's column picker

  void reset() { *this = SamplingState{}; }
};
extern SamplingState sampling;

// Shared between the HAMCOM interrupt handler and the main flow. The main
// flow reads P and the ring without locking: single 16-bit stores cannot
// tear, and an average that mixes two interrupts is harmless. The handler
// only ever runs inside a port access or a delay (an opaque call), so plain
// fields are re-read after it.
struct HamcomState {
  uint16_t P = 800;                 // filtered period in timer counts
  uint16_t P_copy = 800;   // as kept by the handler after each update
  uint16_t ring[7] = {};   // entries 1..6 used
  uint8_t ring_index = 1;  // next entry to write, 1..n
  uint8_t period_table[kPeriodTableLast + 1] = {};
  uint8_t bars[65] = {};            // tuning indicator heights 0..23
  uint8_t saved_port61 = 0;         // port 0x61 as found at program start
  pc::InterruptHandler saved_vector = nullptr;
  bool vector_saved = false;
  uint16_t pic_mask = 0;            // the mask written at install

  void reset() { *this = HamcomState{}; }
};
extern HamcomState hamcom;

struct ClockState {
  uint16_t pixel_step = 0;           // S: timer counts per pixel step
  uint16_t last_pixel_quotient = 0;  // read_timer div S at the last sample
  uint32_t restarts = 0;             // set_line_clock calls: a new phase each

  void reset() { *this = ClockState{}; }
};
extern ClockState clocks;

// Puts the three structs back to their start-up state.
void reset_sampling();

// --- Period table -----------------------------------------------------------

// Level for an averaged period p of timer counts (one full audio period):
// 1500 Hz and below 0, 2300 Hz and above 31, 25 Hz per step.
uint8_t period_level(uint32_t p);
void build_period_table();

// Level for a ViewPort value (sets nothing).
uint16_t viewport_level(uint8_t v);

// The number of periods averaged per sample: baandbredde, kept inside the
// six ring entries (0 would divide by zero).
uint8_t hamcom_band();
// Average of the ring entries 1..n in a 16-bit sum, as the handler leaves them.
uint16_t hamcom_average();

// --- Sampling ---------------------------------------------------------------

void read_sample();       // sets sampling.level
void read_sample_keep();  // same; the variant keeps the other data bits
bool sync_present();
// The sync indication belonging to the sample just read, for a loop that
// samples the picture: the VORDA box's sync line, the ViewPort's sync band
// or the HAMCOM period band, with nothing drawn or counted on the way; the
// receive-only variant has none (false).
bool sync_in_sample();

// The busy waits between printer-port accesses: 4 × or 2 × delay unit passes.
void vorda_settle();
void viewport_settle();

// --- HAMCOM -----------------------------------------------------------------

void hamcom_setup();
void hamcom_restore(uint8_t saved_port61);
void hamcom_install();
void hamcom_uninstall();
// The interrupt handler installed on the UART's line.
void hamcom_interrupt();
// Vector and PIC line of the configured IRQ.
uint8_t hamcom_vector();
void show_tuning_indicator();
void clear_tuning_indicator();

// --- Output lines -----------------------------------------------------------

void receive_on();
void receive_activity_on();
void transmit_on();
// The Tab handler of the receive screens (acts only when the last key is Tab).
void next_input();
// The select bit of an input selection (0 for none or a value outside 1..4).
uint8_t select_bit(uint8_t selection);
std::string interface_name();

// --- Clocks -----------------------------------------------------------------

void set_line_clock(uint16_t reload);
// A new count for the running line clock, without a control word: the
// timer takes it at the end of the half period it is in, so the line's
// phase and the tick count go on (the line clock is trimmed, not restarted).
void trim_line_clock(uint16_t reload);
bool line_tick();
// Polls the keyboard until line_tick() sees a new line (false) or a key
// waits (true).
bool key_before_line_tick();
uint16_t read_timer();
void set_pixel_step();
// S for a screen width and LPM (kept inside 1..65535).
uint16_t pixel_step_for(uint32_t width, uint32_t lpm);
// Waits until read_timer div divisor differs from the last pixel quotient and
// keeps the new quotient. The pixel wait is wait_step(clocks.pixel_step).
void wait_step(uint16_t divisor);
void wait_pixel();

}  // namespace vorda
