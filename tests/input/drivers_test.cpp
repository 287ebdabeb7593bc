// The interface drivers seen from the ports: what each driver writes and how
// it turns what the lines show into levels and sync, the HAMCOM handler on
// the emulated UART and interrupt controllers, and the two clocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/config.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "input/sampling.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/graph.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "input_fixture.h"

namespace vorda {
namespace {

// A printer-port box that shows a chosen status and records what it is sent.
class FakeBox : public pc::PrinterPortDevice {
 public:
  std::vector<uint8_t> data;
  std::vector<uint8_t> control;
  uint8_t status_value = 0xFF;
  uint8_t sync_bits = 0x02;  // control bit 1 as the box drives it (1 = no sync)
  // For the ViewPort: the value v whose nibbles the status lines show.
  bool viewport = false;
  uint8_t viewport_value = 0;

  void data_written(uint8_t d, pc::ticks_t) override { data.push_back(d); }
  void control_written(uint8_t c, pc::ticks_t) override {
    control.push_back(c);
    last_control = c;
  }
  uint8_t status(pc::ticks_t) override {
    if (!viewport) return status_value;
    // Control bit 2 set: the low nibble on status bits 4..7, else the high one.
    return (last_control & 4) ? static_cast<uint8_t>(viewport_value << 4)
                              : static_cast<uint8_t>(viewport_value & 0xF0);
  }
  uint8_t control_driven_mask() const override { return viewport ? 0 : 0x02; }
  uint8_t control_driven_bits(pc::ticks_t) override { return sync_bits; }

 private:
  uint8_t last_control = 0;
};

class Drivers : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_program();
    config.Base = 0x378;
  }
  void TearDown() override { pc::attach_printer_port(0x378, nullptr); }
  void attach(int type) {
    config.modemtype = static_cast<uint8_t>(type);
    box.viewport = type == 2;
    pc::attach_printer_port(0x378, &box);
  }
  FakeBox box;
};

// Status bits 7, 3, 4, 5, 6 carry the converter's bits 0..4, inverted.
uint8_t vorda_status_for(uint8_t level) {
  const uint8_t v = static_cast<uint8_t>(level ^ 31);
  return static_cast<uint8_t>(((v & 1) << 7) | (((v >> 1) & 1) << 3) | (((v >> 2) & 1) << 4) |
                              (((v >> 3) & 1) << 5) | (((v >> 4) & 1) << 6));
}

TEST_F(Drivers, VordaLevelFromTheFiveStatusLines) {
  attach(1);
  for (uint8_t level : {0, 1, 2, 4, 8, 16, 21, 31}) {
    box.status_value = vorda_status_for(level);
    read_sample();
    EXPECT_EQ(sampling.level, level);
  }
  // An unconnected port shows all lines high: black after the inversion.
  box.status_value = 0xFF;
  read_sample();
  EXPECT_EQ(sampling.level, 0);
}

TEST_F(Drivers, VordaStrobeKeepsTheInputSelection) {
  attach(1);
  pc::outb(0x378, 16);  // input 2 selected
  box.data.clear();
  read_sample();
  EXPECT_EQ(box.data, (std::vector<uint8_t>{17, 16, 18}));
  box.data.clear();
  read_sample();  // the strobe's bit 1 is still set from the last one
  EXPECT_EQ(box.data, (std::vector<uint8_t>{19, 18, 18}));
}

TEST_F(Drivers, VordaSettlingScalesWithTheDelayUnit) {
  attach(1);
  core.delay_unit = 4;
  const pc::ticks_t t0 = pc::now();
  read_sample();
  const pc::ticks_t short_read = pc::now() - t0;
  core.delay_unit = 40;
  const pc::ticks_t t1 = pc::now();
  read_sample();
  const pc::ticks_t long_read = pc::now() - t1;
  EXPECT_GT(long_read, 5 * short_read);
}

TEST_F(Drivers, VordaSyncIsControlBitOneLow) {
  attach(1);
  box.sync_bits = 0x02;
  EXPECT_FALSE(sync_present());
  box.sync_bits = 0x00;
  EXPECT_TRUE(sync_present());
  EXPECT_EQ(sampling.pass_counter, 2);
}

TEST_F(Drivers, VariantStrobesAbsoluteOrKeepsTheOtherBits) {
  attach(4);
  pc::outb(0x378, 0x40);
  box.data.clear();
  box.status_value = 0x80 | (0x0C << 2);  // bit 7 lets status bit 2 through
  read_sample();
  EXPECT_EQ(box.data, (std::vector<uint8_t>{1, 0, 2}));
  EXPECT_EQ(sampling.level, 0x0C ^ 31);
  box.data.clear();
  pc::outb(0x378, 0x40);
  box.data.clear();
  read_sample_keep();
  EXPECT_EQ(box.data, (std::vector<uint8_t>{0x41, 0x40, 0x42}));
  // Without bit 7 the low bit (status bit 2) is masked off.
  box.status_value = 0x0D << 2;
  read_sample();
  EXPECT_EQ(sampling.level, 0x0C ^ 31);
  EXPECT_FALSE(sync_present());
}

