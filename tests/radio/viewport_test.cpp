// The ViewPort modem's receive side, read in two nibbles.
#include "radio/boxes.h"
#include "radio_fixture.h"

namespace radio_test {
namespace {

class ViewportTest : public RadioTest {
 protected:
  int value_at(double ms) {
    spend_to(ms_to_ticks(ms));
    return viewport_read_value();
  }
};

TEST_F(ViewportTest, ValuesAndLevelsOfThePictureBand) {
  const struct {
    double hz;
    int value, level;
  } cases[] = {{1470, 148, 0}, {1486, 150, 11}, {1500, 152, 11}, {1900, 201, 21}, {2300, 250, 31}, {2400, 255, 31}};
  for (const double rate : {8000.0, 44100.0}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << rate);
      pc::reset_machine();
      attach(2, tone(c.hz, 0.1, rate));
      pc::outb(kLpt, 0xC0);
      for (double ms = 10; ms < 90; ms += 9.7) {
        const int v = value_at(ms);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(viewport_level(v), c.level);
      }
    }
  }
}

TEST_F(ViewportTest, SyncBandHolds1200HzOnly) {
  const struct {
    double hz;
    bool in_band;
  } cases[] = {{1200, true}, {1150, true}, {1260, true}, {1000, false}, {1100, false},
               {1300, false}, {1400, false}, {1900, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    pc::reset_machine();
    attach(2, tone(c.hz, 0.1));
    for (double ms = 10; ms < 90; ms += 9.7) {
      const int v = value_at(ms);
      EXPECT_EQ(v > 10 && v < 40, c.in_band) << v;
    }
  }
  EXPECT_EQ(radio::viewport_value_for_frequency(1200), 25);
}

TEST_F(ViewportTest, SilenceReadsZeroAndTheValueIsTakenAtTheStrobe) {
  attach(2, std::make_unique<radio::GeneratorSource>(
                11025, std::vector<radio::ToneSegment>{{0.05, 2300, 0.5}, {0.05, 0, 0}}));
  EXPECT_EQ(value_at(25), 250);
  // Strobe at 45 ms, nibbles read after the tone has stopped: still 250.
  spend_to(ms_to_ticks(45));
  pc::outb(kLpt + 2, pc::inb(kLpt + 2) & 0xFE);
  spend_to(ms_to_ticks(70));
  pc::outb(kLpt + 2, 0x04);
  const int low = pc::inb(kLpt + 1) >> 4;
  pc::outb(kLpt + 2, 0x00);
  const int high = pc::inb(kLpt + 1) & 0xF0;
  EXPECT_EQ(low + high, 250);
  pc::outb(kLpt + 2, 0x01);
  EXPECT_EQ(value_at(80), 0);
}

}  // namespace
}  // namespace radio_test
