// The HAMCOM box on a UART: the comparator's crossings reach the program's
// interrupt handler, which measures the period with timer channel 2.
#include <cmath>
#include <cstdio>

#include "pc/bios.h"
#include "radio_fixture.h"

namespace radio_test {
namespace {

constexpr int kIrq = 3;

// The program's handler, as a test double: latch channel 2, read it, restart
// it through the gate, filter the period; then acknowledge at the UART and
// the interrupt controller.
struct Measurement {
  uint16_t P = 800;
  std::vector<uint16_t> raw;
  std::vector<ticks_t> at;
  ticks_t latch_to_restart = 0;
} g_m;

void period_handler() {
  g_m.at.push_back(pc::now());
  pc::cli();
  pc::outb(0x43, 0x86);
  const ticks_t latched = pc::now();
  const uint8_t lo = pc::inb(0x42);
  const uint8_t hi = pc::inb(0x42);
  const uint8_t v = pc::inb(0x61);
  pc::outb(0x61, v & 0xFE);
  pc::outb(0x61, v | 0x01);
  g_m.latch_to_restart = pc::now() - latched;
  pc::sti();
  const uint16_t raw = static_cast<uint16_t>(0xFFFF - (lo | hi << 8));
  g_m.raw.push_back(raw);
  g_m.P = static_cast<uint16_t>((raw + g_m.P) / 2);
  pc::inb(kCom + 6);
  pc::outb(0x20, 0x60 + kIrq);
  pc::outb(kCom + 4, 9);
}

// The serial, controller and timer set-up of the program.
void hamcom_setup() {
  pc::outb(kCom + 1, 8);
  pc::cli();
  pc::set_vector(8 + kIrq, period_handler);
  pc::outb(kCom + 4, 9);
  pc::outb(kCom + 3, 0x40);
  pc::outb(kCom + 4, 0);
  pc::outb(kCom + 3, 0xC0);
  pc::outb(kCom + 0, 12);
  pc::outb(kCom + 1, 0);
  pc::outb(kCom + 3, 0x00);
  pc::outb(kCom + 1, 8);
  pc::outb(kCom + 4, 9);
  pc::outb(0x20, 0x60 + kIrq);
  pc::outb(0x21, pc::inb(0x21) & ~(1 << kIrq));
  pc::outb(kCom + 4, 9);
  pc::outb(0x43, 0xB6);
  pc::outb(0x42, 0xFF);
  pc::outb(0x42, 0xFF);
  pc::outb(0x61, (pc::inb(0x61) & 0xFC) | 1);
  pc::sti();
}

// The main flow busy-polls (here: the keyboard-free wait of a screen).
void run_for(double ms) {
  const ticks_t end = pc::now() + ms_to_ticks(ms);
  while (pc::now() < end) pc::spend(50);
}

class HamcomTest : public RadioTest {
 protected:
  void SetUp() override {
    RadioTest::SetUp();
    g_m = Measurement{};
  }
};

TEST_F(HamcomTest, EveryZeroCrossingInterruptsAtItsTime) {
  for (const double rate : {8000.0, 11025.0, 48000.0}) {
    SCOPED_TRACE(rate);
    pc::reset_machine();
    g_m = Measurement{};
    attach(3, tone(1900, 0.5, rate));
    hamcom_setup();
    run_for(400);
    // Two interrupts per cycle: 1520 in 400 ms, give or take the start.
    EXPECT_NEAR(static_cast<double>(g_m.at.size()), 1520, 2);
    // Spaced by half a period (1/3800 s), to within a microsecond even at
    // four samples per cycle.
    for (size_t i = 20; i + 1 < g_m.at.size(); ++i) {
      const double gap_us = pc::ticks_to_seconds(g_m.at[i + 1] - g_m.at[i]) * 1e6;
      ASSERT_NEAR(gap_us, 1e6 / 3800, 1) << i;
    }
  }
}

TEST_F(HamcomTest, AWeakToneInterruptsAtItsZeroCrossingsAtHighRates) {
  // Just above the comparator's floor a tone passes the threshold a long
  // way after its zero, many samples later at 48 kHz and more: the crossing
  // must still be timed at the zero, half a period after the one before.
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    for (const double amplitude : {0.0026, 0.0028, 0.0033}) {
      SCOPED_TRACE(::testing::Message() << rate << " Hz, amplitude " << amplitude);
      pc::reset_machine();
      g_m = Measurement{};
      attach(3, tone(1100, 0.5, rate, amplitude));
      hamcom_setup();
      run_for(400);
      EXPECT_NEAR(static_cast<double>(g_m.at.size()), 880, 4);
      for (size_t i = 20; i + 1 < g_m.at.size(); ++i) {
        const double gap_us = pc::ticks_to_seconds(g_m.at[i + 1] - g_m.at[i]) * 1e6;
        ASSERT_NEAR(gap_us, 1e6 / 2200, 1) << i;
      }
    }
  }
}

TEST_F(HamcomTest, HandlerMeasuresThePeriodOfA1900HzTone) {
  // One half period of 1900 Hz is 314 timer input cycles, 628 counts of
  // channel 2 in mode 3. The handler's own accesses between latch and
  // restart go missing from the next interval, so they are added back.
  for (const double rate : {8000.0, 11025.0, 44100.0, 96000.0}) {
    SCOPED_TRACE(rate);
    pc::reset_machine();
    g_m = Measurement{};
    attach(3, tone(1900, 0.5, rate));
    hamcom_setup();
    run_for(300);
    ASSERT_GT(g_m.raw.size(), 100u);
    const double lost_counts = 2.0 * static_cast<double>(g_m.latch_to_restart) / pc::kTicksPerPitClock;
    for (size_t i = 10; i < g_m.raw.size(); ++i) ASSERT_NEAR(g_m.raw[i] + lost_counts, 628, 2) << i;
    EXPECT_NEAR(g_m.P + lost_counts, 628, 2);
  }
}

TEST_F(HamcomTest, SilenceAndAWeakHumMakeNoInterrupts) {
  // A source that ends, then 50 Hz hum far below the signal the comparator
  // was following: no crossings once the tone is gone.
  std::vector<radio::ToneSegment> parts = {{0.1, 1900, 0.5}, {0.2, 0, 0}, {0.2, 50, 0.001}};
  attach(3, std::make_unique<radio::GeneratorSource>(11025, parts));
  hamcom_setup();
  run_for(100);
  const size_t during_tone = g_m.at.size();
  EXPECT_NEAR(static_cast<double>(during_tone), 380, 3);
  run_for(500);
  EXPECT_LE(g_m.at.size(), during_tone + 1);
}

TEST_F(HamcomTest, RtsSwitchesTheSpeakerToneToTransmit) {
  radio::MemorySink tx(11025), speaker(11025);
  attach(3, nullptr, &tx, &speaker);
  pc::outb(0x43, 0xB6);
  pc::outb(0x42, 0xA9);  // 1193181 div 1200 = 994 = 0x3E2
  pc::outb(0x42, 0x03);
  // Speaker on while receiving: a beep.
  pc::outb(0x61, pc::inb(0x61) | 3);
  run_for(10);
  pc::outb(kCom + 4, 2);  // transmit_on: RTS
  run_for(10);
  pc::outb(kCom + 4, 9);  // back to receive
  run_for(10);
  radio::detach_interface();
  auto energy = [](const std::vector<float>& x, size_t from, size_t to) {
    double e = 0;
    for (size_t i = from; i < to && i < x.size(); ++i) e += x[i] * x[i];
    return e / static_cast<double>(to - from);
  };
  // 10 ms = 110 samples per part; skip a sample at each switch.
  EXPECT_GT(energy(speaker.data, 2, 108), 0.1);
  EXPECT_EQ(energy(speaker.data, 112, 218), 0.0);
  EXPECT_GT(energy(speaker.data, 222, 328), 0.1);
  EXPECT_EQ(energy(tx.data, 2, 108), 0.0);
  EXPECT_GT(energy(tx.data, 112, 218), 0.1);
  EXPECT_EQ(energy(tx.data, 222, 328), 0.0);
}

}  // namespace
}  // namespace radio_test
