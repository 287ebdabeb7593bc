// Private to the virtual PC: the clock's hot state, so that inb/outb can
// spend their bus cycle with one compare and one add.
#pragma once
#include <cstdint>
#include "pc/clock.h"

namespace pc::detail {

struct ClockCore {
  ticks_t now = 0;
  // spend() stays on its fast path while the target time lies before this;
  // every event (interrupt source, scripted key, host service, pacing look,
  // end of run) is folded into it.
  ticks_t next_event = 0;
};
extern constinit ClockCore g_clock;

// Moves the clock to target, handling every event on the way.
void clock_advance_slow(ticks_t target);

inline void spend_inline(ticks_t ticks) {
  const ticks_t target = g_clock.now + ticks;
  if (target < g_clock.next_event) {
    g_clock.now = target;
    return;
  }
  clock_advance_slow(target);
}

// Something changed that may bring an event forward (an unmasked line, an
// end of interrupt, sti, a freed key buffer slot): the next spend() looks again.
inline void reschedule() { g_clock.next_event = g_clock.now; }

// Power-on state of the clock: time 0, fast, no end, no hooks.
void clock_reset();

// A keyboard poll or read costs one microsecond.
inline constexpr ticks_t kKeyPollTicks = kTicksPerSecond / 1000000;

}  // namespace pc::detail
