// Tests of the virtual PC's own chips start from power-on state and leave
// it behind them, without the DOS and screen services.
#pragma once
#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/board.h"
#include "pc/clock.h"
#include "pc/ports.h"

namespace pc_test {

class PcCore : public ::testing::Test {
 protected:
  void SetUp() override { pc::detail::reset_core(); }
  void TearDown() override { pc::detail::reset_core(); }
};

// A comparator on a steady tone: CTS toggles every half period from `first`.
class Crossings : public pc::ModemStatusSource {
 public:
  Crossings(pc::ticks_t first, pc::ticks_t half) : first_(first), half_(half) {}
  uint8_t lines(pc::ticks_t t) override {
    if (t < first_) return 0;
    return ((t - first_) / half_ % 2 == 0) ? 0x10 : 0x00;
  }
  pc::ticks_t next_change_after(pc::ticks_t t) override {
    if (t < first_) return first_;
    return first_ + ((t - first_) / half_ + 1) * half_;
  }
  pc::ticks_t crossing(int i) const { return first_ + i * half_; }

 private:
  pc::ticks_t first_, half_;
};

// Channel programming as the programs do it.
inline void program_channel(int channel, uint8_t control, uint16_t count) {
  pc::outb(0x43, control);
  pc::outb(static_cast<uint16_t>(0x40 + channel), static_cast<uint8_t>(count & 0xFF));
  pc::outb(static_cast<uint16_t>(0x40 + channel), static_cast<uint8_t>(count >> 8));
}

// read_timer: latch channel 0, low byte, high byte.
inline uint16_t read_timer() {
  pc::outb(0x43, 0x06);
  const uint8_t lo = pc::inb(0x40);
  const uint8_t hi = pc::inb(0x40);
  return static_cast<uint16_t>(lo | hi << 8);
}

// Moves the clock to the next timer input clock edge.
inline void to_next_pit_edge() {
  const pc::ticks_t t = pc::now();
  pc::spend((t / pc::kTicksPerPitClock + 1) * pc::kTicksPerPitClock - t);
}

}  // namespace pc_test