TEST_F(Drivers, ViewPortNibblesLevelAndSyncHysteresis) {
  attach(2);
  for (auto [v, level] : {std::pair<uint8_t, uint16_t>{149, 0}, {150, 11}, {250, 31}}) {
    box.viewport_value = v;
    read_sample();
    EXPECT_EQ(sampling.level, level) << int(v);
    EXPECT_FALSE(sampling.viewport_sync);
  }
  // Control bit 0 low around the read, high again at its end.
  ASSERT_FALSE(box.control.empty());
  EXPECT_EQ(box.control.back() & 1, 1);

  // The sync band 11..39 counts up to 5, anything else down to 0; sync is
  // reported above 1.
  box.viewport_value = 25;
  EXPECT_FALSE(sync_present());  // 1
  EXPECT_TRUE(sync_present());   // 2
  for (int i = 0; i < 6; ++i) sync_present();
  EXPECT_EQ(sampling.sync_counter, 5);
  box.viewport_value = 40;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sync_present());  // 4, 3, 2
  EXPECT_FALSE(sync_present());                              // 1
  EXPECT_EQ(sampling.sync_counter, 1);
}

TEST_F(Drivers, HamcomBandwidthAveragesTheNewestPeriods) {
  config.modemtype = 3;
  build_period_table();
  // Entry 1 newest at n = 1; n = 4 averages entries 1..4.
  hamcom.ring[1] = 628;
  hamcom.ring[2] = 795;
  hamcom.ring[3] = 795;
  hamcom.ring[4] = 518;
  config.baandbredde = 1;
  read_sample();
  EXPECT_EQ(sampling.level, 14);
  config.baandbredde = 4;
  read_sample();  // (628 + 795 + 795 + 518) / 4 = 684: 1744 Hz
  EXPECT_EQ(sampling.level, period_level(684));
  EXPECT_EQ(sampling.level, 8);
  // Beyond the table (below 582 Hz): black.
  for (int i = 1; i <= 4; ++i) hamcom.ring[i] = 3000;
  read_sample();
  EXPECT_EQ(sampling.level, 0);
}

TEST_F(Drivers, OutputLinesPerSelection) {
  attach(1);
  core.mode = 4;
  const uint8_t receive[] = {0, 32, 16, 8, 4};
  for (uint8_t s = 0; s <= 4; ++s) {
    config.delay(5, 4) = s;
    box.data.clear();
    receive_on();
    EXPECT_EQ(box.data.back(), receive[s]);
    transmit_on();
    EXPECT_EQ(box.data.back(), 128 + receive[s]);
    receive_activity_on();
    EXPECT_EQ(box.data.back(), 64 + receive[s]);
  }
  // An empty cell selects nothing.
  config.delay(5, 4) = kEmptyCell;
  receive_on();
  EXPECT_EQ(box.data.back(), 0);
  EXPECT_EQ(core.input_selection, 0);
}

TEST_F(Drivers, TabStepsTheInputAndRemembersItInTheRow) {
  attach(1);
  config.sourcetxt1 = "HF";
  config.sourcetxt2 = "VHF";
  config.sourcetxt3 = "3";
  config.sourcetxt4 = "NOAA";
  core.mode = 20;  // colour fax 120 LPM: row 4
  config.delay(5, 4) = 4;
  receive_on();
  EXPECT_EQ(interface_name(), "NOAA");
  core.key_ch = 9;
  next_input();
  EXPECT_EQ(core.input_selection, 1);
  EXPECT_EQ(config.delay(5, 4), 1);
  EXPECT_EQ(core.key_ch, kKeyRedraw);
  EXPECT_EQ(box.data.back(), 32);
  EXPECT_EQ(interface_name(), "HF");

  // Another mode, then back: the row gives the stepped input again.
  core.mode = 1;
  config.delay(5, 1) = 3;
  receive_on();
  EXPECT_EQ(box.data.back(), 8);
  core.mode = 4;
  receive_on();
  EXPECT_EQ(core.input_selection, 1);

  // With no input selected Tab changes nothing.
  config.delay(5, 4) = 0;
  receive_on();
  core.key_ch = 9;
  next_input();
  EXPECT_EQ(core.input_selection, 0);
  EXPECT_EQ(core.key_ch, 9);
  EXPECT_EQ(interface_name(), "None");

  config.modemtype = 2;
  EXPECT_EQ(interface_name(), "Viewport");
  config.modemtype = 3;
  EXPECT_EQ(interface_name(), "HAMCOM");
}

