// The timer poll loop, computed where it can be and stepped where it must.
#include "pc/poll.h"

#include <algorithm>

#include "pc/bios.h"
#include "pc/bios_internal.h"
#include "pc/clock_internal.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/ports.h"

namespace pc {
namespace {

constexpr ticks_t kPollTicks = detail::kLatchedPollTicks;  // latch, low byte, high byte
// Keeps the tick arithmetic of one computed run far from overflow; a run
// this long (about 36 days of clock) only ends in an event anyway.
constexpr uint64_t kMaxRunPolls = uint64_t{1} << 40;

uint16_t one_poll(uint8_t latch_command, uint16_t port) {
  cli();
  outb(0x43, latch_command);
  const uint8_t lo = inb(port);
  const uint8_t hi = inb(port);
  sti();
  return static_cast<uint16_t>(lo | hi << 8);
}

// How many whole polls fit before the clock's next event, if the polls
// may be computed at all: nothing but the timer may act during them.
uint64_t computable_polls(int channel) {
  using namespace detail;
  // A waiting request would be taken by the first cli (or, with the flag
  // off, after the first sti).
  if (pic_request_pending()) return 0;
  if (!pit_can_run_latched_polls(channel)) return 0;
  const ticks_t room = g_clock.next_event - g_clock.now - 1;
  if (room < kPollTicks) return 0;
  const uint64_t polls = static_cast<uint64_t>(room / kPollTicks);
  return polls < kMaxRunPolls ? polls : kMaxRunPolls;
}

// Up to max_polls polls computed at once, if they may be: false when the
// next poll must go through the ports.
bool computed_polls(uint8_t latch_command, uint64_t max_polls, uint16_t divisor, uint16_t quotient,
                    detail::LatchedPollRun& run) {
  const int channel = latch_command >> 6;
  if (channel == 3 || (latch_command & 0x30) != 0) return false;  // not a latch command
  const uint64_t room = std::min(computable_polls(channel), max_polls);
  if (room == 0) return false;
  // Each spend of these polls stays short of the next event, so the clock
  // does nothing but add; with no request waiting, cli and sti only leave
  // the flag set, as after any poll.
  run = detail::pit_run_latched_polls(channel, detail::g_clock.now + kPortAccessTicks, room, divisor,
                                      quotient);
  detail::g_clock.now += static_cast<ticks_t>(run.polls) * kPollTicks;
  detail::set_interrupt_flag();
  return true;
}

uint16_t timer_port(uint8_t latch_command) { return static_cast<uint16_t>(0x40 + (latch_command >> 6 & 3)); }

}  // namespace

uint16_t poll_timer_latched(uint8_t latch_command, uint16_t divisor, uint16_t quotient) {
  const uint16_t d = divisor ? divisor : 1;
  for (;;) {
    detail::LatchedPollRun run;
    if (computed_polls(latch_command, kMaxRunPolls, d, quotient, run)) {
      if (run.changed) return run.count;
      continue;
    }
    const uint16_t count = one_poll(latch_command, timer_port(latch_command));
    if (count / d != quotient) return count;
  }
}

uint16_t read_timer_latched(uint8_t latch_command) {
  const int channel = latch_command >> 6;
  if (channel != 3 && (latch_command & 0x30) == 0 && computable_polls(channel) > 0) {
    const uint16_t count = detail::pit_latched_read(channel, detail::g_clock.now + kPortAccessTicks);
    detail::g_clock.now += kPollTicks;
    detail::set_interrupt_flag();
    return count;
  }
  return one_poll(latch_command, timer_port(latch_command));
}

bool poll_keyboard_while_ticks(uint32_t ticks, bool stop_at_key) {
  using detail::g_clock;
  constexpr ticks_t kPoll = detail::kKeyPollTicks;
  for (;;) {
    // Polls that end before the next event and before the tick count can
    // move find what this one would: skip them. The buffer changes only at
    // events (scripted keys, the host's service).
    if ((!stop_at_key || detail::keyboard_buffer_empty()) && bios_ticks() == ticks) {
      const ticks_t moves = detail::pit_bios_ticks_stable_until(g_clock.now);
      const ticks_t limit = std::min(g_clock.next_event, moves) - g_clock.now - 1;
      if (limit >= kPoll) {
        g_clock.now += limit / kPoll * kPoll;
        continue;
      }
    }
    const bool key = key_waiting();
    if (key && stop_at_key) return true;
    if (bios_ticks() != ticks) return key;
  }
}

}  // namespace pc
