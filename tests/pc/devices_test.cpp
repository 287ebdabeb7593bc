// Port 0x61 and the speaker, the printer port, the battery-backed clock and
// the ports nobody answers.
#include <utility>
#include <vector>

#include "core_fixture.h"

namespace pc_test {
namespace {

using pc::kTicksPerSecond;
using pc::ticks_t;

using DevicesTest = PcCore;

TEST_F(DevicesTest, UnknownPortsReadFFAndIgnoreWrites) {
  for (uint16_t port : {0x300, 0x3F8, 0x378, 0x2E8, 0xFFFF}) {
    pc::outb(port, 0x12);
    EXPECT_EQ(pc::inb(port), 0xFF) << port;
  }
}

TEST_F(DevicesTest, SystemControlPortKeepsItsBitsAndDrivesTheSpeaker) {
  std::vector<std::pair<double, ticks_t>> heard;
  pc::set_speaker_listener([&](double hz, ticks_t t) { heard.emplace_back(hz, t); });

  pc::outb(0x61, 0xFC);  // every bit but gate and data
  EXPECT_EQ(pc::inb(0x61), 0xFC);
  EXPECT_TRUE(heard.empty());

  // set_tone(1000): mode word, divisor, both bits on.
  pc::outb(0x43, 0xB6);
  pc::outb(0x42, 1193181 / 1000 & 0xFF);
  pc::outb(0x42, 1193181 / 1000 >> 8);
  EXPECT_TRUE(heard.empty());  // gate and data still off
  pc::outb(0x61, 0xFF);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0].first, 1193182.0 / 1193, 1e-9);
  EXPECT_EQ(heard[0].second, pc::now());
  EXPECT_EQ(pc::inb(0x61), 0xFF);

  // A new divisor alone changes the tone at the time it is written.
  pc::outb(0x42, 795 & 0xFF);
  pc::outb(0x42, 795 >> 8);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_NEAR(heard[1].first, 1193182.0 / 795, 1e-9);
  EXPECT_EQ(heard[1].second, pc::now());

  // Data bit off: silence; gate alone does not sound.
  pc::outb(0x61, 0xFD);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[2].first, 0.0);
  // Both on again, but channel 2 in another mode: silent.
  pc::outb(0x43, 0xB4);  // mode 2
  pc::outb(0x42, 0x00);
  pc::outb(0x42, 0x10);
  pc::outb(0x61, 0xFF);
  EXPECT_EQ(heard.size(), 3u);
}

class Box : public pc::PrinterPortDevice {
 public:
  std::vector<std::pair<uint8_t, ticks_t>> data, control;
  uint8_t status_value = 0x87;
  uint8_t sync_bit = 0;
  void data_written(uint8_t v, ticks_t t) override { data.emplace_back(v, t); }
  void control_written(uint8_t v, ticks_t t) override { control.emplace_back(v, t); }
  uint8_t status(ticks_t) override { return status_value; }
  uint8_t control_driven_mask() const override { return 0x02; }
  uint8_t control_driven_bits(ticks_t) override { return sync_bit; }
};

TEST_F(DevicesTest, PrinterPortRegistersReadBackAsAPlainPortDoes) {
  pc::attach_printer_port(0x378, nullptr);
  EXPECT_EQ(pc::inb(0x379), 0xFF);  // nothing connected: every line high
  pc::outb(0x378, 0x5A);
  EXPECT_EQ(pc::inb(0x378), 0x5A);
  pc::outb(0x37A, 0x0E);
  EXPECT_EQ(pc::inb(0x37A), 0x0E);

  Box box;
  pc::attach_printer_port(0x378, &box);
  pc::outb(0x378, 0x21);
  ASSERT_EQ(box.data.size(), 1u);
  EXPECT_EQ(box.data[0], std::make_pair(uint8_t{0x21}, pc::now()));
  EXPECT_EQ(pc::inb(0x378), 0x21);
  EXPECT_EQ(pc::inb(0x379), 0x87);
  // The box drives bit 1; the others read back as written.
  pc::outb(0x37A, 0x0F);
  EXPECT_EQ(box.control.back().first, 0x0F);
  EXPECT_EQ(pc::inb(0x37A), 0x0D);
  box.sync_bit = 0x02;
  pc::outb(0x37A, 0x04);
  EXPECT_EQ(pc::inb(0x37A), 0x06);
  // Another base is another port.
  pc::attach_printer_port(0x278, nullptr);
  EXPECT_EQ(pc::inb(0x278), 0x00);
  EXPECT_EQ(pc::inb(0x379), 0x87);
}

uint8_t cmos(uint8_t reg) {
  pc::outb(0x70, reg);
  return pc::inb(0x71);
}

TEST_F(DevicesTest, BatteryClockGivesBcdRegistersOfTheWallClock) {
  // Saturday 14 March 2026, 15:09:56 local time.
  pc::set_wall_clock_start(1773500996);
  EXPECT_EQ(cmos(0x00), 0x56);
  EXPECT_EQ(cmos(0x02), 0x09);
  EXPECT_EQ(cmos(0x04), 0x15);
  EXPECT_EQ(cmos(0x06), 0x07);
  EXPECT_EQ(cmos(0x07), 0x14);
  EXPECT_EQ(cmos(0x08), 0x03);
  EXPECT_EQ(cmos(0x09), 0x26);
  EXPECT_EQ(cmos(0x32), 0x20);
  EXPECT_EQ(cmos(0x0B) & 0x06, 0x02);  // 24-hour, BCD
  EXPECT_EQ(cmos(0x0A) & 0x80, 0);     // never in an update

  // The clock runs with clock time: five seconds later it is a new minute.
  pc::spend(5 * kTicksPerSecond);
  EXPECT_EQ(cmos(0x00), 0x01);
  EXPECT_EQ(cmos(0x02), 0x10);

  // The DOS offset moves it.
  pc::set_wall_clock_offset(24 * 3600);
  EXPECT_EQ(cmos(0x07), 0x15);

  // Writing the hour sets the clock through the offset.
  pc::outb(0x70, 0x04);
  pc::outb(0x71, 0x08);
  EXPECT_EQ(cmos(0x04), 0x08);
  EXPECT_EQ(cmos(0x07), 0x15);

  // Binary mode, 12-hour mode.
  pc::outb(0x70, 0x0B);
  pc::outb(0x71, 0x04);
  EXPECT_EQ(cmos(0x07), 15);
  EXPECT_EQ(cmos(0x04), 0x08);  // 08 a.m.
  pc::outb(0x70, 0x04);
  pc::outb(0x71, 0x80 | 3);  // 3 p.m.
  pc::outb(0x70, 0x0B);
  pc::outb(0x71, 0x02);
  EXPECT_EQ(cmos(0x04), 0x15);

  // Plain CMOS memory keeps what is written.
  pc::outb(0x70, 0x40);
  pc::outb(0x71, 0xA5);
  EXPECT_EQ(cmos(0x40), 0xA5);
}

}  // namespace
}  // namespace pc_test