TEST_F(Drivers, HamcomTuningIndicatorBars) {
  config.modemtype = 3;
  config.baandbredde = 1;
  const int w = 640;
  show_tuning_indicator();
  EXPECT_EQ(pc::graph::get_pixel(w - 60, 120), RealColor(0x01E0));
  EXPECT_EQ(pc::graph::get_pixel(w - 10, 120), RealColor(0x0018));
  // 1193 Hz (P 1000): column (1060 - 1000) div 11 = 5, a red column that
  // rises three steps per sync test; 1650 Hz (P 723): column 30, gray, one.
  hamcom.P = 1000;
  for (int i = 0; i < 4; ++i) sync_present();
  EXPECT_GE(hamcom.bars[5], 9);  // 12 risen, at most 4 decays
  EXPECT_LE(hamcom.bars[5], 12);
  EXPECT_EQ(pc::graph::get_pixel(w - 64 + 5, 140 - hamcom.bars[5]), RealColor(0x7C00));
  hamcom.P = 723;
  for (int i = 0; i < 30; ++i) sync_present();
  EXPECT_GE(hamcom.bars[30], 20);
  EXPECT_EQ(pc::graph::get_pixel(w - 64 + 30, 140 - hamcom.bars[30]), RealColor(0x3DEF));
  // Bars stop at 23; a period outside 485..1059 raises nothing.
  for (int i = 0; i < 40; ++i) sync_present();
  EXPECT_EQ(hamcom.bars[30], 23);
  hamcom.P = 1100;
  const uint8_t before = hamcom.bars[0];
  sync_present();
  EXPECT_LE(hamcom.bars[0], before);
  clear_tuning_indicator();
  EXPECT_EQ(pc::graph::get_pixel(w - 60, 120), RealColor(0));
}

// A comparator output toggling at every zero crossing of a tone of f Hz.
class SquareLines : public pc::ModemStatusSource {
 public:
  explicit SquareLines(double f) : half_(static_cast<pc::ticks_t>(pc::kTicksPerSecond / (2 * f))) {}
  uint8_t lines(pc::ticks_t t) override { return (t / half_) % 2 ? 0x10 : 0x00; }
  pc::ticks_t next_change_after(pc::ticks_t t) override { return (t / half_ + 1) * half_; }
  void modem_control_written(uint8_t mcr, pc::ticks_t) override { last_mcr = mcr; }
  uint8_t last_mcr = 0;

 private:
  pc::ticks_t half_;
};

// 628 counts less 2 × 5 µs of timer clocks.
constexpr uint16_t kMeasured1899 = 616;

class Hamcom : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    test::reset_program();
    config.modemtype = 3;
    config.Base = 0x3F8;
    config.baud = 19200;
    config.IRQ_nr = static_cast<uint8_t>(GetParam());
    config.baandbredde = 4;
  }
  void TearDown() override { pc::attach_uart(0x3F8, GetParam(), nullptr); }
};

TEST_P(Hamcom, HandlerMeasuresThePeriodOnItsLine) {
  const int line = GetParam();
  const uint8_t vector = static_cast<uint8_t>(line < 8 ? 8 + line : 0x70 + line - 8);
  const uint16_t mask_port = line < 8 ? 0x21 : 0xA1;
  const uint8_t mask_before = pc::inb(mask_port);
  SquareLines tone(1899.0);
  pc::attach_uart(0x3F8, line, &tone);
  pc::InterruptHandler before = pc::get_vector(vector);

  hamcom_install();
  hamcom_setup();
  EXPECT_EQ(pc::get_vector(vector), &hamcom_interrupt);
  EXPECT_EQ(pc::inb(mask_port), mask_before & ~(1 << (line & 7)));
  pc::delay(50);
  // 1899 Hz is 628 timer counts. The handler restarts channel 2 five port
  // accesses (5 µs) after it latched the count, so every half period is
  // measured 5 µs short: 12 counts less. The filter settles within a few
  // crossings and the ring holds it.
  EXPECT_NEAR(hamcom.P, kMeasured1899, 2);
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(hamcom.ring[i], kMeasured1899, 2);
  read_sample();
  EXPECT_EQ(sampling.level, period_level(kMeasured1899));
  EXPECT_EQ(tone.last_mcr, 9);

  // Transmit masks the line: the measurement stands still.
  transmit_on();
  EXPECT_EQ(tone.last_mcr, 2);
  hamcom.P = 1;
  pc::delay(20);
  EXPECT_EQ(hamcom.P, 1);

  // The next set-up arms it again.
  hamcom_setup();
  pc::delay(50);
  EXPECT_NEAR(hamcom.P, kMeasured1899, 2);

  hamcom_restore(hamcom.saved_port61);
  hamcom.P = 1;
  pc::delay(20);
  EXPECT_EQ(hamcom.P, 1);

  hamcom_uninstall();
  EXPECT_EQ(pc::get_vector(vector), before);
  EXPECT_EQ(pc::inb(mask_port), mask_before | (1 << (line & 7)));
}

