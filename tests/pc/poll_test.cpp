// The computed timer poll against the same loop stepped through the ports,
// over many random machine states: every count, clock time, interrupt and
// event must come out the same.
#include <climits>
#include <random>
#include <vector>

#include "core_fixture.h"
#include "pc/pit.h"
#include "pc/poll.h"

namespace pc_test {
namespace {

using pc::ticks_t;
constexpr uint16_t kUart = 0x3F8;
constexpr int kIrq = 4;

// What a run leaves behind that a program could see.
struct Outcome {
  bool halted = false;
  uint16_t count = 0;
  ticks_t end = 0;
  uint32_t bios_ticks = 0;
  uint16_t peek[3] = {};
  uint8_t status = 0;     // read-back status of the polled channel
  uint8_t next_read = 0;  // a plain read of its port after the status
  bool flag = false;
  bool key = false;
  std::vector<ticks_t> interrupts;  // with what the handler read
  std::vector<uint16_t> handler_counts;
  std::vector<ticks_t> services;

  bool operator==(const Outcome&) const = default;
};

Outcome* g_out = nullptr;
bool g_handler_reprograms = false;  // the handler also moves channel 0 and the tick count

// The zero-crossing receiver's handler: it reads channel 2 and restarts it
// through port 0x61, so it changes the timer under the poll.
void handler() {
  pc::cli();
  pc::outb(0x43, 0x86);
  const uint8_t lo = pc::inb(0x42);
  const uint8_t hi = pc::inb(0x42);
  const uint8_t p61 = pc::inb(0x61);
  pc::outb(0x61, static_cast<uint8_t>(p61 & 0xFE));
  pc::outb(0x61, static_cast<uint8_t>(p61 | 1));
  pc::sti();
  (void)pc::inb(kUart + 6);
  pc::outb(0x20, 0x60 + kIrq);
  pc::outb(kUart + 4, 9);
  g_out->interrupts.push_back(pc::now());
  g_out->handler_counts.push_back(static_cast<uint16_t>(lo | hi << 8));
  if (g_handler_reprograms) {
    const size_t n = g_out->interrupts.size();
    if (n % 3 == 0) program_channel(0, 0x36, static_cast<uint16_t>(100 + 37 * n));
    if (n % 5 == 0) pc::set_bios_ticks(static_cast<uint32_t>(n));
  }
}

void install_handler() {
  pc::set_vector(8 + kIrq, handler);
  pc::outb(kUart + 1, 8);
  pc::outb(kUart + 4, 9);
  pc::outb(0x21, static_cast<uint8_t>(pc::inb(0x21) & ~(1u << kIrq)));
}

// One latched read through the port map.
uint16_t stepped_read(uint8_t command) {
  const uint16_t port = static_cast<uint16_t>(0x40 + (command >> 6));
  pc::cli();
  pc::outb(0x43, command);
  const uint8_t lo = pc::inb(port);
  const uint8_t hi = pc::inb(port);
  pc::sti();
  return static_cast<uint16_t>(lo | hi << 8);
}

// The loop the primitive stands for, stepped through the port map.
uint16_t stepped_poll(uint8_t command, uint16_t divisor, uint16_t quotient) {
  const uint16_t d = divisor ? divisor : 1;
  for (;;) {
    const uint16_t count = stepped_read(command);
    if (count / d != quotient) return count;
  }
}

// The keyboard loop the other primitive stands for.
bool stepped_keys(uint32_t ticks, bool stop_at_key) {
  bool key;
  do {
    key = pc::key_waiting();
    if (key && stop_at_key) return true;
  } while (pc::bios_ticks() == ticks);
  return key;
}

enum class Wait { timer, one_read, keyboard };

// One random machine, built the same way from its seed for both runs.
Outcome run_case(uint64_t seed, Wait wait, bool computed) {
  pc::detail::reset_core();
  Outcome out;
  g_out = &out;
  std::mt19937_64 rng(seed);
  auto pick = [&](uint64_t n) { return rng() % n; };
  const bool keyboard = wait == Wait::keyboard;

  // The keyboard waits on the tick count, which channel 0 drives.
  const int channel = keyboard || pick(10) < 7 ? 0 : 2;
  static constexpr uint8_t kModes[] = {3, 3, 3, 3, 2, 2, 0, 4, 1, 5};
  const uint8_t mode = kModes[pick(std::size(kModes))];
  const uint64_t kind = pick(4);
  uint16_t count = kind == 0   ? static_cast<uint16_t>(1 + pick(20))
                   : kind == 1 ? static_cast<uint16_t>(keyboard ? 1 + pick(8000) : pick(65536))
                               : static_cast<uint16_t>(200 + pick(keyboard ? 5000 : 30000));
  if (channel == 2) pc::outb(0x61, pick(5) == 0 ? 0 : 1);  // the gate, mostly high
  program_channel(channel, static_cast<uint8_t>(channel << 6 | 0x30 | mode << 1), count);
  pc::spend(static_cast<ticks_t>(pick(300000)));
  if (pick(3) == 0) {
    // A new count without a control word: it waits for the period's end.
    count = static_cast<uint16_t>(1 + pick(40000));
    pc::outb(static_cast<uint16_t>(0x40 + channel), static_cast<uint8_t>(count));
    pc::outb(static_cast<uint16_t>(0x40 + channel), static_cast<uint8_t>(count >> 8));
  }
  if (channel == 2 && pick(4) == 0) pc::outb(0x61, static_cast<uint8_t>(pc::inb(0x61) ^ 1));
  // States the computation must leave to the ports: a latch not yet read,
  // a single-byte access mode.
  if (pick(12) == 0) pc::outb(0x43, static_cast<uint8_t>(channel << 6));
  if (pick(12) == 0) pc::outb(0x43, static_cast<uint8_t>(channel << 6 | 0x10 | mode << 1));

  Crossings tone(pc::now() + static_cast<ticks_t>(pick(100000)), static_cast<ticks_t>(300 + pick(20000)));
  if (pick(5) < 2) {
    pc::attach_uart(kUart, kIrq, &tone);
    install_handler();
  }
  g_handler_reprograms = pick(4) == 0;
  if (pick(6) == 0) pc::set_bios_ticks(static_cast<uint32_t>(rng()));
  if (pick(4) == 0) {
    pc::set_key_script({{pc::now() + static_cast<ticks_t>(pick(200000)), *pc::key_pair_for("a", true), 0}},
                       false);
  }
  pc::ClockSettings cs;
  cs.until = pc::now() + pc::kTicksPerSecond / 50;  // a wait on a stopped count ends here
  cs.service_interval_ms = 0.02 + static_cast<double>(pick(1000)) / 500.0;
  pc::configure_clock(cs);
  if (pick(2) == 0) pc::set_service_hook([&out] { out.services.push_back(pc::now()); });
  if (pick(8) == 0) {
    // Entered with interrupts off, maybe with a request already waiting.
    pc::cli();
    pc::spend(static_cast<ticks_t>(pick(100000)));
  }

  const uint16_t divisor = static_cast<uint16_t>(pick(8) == 0 ? pick(4) : 1 + pick(count ? count : 65535));
  const uint16_t d = divisor ? divisor : 1;
  const uint16_t quotient =
      pick(4) == 0 ? static_cast<uint16_t>(pick(65536 / d + 1)) : static_cast<uint16_t>(pc::detail::pit_peek(channel) / d);
  const uint8_t command = static_cast<uint8_t>(channel << 6 | (pick(2) ? 0x06 : 0x00));
  const uint32_t ticks = pc::bios_ticks() + (pick(8) == 0 ? 1 : 0);
  const bool stop_at_key = pick(3) != 0;

  try {
    if (keyboard) {
      out.count = computed ? pc::poll_keyboard_while_ticks(ticks, stop_at_key) : stepped_keys(ticks, stop_at_key);
    } else if (wait == Wait::one_read) {
      out.count = computed ? pc::read_timer_latched(command) : stepped_read(command);
    } else {
      out.count = computed ? pc::poll_timer_latched(command, divisor, quotient)
                           : stepped_poll(command, divisor, quotient);
    }
  } catch (const pc::Halt&) {
    out.halted = true;
  }
  out.end = pc::now();
  out.flag = pc::interrupts_enabled();
  pc::set_service_hook(nullptr);
  pc::configure_clock({});  // no end, so the look afterwards cannot halt
  for (int i = 0; i < 3; ++i) out.peek[i] = pc::detail::pit_peek(i);
  out.bios_ticks = pc::bios_ticks();
  pc::cli();
  pc::outb(0x43, static_cast<uint8_t>(0xE0 | 2 << channel));  // read back the status
  out.status = pc::inb(static_cast<uint16_t>(0x40 + channel));
  out.next_read = pc::inb(static_cast<uint16_t>(0x40 + channel));
  out.key = pc::key_waiting();
  g_out = nullptr;
  return out;
}

struct Tally {
  int ended = 0, halted = 0, interrupted = 0, keyed = 0;
};

Tally compare_runs(Wait wait, uint64_t seeds) {
  Tally t;
  for (uint64_t seed = 1; seed <= seeds; ++seed) {
    const Outcome stepped = run_case(seed, wait, false);
    const Outcome computed = run_case(seed, wait, true);
    EXPECT_EQ(computed.halted, stepped.halted) << "seed " << seed;
    EXPECT_EQ(computed.count, stepped.count) << "seed " << seed;
    EXPECT_EQ(computed.end, stepped.end) << "seed " << seed;
    EXPECT_EQ(computed.interrupts, stepped.interrupts) << "seed " << seed;
    EXPECT_EQ(computed.services, stepped.services) << "seed " << seed;
    EXPECT_TRUE(computed == stepped) << "seed " << seed;
    if (::testing::Test::HasFailure()) break;
    t.ended += !stepped.halted;
    t.halted += stepped.halted;
    t.interrupted += !stepped.interrupts.empty();
    t.keyed += stepped.key;
  }
  pc::detail::reset_core();
  g_handler_reprograms = false;
  return t;
}

TEST(TimerPoll, ComputedRunsMatchTheSteppedLoop) {
  const Tally t = compare_runs(Wait::timer, 3000);
  // The states drawn must reach every kind of ending and event.
  EXPECT_GT(t.ended, 1000);
  EXPECT_GT(t.halted, 30);
  EXPECT_GT(t.interrupted, 300);
  EXPECT_GT(t.keyed, 100);
}

TEST(TimerPoll, ComputedSingleReadMatchesThePorts) {
  const Tally t = compare_runs(Wait::one_read, 2000);
  EXPECT_GT(t.ended, 1900);
}

TEST(KeyboardPoll, ComputedRunsMatchTheSteppedLoop) {
  const Tally t = compare_runs(Wait::keyboard, 1500);
  EXPECT_GT(t.ended, 500);
  EXPECT_GT(t.halted, 30);
  EXPECT_GT(t.interrupted, 150);
  EXPECT_GT(t.keyed, 50);
}

// The kept tick count against the one worked out afresh, through
// reprogramming, counts that wait for the period's end, and writes of the
// count, read at random moments as a program would.
TEST(BiosTicks, KeptValueMatchesTheCountingState) {
  std::mt19937_64 rng(17);
  auto pick = [&](uint64_t n) { return rng() % n; };
  for (int round = 0; round < 300; ++round) {
    pc::detail::reset_core();
    static constexpr uint8_t kModes[] = {3, 3, 2, 2, 0, 4};
    uint8_t mode = kModes[pick(std::size(kModes))];
    program_channel(0, static_cast<uint8_t>(0x30 | mode << 1), static_cast<uint16_t>(2 + pick(400)));
    for (int step = 0; step < 200; ++step) {
      switch (pick(20)) {
        case 0:
          mode = kModes[pick(std::size(kModes))];
          program_channel(0, static_cast<uint8_t>(0x30 | mode << 1), static_cast<uint16_t>(pick(600)));
          break;
        case 1:
        case 2: {
          const uint16_t n = static_cast<uint16_t>(pick(600));
          pc::outb(0x40, static_cast<uint8_t>(n));
          pc::outb(0x40, static_cast<uint8_t>(n >> 8));
          break;
        }
        case 3:
          pc::set_bios_ticks(static_cast<uint32_t>(rng()));
          break;
        default:
          pc::spend(static_cast<ticks_t>(pick(pick(2) ? 200 : 20000)));
          break;
      }
      const uint32_t fresh = pc::detail::pit_bios_ticks_uncached(pc::now());
      ASSERT_EQ(pc::bios_ticks(), fresh) << "round " << round << " step " << step;
    }
  }
  pc::detail::reset_core();
}

}  // namespace
}  // namespace pc_test
