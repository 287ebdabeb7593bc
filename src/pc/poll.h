// Busy waits on the interval timer as single calls.
//
// The receive loops spend most of their clock time polling the timer for
// the next pixel step, and the countdowns and line waits poll the keyboard
// until the tick count moves. Stepped through the port map, each poll costs three
// dispatches and a count computation; here a run of polls in which nothing
// but the timer is touched is worked out at once, and every poll that meets
// an event (an interrupt, a scripted key, the host service, the end of the
// run) goes through inb/outb as the loop itself would.
#pragma once
#include <cstdint>

namespace pc {

// Does exactly what this loop does, access by access:
//
//   do {
//     cli();
//     outb(0x43, latch_command);           // access bits 5-4 clear: a latch
//     lo = inb(0x40 + (latch_command >> 6));
//     hi = inb(0x40 + (latch_command >> 6));
//     sti();
//     count = lo | hi << 8;
//   } while (count / divisor == quotient);
//   return count;
//
// with the same clock at the end, the same timer state, and every interrupt
// and event at the same clock time. A divisor of 0 counts as 1.
uint16_t poll_timer_latched(uint8_t latch_command, uint16_t divisor, uint16_t quotient);

// One pass of that loop: the count one latched read gives, at the same cost.
uint16_t read_timer_latched(uint8_t latch_command);

// Does exactly what this loop does:
//
//   do {
//     key = key_waiting();
//     if (key && stop_at_key) return true;
//   } while (bios_ticks() == ticks);
//   return key;
bool poll_keyboard_while_ticks(uint32_t ticks, bool stop_at_key = true);

}  // namespace pc
