// The clock: what time costs, the end of a run, pacing against real time.
#include <chrono>
#include <climits>

#include "core_fixture.h"

namespace pc_test {
namespace {

using pc::kTicksPerSecond;
using pc::ticks_t;

using ClockTest = PcCore;

TEST_F(ClockTest, EachOperationCostsItsTime) {
  ticks_t t = pc::now();
  pc::inb(0x40);
  EXPECT_EQ(pc::now() - t, pc::kPortAccessTicks);
  t = pc::now();
  pc::outb(0x80, 0);
  EXPECT_EQ(pc::now() - t, pc::kPortAccessTicks);

  t = pc::now();
  pc::delay(250);
  EXPECT_EQ(pc::now() - t, pc::seconds_to_ticks(0.25));

  // 10 CPU cycles a pass: 3300 passes at 33 MHz are one millisecond,
  // 6600 at 66 MHz too, however the program splits them.
  pc::set_bus_speed_mhz(33);
  t = pc::now();
  pc::delay_loop(3300);
  EXPECT_NEAR(pc::now() - t, kTicksPerSecond / 1000, 1);
  pc::set_bus_speed_mhz(66);
  t = pc::now();
  for (int i = 0; i < 6600; ++i) pc::delay_loop(1);
  EXPECT_NEAR(pc::now() - t, kTicksPerSecond / 1000, 1);
}

TEST_F(ClockTest, UntilEndsTheRunAtThatClockTime) {
  pc::ClockSettings cs;
  cs.until = pc::seconds_to_ticks(0.5);
  pc::configure_clock(cs);
  try {
    for (;;) pc::inb(0x40);
  } catch (const pc::Halt& h) {
    EXPECT_EQ(h.code, 0);
  }
  EXPECT_EQ(pc::now(), cs.until);
}

struct InputEndCase {
  double last_key;   // < 0: no keys
  ticks_t audio_end;
  double expected_end;  // seconds; < 0: never
};
class InputEnd : public PcCore, public ::testing::WithParamInterface<InputEndCase> {};

TEST_P(InputEnd, HeadlessRunEndsFiveSecondsAfterItsInput) {
  const InputEndCase& c = GetParam();
  std::vector<pc::ScriptedKey> keys;
  if (c.last_key >= 0) keys.push_back(pc::ScriptedKey{pc::seconds_to_ticks(c.last_key), {'x', 0x2D}, 0});
  pc::set_key_script(keys);
  pc::set_input_end(c.audio_end);
  const ticks_t limit = pc::seconds_to_ticks(20);
  bool halted = false;
  try {
    while (pc::now() < limit) pc::key_waiting();  // a program polling the keyboard
  } catch (const pc::Halt& h) {
    halted = true;
    EXPECT_EQ(h.code, 0);
  }
  if (c.expected_end < 0) {
    EXPECT_FALSE(halted);
  } else {
    EXPECT_TRUE(halted);
    EXPECT_NEAR(pc::now_seconds(), c.expected_end, 1e-5);
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, InputEnd,
                         ::testing::Values(InputEndCase{-1, -1, 5.0},  // nothing at all
                                           InputEndCase{2.0, -1, 7.0},
                                           InputEndCase{-1, pc::seconds_to_ticks(3.0), 8.0},
                                           InputEndCase{2.0, pc::seconds_to_ticks(1.0), 7.0},
                                           InputEndCase{9.0, pc::seconds_to_ticks(1.0), 14.0},
                                           InputEndCase{1.0, INT64_MAX, -1}));  // live audio

TEST_F(ClockTest, FastRunsServiceTheHostByClockTime) {
  int calls = 0;
  ticks_t last = 0, widest = 0;
  pc::set_service_hook([&] {
    ++calls;
    widest = std::max(widest, pc::now() - last);
    last = pc::now();
  });
  pc::ClockSettings cs;
  cs.service_interval_ms = 5;
  pc::configure_clock(cs);
  while (pc::now() < kTicksPerSecond) read_timer();
  EXPECT_NEAR(calls, 200, 1);
  EXPECT_LE(widest, pc::seconds_to_ticks(0.0051));
  pc::set_service_hook(nullptr);
}

// Loose checks only: a paced run follows real time, and sleeps rather
// than spinning (the benchmark measures how closely and at what cost).
TEST_F(ClockTest, PacedRunTakesItsClockTimeInRealTime) {
  int calls = 0;
  pc::set_service_hook([&] { ++calls; });
  pc::ClockSettings cs;
  cs.paced = true;
  pc::configure_clock(cs);
  const auto start = std::chrono::steady_clock::now();
  const auto cpu_start = std::clock();
  while (pc::now() < pc::seconds_to_ticks(0.2)) read_timer();
  const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  EXPECT_GT(real, 0.18);
  EXPECT_LT(real, 2.0);  // loose: the machine may be busy
  EXPECT_LT(cpu, real * 0.5);
  EXPECT_GT(calls, 10);  // every 5 ms of real time: about 40
  pc::set_service_hook(nullptr);
}

TEST_F(ClockTest, PacingLimitHoldsTheClockBackToTheAudio) {
  // Audio arrives at half real speed.
  const auto start = std::chrono::steady_clock::now();
  pc::set_pacing_limit([&] {
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return pc::seconds_to_ticks(real / 2);
  });
  pc::ClockSettings cs;
  cs.paced = true;
  pc::configure_clock(cs);
  pc::delay(100);
  const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GT(real, 0.18);
  EXPECT_LT(real, 2.0);  // loose: the machine may be busy
}

TEST_F(ClockTest, WallClockCountsClockTimeAndOffset) {
  pc::set_wall_clock_start(1000000);
  pc::spend(3 * kTicksPerSecond + kTicksPerSecond / 2);
  EXPECT_EQ(pc::wall_time_seconds(), 1000003);
  pc::set_wall_clock_offset(-60);
  EXPECT_EQ(pc::wall_time_seconds(), 1000003 - 60);
  EXPECT_EQ(pc::wall_clock_offset(), -60);
}

}  // namespace
}  // namespace pc_test