INSTANTIATE_TEST_SUITE_P(Lines, Hamcom, ::testing::Values(4, 3, 11, 15));

class Clocks : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_program(); }
};

// Counts line starts over `seconds` of clock time.
int lines_in(double seconds) {
  const double end = pc::now_seconds() + seconds;
  int n = 0;
  while (pc::now_seconds() < end) {
    pc::delay(1);
    if (line_tick()) ++n;
  }
  return n;
}

TEST_F(Clocks, LineClockFollowsTheModeTable) {
  struct Case {
    uint8_t mode;
    double lines_per_second;
  };
  // ticks × T / 1193182: 125 ms, 500 ms, 446.4 ms, 1050.3 ms.
  const Case cases[] = {{1, 8.0}, {4, 2.0}, {27, 2.2402}, {30, 0.9521}};
  for (const Case& c : cases) {
    core.mode = c.mode;
    set_mode_parameters(c.mode);
    set_line_clock(receive_reload());
    EXPECT_EQ(modes.reload_in_use, receive_reload());
    EXPECT_EQ(pc::bios_ticks(), 0u);
    core.last_line_index = 0;
    const int n = lines_in(20.0);
    EXPECT_NEAR(n, c.lines_per_second * 20, 1.0) << "mode " << int(c.mode);
  }
}

TEST_F(Clocks, StandardRateTicks) {
  set_line_clock(0xFFFF);
  pc::delay(10000);
  EXPECT_NEAR(pc::bios_ticks(), 182, 1);  // 18.2 a second
}

TEST_F(Clocks, PixelStepsFillAFaxLine) {
  // The receive loop of the fax screens: one sample per pixel step, a new
  // line on the line clock.
  for (uint8_t mode = 1; mode <= 6; ++mode) {
    core.mode = mode;
    set_mode_parameters(mode);
    set_pixel_step();
    set_line_clock(receive_reload());
    core.last_line_index = 0;
    int samples = 0;
    int lines = 0;
    std::vector<int> per_line;
    while (lines < 4) {
      wait_pixel();
      ++samples;
      if (line_tick()) {
        if (lines > 0) per_line.push_back(samples);
        ++lines;
        samples = 0;
      }
    }
    for (int n : per_line) {
      EXPECT_GE(n, 615) << "mode " << int(mode);
      EXPECT_LE(n, 660) << "mode " << int(mode);
    }
  }
}

TEST_F(Clocks, AStepLongerThanTheTimerCountEndsAtEachReload) {
  // A screen width of 0 gives the longest step, 0xFFFF, beyond the 480 LPM
  // reload: the wait ends at every half period instead of never.
  set_line_clock(49714);
  clocks.pixel_step = pixel_step_for(0, 480);
  ASSERT_EQ(clocks.pixel_step, 0xFFFF);
  const pc::ticks_t start = pc::now();
  for (int i = 0; i < 4; ++i) wait_pixel();
  const double seconds = pc::ticks_to_seconds(pc::now() - start);
  EXPECT_GT(seconds, 3 * 49714 / 2 / 1193182.0);
  EXPECT_LT(seconds, 5 * 49714 / 2 / 1193182.0);

  // A mode without lines per minute (mode 0 at start-up) at the standard
  // rate: step 0xFFFF, above the largest count 65534 the timer shows.
  set_line_clock(0);
  modes.reload_in_use = 0;
  clocks.pixel_step = pixel_step_for(640, 0);
  const pc::ticks_t from = pc::now();
  for (int i = 0; i < 4; ++i) wait_pixel();
  EXPECT_LT(pc::ticks_to_seconds(pc::now() - from), 5 * 65536 / 2 / 1193182.0);
}

TEST_F(Clocks, TimerReadsTheRunningCount) {
  set_line_clock(20000);
  const uint16_t a = read_timer();
  pc::delay(1);  // 1193 input clocks: the count falls by about 2386
  const uint16_t b = read_timer();
  EXPECT_LE(a, 20000);
  const int fallen = (a - b + 20000) % 20000;
  EXPECT_NEAR(fallen, 2386, 40);
}

}  // namespace
}  // namespace vorda
