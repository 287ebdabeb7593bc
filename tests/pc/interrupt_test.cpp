// The UART's modem status and the path of its interrupt through the 8259
// pair to a handler, as the zero-crossing receiver uses it.
#include <climits>
#include <utility>
#include <vector>

#include "core_fixture.h"
#include "pc/pic.h"

namespace pc_test {
namespace {

using pc::ticks_t;
constexpr ticks_t kMs = pc::kTicksPerSecond / 1000;
constexpr uint16_t kBase = 0x2F8;

// Modem lines that change at listed times.
class ListedLines : public pc::ModemStatusSource {
 public:
  std::vector<std::pair<ticks_t, uint8_t>> changes;  // from this time on, these lines
  std::vector<uint8_t> mcr_seen;

  uint8_t lines(ticks_t t) override {
    uint8_t v = 0;
    for (const auto& c : changes) {
      if (c.first <= t) v = c.second;
    }
    return v;
  }
  ticks_t next_change_after(ticks_t t) override {
    for (const auto& c : changes) {
      if (c.first > t) return c.first;
    }
    return INT64_MAX;
  }
  void modem_control_written(uint8_t mcr, ticks_t) override { mcr_seen.push_back(mcr); }
};

// What the handler saw.
struct HandlerLog {
  int irq = 4;
  bool send_eoi = true;
  std::vector<ticks_t> at;
  std::vector<uint8_t> msr;
  bool flag_in_handler = true;
};
HandlerLog log_;

// A handler in the manner of the zero-crossing receiver's.
void handler() {
  log_.at.push_back(pc::now());
  log_.flag_in_handler = log_.flag_in_handler && pc::interrupts_enabled();
  pc::outb(0x43, 0x86);
  pc::inb(0x42);
  pc::inb(0x42);
  log_.msr.push_back(pc::inb(kBase + 6));
  if (log_.send_eoi) {
    if (log_.irq < 8) {
      pc::outb(0x20, static_cast<uint8_t>(0x60 + log_.irq));
    } else {
      pc::outb(0xA0, static_cast<uint8_t>(0x60 + log_.irq - 8));
      pc::outb(0x20, 0x62);
    }
  }
  pc::outb(kBase + 4, 9);
}

uint8_t vector_of(int irq) { return static_cast<uint8_t>(irq < 8 ? 8 + irq : 0x70 + irq - 8); }

// The serial and controller set-up of the receiver, for line irq.
void install(int irq) {
  pc::set_vector(vector_of(irq), handler);
  pc::outb(kBase + 4, 9);
  pc::outb(kBase + 3, 0x40);
  pc::outb(kBase + 4, 0);
  pc::outb(kBase + 3, 0xC0);
  pc::outb(kBase + 0, 12);  // 9600 baud
  pc::outb(kBase + 1, 0);
  pc::outb(kBase + 3, 0x00);
  pc::outb(kBase + 1, 8);
  pc::outb(kBase + 4, 9);
  const uint16_t mask_port = irq < 8 ? 0x21 : 0xA1;
  const uint8_t bit = static_cast<uint8_t>(1u << (irq & 7));
  pc::outb(mask_port, pc::inb(mask_port) & ~bit);
}

class InterruptTest : public PcCore {
 protected:
  void SetUp() override {
    PcCore::SetUp();
    log_ = HandlerLog{};
  }
};

TEST_F(InterruptTest, ModemStatusDeltasAccumulateAndClearOnRead) {
  ListedLines src;
  src.changes = {{1 * kMs, 0x30},   // CTS and DSR on
                 {2 * kMs, 0x60},   // CTS off, RI on
                 {3 * kMs, 0x20},   // RI off: trailing edge
                 {4 * kMs, 0xA0},   // DCD on
                 {5 * kMs, 0x20},   // DCD off ...
                 {5 * kMs + 100, 0xA0}};  // ... and on again before the read
  pc::attach_uart(kBase, 3, &src);
  auto msr_at = [](ticks_t t) {
    pc::spend(t - pc::now());
    return pc::inb(kBase + 6);
  };
  EXPECT_EQ(msr_at(kMs / 2), 0x00);
  EXPECT_EQ(msr_at(3 * kMs / 2), 0x33);
  EXPECT_EQ(pc::inb(kBase + 6), 0x30);  // deltas were cleared by the read
  EXPECT_EQ(msr_at(5 * kMs / 2), 0x61);  // RI's leading edge sets no delta
  EXPECT_EQ(msr_at(7 * kMs / 2), 0x24);
  EXPECT_EQ(msr_at(9 * kMs / 2), 0xA8);
  EXPECT_EQ(msr_at(11 * kMs / 2), 0xA8);  // two changes, one delta, line as it is now
  // The box hears the modem control writes.
  pc::outb(kBase + 4, 0x0B);
  ASSERT_FALSE(src.mcr_seen.empty());
  EXPECT_EQ(src.mcr_seen.back(), 0x0B);
}

TEST_F(InterruptTest, DivisorLatchAndRegistersReadBack) {
  pc::attach_uart(kBase, 3, nullptr);
  pc::outb(kBase + 3, 0x83);
  pc::outb(kBase + 0, 0x01);
  pc::outb(kBase + 1, 0x02);
  EXPECT_EQ(pc::inb(kBase + 0), 0x01);
  EXPECT_EQ(pc::inb(kBase + 1), 0x02);
  pc::outb(kBase + 3, 0x03);
  pc::outb(kBase + 1, 0x08);
  EXPECT_EQ(pc::inb(kBase + 1), 0x08);  // IER again, not the divisor
  EXPECT_EQ(pc::inb(kBase + 3), 0x03);
  EXPECT_EQ(pc::inb(kBase + 5), 0x60);
  EXPECT_EQ(pc::inb(kBase + 2), 0x01);  // nothing pending
  pc::outb(kBase + 7, 0x5A);
  EXPECT_EQ(pc::inb(kBase + 7), 0x5A);
}

class InterruptLines : public InterruptTest, public ::testing::WithParamInterface<int> {};

TEST_P(InterruptLines, HandlerRunsAtEachCrossingWithTheFlagCleared) {
  const int irq = GetParam();
  log_.irq = irq;
  Crossings src(kMs, kMs / 4);
  pc::attach_uart(kBase, irq, &src);
  install(irq);
  pc::spend(29 * kMs / 10 - pc::now());
  // Crossings at 1, 1.25, 1.5 ... 2.75 ms, each handled at its own time.
  ASSERT_EQ(log_.at.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(log_.at[i], src.crossing(i)) << i;
  EXPECT_FALSE(log_.flag_in_handler);
  EXPECT_TRUE(pc::interrupts_enabled());
  EXPECT_EQ(log_.msr[0], 0x11);  // CTS on, its delta
  EXPECT_EQ(log_.msr[1], 0x01);
  EXPECT_EQ(pc::detail::pic_isr(), 0);
}

TEST_P(InterruptLines, MaskedLineWaitsInTheRequestRegister) {
  const int irq = GetParam();
  log_.irq = irq;
  Crossings src(kMs, kMs / 4);
  pc::attach_uart(kBase, irq, &src);
  install(irq);
  const uint16_t mask_port = irq < 8 ? 0x21 : 0xA1;
  const uint8_t bit = static_cast<uint8_t>(1u << (irq & 7));
  pc::outb(mask_port, pc::inb(mask_port) | bit);
  pc::spend(2 * kMs);
  EXPECT_TRUE(log_.at.empty());
  EXPECT_TRUE(pc::detail::pic_irr() & (1u << irq));
  // Unmasked, the waiting request is taken at once.
  pc::outb(mask_port, pc::inb(mask_port) & ~bit);
  const ticks_t unmasked = pc::now();
  pc::spend(1);
  ASSERT_EQ(log_.at.size(), 1u);
  EXPECT_EQ(log_.at[0], unmasked);
  EXPECT_EQ(log_.msr[0] & 0x0F, 0x01);
}

TEST_P(InterruptLines, WithoutEndOfInterruptTheLineStaysInService) {
  const int irq = GetParam();
  log_.irq = irq;
  log_.send_eoi = false;
  Crossings src(kMs, kMs / 4);
  pc::attach_uart(kBase, irq, &src);
  install(irq);
  pc::spend(2 * kMs);
  EXPECT_EQ(log_.at.size(), 1u);
  EXPECT_TRUE(pc::detail::pic_isr() & (1u << irq));
  // The end of interrupt frees it; the next crossing is handled.
  if (irq < 8) {
    pc::outb(0x20, static_cast<uint8_t>(0x60 + irq));
  } else {
    pc::outb(0xA0, static_cast<uint8_t>(0x60 + irq - 8));
    EXPECT_TRUE(pc::detail::pic_isr() & 0x04);  // the cascade line is still in service
    pc::outb(0x20, 0x20);                       // a non-specific EOI frees it
  }
  EXPECT_EQ(pc::detail::pic_isr(), 0);
  pc::spend(kMs / 2);
  EXPECT_GE(log_.at.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Lines, InterruptLines, ::testing::Values(3, 4, 11),
                         [](const ::testing::TestParamInfo<int>& p) { return "irq" + std::to_string(p.param); });

TEST_F(InterruptTest, InterruptFlagAndOut2AndEnableGateTheInterrupt) {
  Crossings src(kMs, kMs / 4);
  pc::attach_uart(kBase, 4, &src);
  install(4);
  pc::cli();
  pc::spend(3 * kMs / 2);
  EXPECT_TRUE(log_.at.empty());
  EXPECT_EQ(pc::inb(kBase + 2) & 0x07, 0x00);  // modem status pending
  pc::sti();
  const ticks_t enabled = pc::now();
  pc::spend(1);
  ASSERT_EQ(log_.at.size(), 1u);
  EXPECT_EQ(log_.at[0], enabled);

  // OUT2 off: the UART keeps its request off the bus.
  pc::outb(kBase + 4, 0x01);
  pc::outb(0x20, 0x64);
  const size_t before = log_.at.size();
  pc::spend(kMs);
  EXPECT_EQ(log_.at.size(), before);
  // IER bit 3 off: no modem-status interrupt at all.
  pc::outb(kBase + 1, 0x00);
  pc::outb(kBase + 4, 0x09);
  pc::spend(kMs);
  EXPECT_EQ(log_.at.size(), before);
  EXPECT_EQ(pc::inb(kBase + 2), 0x01);
}

// The receive loops' poll: every timer read bracketed by cli/sti, then a
// look at the printer port with the flag on. A crossing that falls inside
// the bracket waits only for the next cli (at most the three accesses of
// the read); one that falls in the look is taken at its own clock time.
TEST_F(InterruptTest, PollBracketedByCliStiTakesEachCrossingAtOnce) {
  Crossings src(kMs, kMs / 4);
  pc::attach_uart(kBase, 4, &src);
  install(4);
  const ticks_t end = 6 * kMs;
  while (pc::now() < end) {
    pc::cli();
    read_timer();
    pc::sti();
    pc::inb(0x379);
  }
  int expected = 0;
  while (src.crossing(expected) < end) ++expected;
  ASSERT_EQ(log_.at.size(), static_cast<size_t>(expected));
  int exact = 0;
  for (int i = 0; i < expected; ++i) {
    const ticks_t late = log_.at[i] - src.crossing(i);
    EXPECT_GE(late, 0) << "crossing " << i;
    EXPECT_LE(late, 3 * pc::kPortAccessTicks) << "crossing " << i;
    if (late == 0) ++exact;
  }
  // With a quarter of each pass spent with the flag on, some crossings must
  // land there; the half period is not a multiple of the pass.
  EXPECT_GT(exact, 0);
  EXPECT_FALSE(log_.flag_in_handler);
}

// A fast run is a pure function of its input.
TEST_F(InterruptTest, RunsAreDeterministic) {
  auto run = [] {
    pc::detail::reset_core();
    log_ = HandlerLog{};
    Crossings src(123457, 7919);
    pc::attach_uart(kBase, 3, &src);
    log_.irq = 3;
    install(3);
    std::vector<uint16_t> timer_reads;
    for (int i = 0; i < 20000; ++i) timer_reads.push_back(read_timer());
    pc::attach_uart(kBase, 3, nullptr);
    return std::make_pair(log_.at, timer_reads);
  };
  const auto first = run();
  const auto second = run();
  EXPECT_GT(first.first.size(), 50u);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace pc_test
