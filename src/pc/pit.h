// 8253/8254 programmable interval timer, ports 0x40-0x43 (private to pc/).
//
// Register map:
//   0x40, 0x41, 0x42  channel 0, 1, 2 count (read/write in the order of the
//                     channel's access mode: LSB, MSB, or LSB then MSB)
//   0x43              control word (write only):
//                       bits 7-6 channel (3 = 8254 read-back command)
//                       bits 5-4 access (0 = latch count, 1 LSB, 2 MSB, 3 LSB+MSB)
//                       bits 3-1 mode 0..5 (6 and 7 are 2 and 3)
//                       bit 0    BCD (accepted, counting stays binary)
// Input clock: the crystal / 12 = 1 193 182 Hz; clock edges fall on clock
// times that are multiples of kTicksPerPitClock. Channel 0 gate is tied high
// (its OUT drives IRQ 0, which only advances the BIOS tick count), channel 1
// gate is tied high, channel 2 gate is port 0x61 bit 0.
//
// Everything is computed from the clock when it is asked for; nothing ticks.
#pragma once
#include <cstdint>
#include "pc/clock.h"

namespace pc::detail {

void pit_reset();

// The count the channel shows at the current clock time (what a latch would
// capture), without touching latches or flip-flops. For tests and tools.
uint16_t pit_peek(int channel);
// Whether the channel's OUT pin is high at the current clock time.
bool pit_out(int channel);

// BIOS tick count: rising edges of channel 0's OUT since it was last written.
uint32_t pit_bios_ticks(ticks_t t);
void pit_set_bios_ticks(uint32_t value, ticks_t t);
// The first clock time after t at which the tick count may differ from its
// value at t (INT64_MAX: not before the timer is reprogrammed).
ticks_t pit_bios_ticks_stable_until(ticks_t t);
// The tick count at t worked out from the counting state alone, leaving
// everything as it was: the yardstick of the kept value in tests.
uint32_t pit_bios_ticks_uncached(ticks_t t);

// Channel 2 gate (port 0x61 bit 0); a rising edge restarts the count.
void pit_set_gate2(bool level, ticks_t t);

// Square-wave frequency of channel 2 when it runs in mode 3 with a count
// written, else 0.
double pit_channel2_square_hz();

// A run of latched reads of one channel, computed instead of dispatched:
// poll k latches the count at clock time first_latch + k * kLatchedPollTicks
// (a control word and two count reads apart) and reads both bytes back.
// Allowed while the timer answers the control port and the channel's, and
// the channel is in LSB+MSB access with no count or status latch waiting.
inline constexpr ticks_t kLatchedPollTicks = 3 * kPortAccessTicks;
bool pit_can_run_latched_polls(int channel);
struct LatchedPollRun {
  uint64_t polls = 0;     // polls done: up to and including the one that ended the run
  bool changed = false;   // the last poll's count / divisor differs from quotient
  uint16_t count = 0;     // what the last poll read
};
// Does polls 0.. until count / divisor != quotient or max_polls are done,
// leaving the channel exactly as that many latch-low-high reads would
// (divisor >= 1, max_polls >= 1).
LatchedPollRun pit_run_latched_polls(int channel, ticks_t first_latch, uint64_t max_polls,
                                     uint16_t divisor, uint16_t quotient);
// One such read: the count latched at latch_time.
uint16_t pit_latched_read(int channel, ticks_t latch_time);

}  // namespace pc::detail
