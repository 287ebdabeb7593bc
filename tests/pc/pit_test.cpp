// The interval timer: count sequences, latches, the gate, the tick count.
#include <vector>

#include "core_fixture.h"
#include "pc/pit.h"

namespace pc_test {
namespace {

using pc::kTicksPerPitClock;
using pc::kTicksPerSecond;

// Values a channel shows on successive input clocks from the one that loads it.
std::vector<uint16_t> sequence_after_load(int channel, uint16_t count, int clocks, std::vector<bool>* out) {
  program_channel(channel, static_cast<uint8_t>(channel << 6 | 0x36), count);
  to_next_pit_edge();  // the load clock
  std::vector<uint16_t> seq;
  for (int i = 0; i < clocks; ++i) {
    seq.push_back(pc::detail::pit_peek(channel));
    if (out) out->push_back(pc::detail::pit_out(channel));
    pc::spend(kTicksPerPitClock);
  }
  return seq;
}

using PitTest = PcCore;

// Two reads of a port, low byte first.
uint16_t read16(uint16_t port) {
  const uint8_t lo = pc::inb(port);
  const uint8_t hi = pc::inb(port);
  return static_cast<uint16_t>(lo | hi << 8);
}

TEST_F(PitTest, Mode3EvenCountCountsDownByTwoEachHalf) {
  std::vector<bool> out;
  const auto seq = sequence_after_load(0, 10, 20, &out);
  EXPECT_EQ(seq, (std::vector<uint16_t>{10, 8, 6, 4, 2, 10, 8, 6, 4, 2, 10, 8, 6, 4, 2, 10, 8, 6, 4, 2}));
  EXPECT_EQ(out, (std::vector<bool>{1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
}

TEST_F(PitTest, Mode3OddCountLoadsCountMinusOneAndHoldsHighOneClockLonger) {
  std::vector<bool> out;
  const auto seq = sequence_after_load(0, 7, 14, &out);
  // High (N+1)/2 = 4 clocks ending at 0, low (N-1)/2 = 3 clocks; period 7.
  EXPECT_EQ(seq, (std::vector<uint16_t>{6, 4, 2, 0, 6, 4, 2, 6, 4, 2, 0, 6, 4, 2}));
  EXPECT_EQ(out, (std::vector<bool>{1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0}));
}

TEST_F(PitTest, Mode3CountZeroMeans65536) {
  const auto seq = sequence_after_load(0, 0, 3, nullptr);
  EXPECT_EQ(seq, (std::vector<uint16_t>{0, 65534, 65532}));
}

TEST_F(PitTest, CountBytesAreLowThenHigh) {
  const auto seq = sequence_after_load(0, 0x1234, 1, nullptr);
  EXPECT_EQ(seq.front(), 0x1234);
  // Low byte only: the count is that byte.
  pc::outb(0x43, 0x16);
  pc::outb(0x40, 0x50);
  to_next_pit_edge();
  EXPECT_EQ(pc::detail::pit_peek(0), 0x50);
  // High byte only.
  pc::outb(0x43, 0x26);
  pc::outb(0x40, 0x02);
  to_next_pit_edge();
  EXPECT_EQ(pc::detail::pit_peek(0), 0x200);
}

TEST_F(PitTest, LatchHoldsTheCountUntilBothBytesAreRead) {
  program_channel(0, 0x36, 0xFFFF);
  pc::spend(kTicksPerSecond / 100);
  pc::outb(0x43, 0x06);
  const uint16_t latched = pc::detail::pit_peek(0);
  pc::spend(kTicksPerSecond / 1000);  // the counter runs on
  pc::outb(0x43, 0x06);               // a second latch before reading changes nothing
  EXPECT_NE(pc::detail::pit_peek(0), latched);
  const uint8_t lo = pc::inb(0x40);
  const uint8_t hi = pc::inb(0x40);
  EXPECT_EQ(lo | hi << 8, latched);
  // Without a latch the bytes come from the running count, still low first.
  const uint16_t now_value = pc::detail::pit_peek(0);
  const uint8_t lo2 = pc::inb(0x40);
  const uint8_t hi2 = pc::inb(0x40);
  EXPECT_NEAR(lo2 | hi2 << 8, now_value, 8);
}

TEST_F(PitTest, ChannelTwoLatchCommandAndReadBack) {
  program_channel(2, 0xB6, 1000);
  pc::outb(0x61, 0x01);
  pc::spend(kTicksPerSecond / 5000);
  pc::outb(0x43, 0x86);
  const uint16_t v = pc::detail::pit_peek(2);
  pc::spend(100);
  EXPECT_EQ(read16(0x42), v);
  // 8254 read-back of channel 2's status: OUT, mode 3, low/high access.
  pc::outb(0x43, 0xE8);
  EXPECT_EQ(pc::inb(0x42) & 0x3F, 0x36);
}

// The pixel wait: a sample is due whenever read_timer() div S changes.
// Each step lasts S/2 input clocks, except the first after each reload.
TEST_F(PitTest, PixelWaitStepsAreEvenWithOneShorterStepAfterEachReload) {
  program_channel(0, 0x36, 0xFFFF);
  const uint16_t S = 5376;
  uint16_t last_q = read_timer() / S;
  pc::ticks_t last_change = pc::now();
  std::vector<double> steps;  // in input clocks
  while (steps.size() < 60) {
    const uint16_t q = read_timer() / S;
    if (q != last_q) {
      steps.push_back(static_cast<double>(pc::now() - last_change) / kTicksPerPitClock);
      last_change = pc::now();
      last_q = q;
    }
  }
  // Skip the first step (it started mid-way); a timer read costs about 3.5
  // input clocks, which bounds the jitter of each measured step.
  int short_steps = 0;
  for (size_t i = 1; i < steps.size(); ++i) {
    if (steps[i] < 1000) {
      ++short_steps;
      EXPECT_NEAR(steps[i], 512, 8) << "step " << i;
    } else {
      EXPECT_NEAR(steps[i], 2688, 8) << "step " << i;
    }
  }
  // 13 steps per half period: 59 steps hold four or five reloads.
  EXPECT_GE(short_steps, 4);
  EXPECT_LE(short_steps, 5);
}

// The SSTV mode detection counts quotient changes of the running count at
// div 1000 with the standard reload 65535: 66 per half period.
TEST_F(PitTest, QuotientChangesAtStandardRate) {
  program_channel(0, 0x36, 0xFFFF);
  const pc::ticks_t start = pc::now();
  const pc::ticks_t ten_periods = 10 * 65535 * kTicksPerPitClock;
  uint16_t last_q = read_timer() / 1000;
  int changes = 0;
  while (pc::now() - start < ten_periods) {
    const uint16_t q = read_timer() / 1000;
    if (q != last_q) ++changes;
    last_q = q;
  }
  EXPECT_NEAR(changes, 1320, 1);
  // And about 2403 per second, the figure the detection windows rest on.
  const pc::ticks_t second = pc::now();
  changes = 0;
  while (pc::now() - second < kTicksPerSecond) {
    const uint16_t q = read_timer() / 1000;
    if (q != last_q) ++changes;
    last_q = q;
  }
  EXPECT_NEAR(changes, 2403, 2);
}

TEST_F(PitTest, OddCountReadsAreAlwaysEven) {
  program_channel(0, 0x36, 0xFFFF);
  for (int i = 0; i < 5000; ++i) EXPECT_EQ(read_timer() & 1, 0) << i;
}

struct TicksCase {
  uint16_t reload;
  uint32_t per_ten_seconds;
};
class TicksPerSecond : public PcCore, public ::testing::WithParamInterface<TicksCase> {};

TEST_P(TicksPerSecond, TickCountAdvancesOncePerChannelZeroPeriod) {
  // set_line_clock(T)
  pc::cli();
  pc::inb(0x61);
  program_channel(0, 0x36, GetParam().reload);
  pc::set_bios_ticks(0);
  pc::sti();
  pc::spend(10 * kTicksPerSecond);
  EXPECT_NEAR(pc::bios_ticks(), GetParam().per_ten_seconds, 1);
}
INSTANTIATE_TEST_SUITE_P(Reloads, TicksPerSecond,
                         ::testing::Values(TicksCase{59659, 200},   // one second per 20 ticks
                                           TicksCase{12160, 981},   // the VIS code rate
                                           TicksCase{65535, 182}),  // the standard rate
                         [](const ::testing::TestParamInfo<TicksCase>& p) { return std::to_string(p.param.reload); });

TEST_F(PitTest, ReprogrammingChangesTheRateButKeepsTheCount) {
  program_channel(0, 0x36, 0xFFFF);
  pc::set_bios_ticks(0);
  pc::spend(kTicksPerSecond);
  const uint32_t at_standard_rate = pc::bios_ticks();
  EXPECT_EQ(at_standard_rate, 18u);
  program_channel(0, 0x36, 11932);  // 100 per second
  pc::spend(kTicksPerSecond);
  EXPECT_NEAR(pc::bios_ticks(), 18 + 100, 1);
}

TEST_F(PitTest, WritingTheTickCountKeepsTheTimersPhase) {
  program_channel(0, 0x36, 59659);  // a tick every 50 ms
  pc::set_bios_ticks(0);
  pc::spend(kTicksPerSecond / 40);  // 25 ms: half way to the next tick
  pc::set_bios_ticks(100);
  pc::spend(kTicksPerSecond / 40 + kTicksPerSecond / 1000);  // just past the tick
  EXPECT_EQ(pc::bios_ticks(), 101u);
  pc::spend(kTicksPerSecond / 25);  // 40 ms more: none yet
  EXPECT_EQ(pc::bios_ticks(), 101u);
}

TEST_F(PitTest, ACountWrittenWhileRunningWaitsForTheEndOfTheHalfPeriod) {
  program_channel(2, 0xB6, 100);
  pc::outb(0x61, 0x01);
  to_next_pit_edge();
  pc::spend(10 * kTicksPerPitClock);  // 10 clocks into the 50-clock high half
  // A count alone, without a control word (as a tone change does it).
  pc::outb(0x42, 20);
  pc::outb(0x42, 0);
  std::vector<uint16_t> seq;
  for (int i = 0; i < 60; ++i) {
    seq.push_back(pc::detail::pit_peek(2));
    pc::spend(kTicksPerPitClock);
  }
  // The old half period runs out (down to 2 about 38 clocks on), then the
  // new count starts with its low half: 20, 18, .. 2, then a high half.
  size_t i = 0;
  while (i < seq.size() && seq[i] != 2) ++i;
  ASSERT_LT(i + 21, seq.size());
  EXPECT_GE(seq[0], 70);  // the old count went on
  for (size_t j = 1; j <= i; ++j) EXPECT_EQ(seq[j], seq[j - 1] - 2) << j;
  for (int j = 0; j < 10; ++j) EXPECT_EQ(seq[i + 1 + j], 20 - 2 * j) << j;
  EXPECT_EQ(seq[i + 11], 20);
}

TEST_F(PitTest, RisingGateRestartsChannelTwoAndLowGateHoldsIt) {
  // start_period_counter, then a while of counting.
  program_channel(2, 0xB6, 0xFFFF);
  pc::outb(0x61, 0x01);
  pc::spend(kTicksPerSecond / 100);  // 10 ms: about 23864 counts down
  pc::outb(0x43, 0x86);
  const uint16_t running = read16(0x42);
  EXPECT_NEAR(running, 65534 - 2 * 11932, 20);

  // Gate low: the count stands still.
  pc::outb(0x61, 0x00);
  const uint16_t held = pc::detail::pit_peek(2);
  pc::spend(kTicksPerSecond / 1000);
  EXPECT_EQ(pc::detail::pit_peek(2), held);

  // Gate high again: the count restarts from the top on the next clock.
  pc::outb(0x61, 0x01);
  const pc::ticks_t restart = pc::now();
  pc::outb(0x43, 0x86);
  const uint16_t restarted = read16(0x42);
  EXPECT_GE(restarted, 65530);
  // raw = 0xFFFF - count is twice the input clocks since the restart.
  pc::spend(1000 * kTicksPerPitClock);
  pc::outb(0x43, 0x86);
  const double clocks = static_cast<double>(pc::now() - restart) / kTicksPerPitClock;
  const uint16_t later = read16(0x42);
  EXPECT_NEAR(0xFFFF - later, 2 * clocks, 3);
}

TEST_F(PitTest, ControlWordStopsTheChannelUntilTheCountIsComplete) {
  program_channel(0, 0x36, 1000);
  pc::spend(kTicksPerSecond / 10000);
  pc::outb(0x43, 0x36);
  const uint16_t stopped = pc::detail::pit_peek(0);
  pc::spend(kTicksPerSecond / 10000);
  EXPECT_EQ(pc::detail::pit_peek(0), stopped);
  pc::outb(0x40, 0x00);  // low byte: still waiting
  pc::spend(kTicksPerSecond / 10000);
  EXPECT_EQ(pc::detail::pit_peek(0), stopped);
  pc::outb(0x40, 0x02);  // high byte: 512 loads on the next clock
  to_next_pit_edge();
  EXPECT_EQ(pc::detail::pit_peek(0), 512);
}

}  // namespace
}  // namespace pc_test
