// The boxes' trimmers and the loopback of the computer's tone output into
// the box's signal input, seen through the ports as the programs see them.
#include <cmath>

#include "radio/boxes.h"
#include "radio/trimmers.h"
#include "radio_fixture.h"

namespace radio_test {
namespace {

TEST(TrimmerList, ParsesWhatTheCommandLineGives) {
  // Every case starts from all trimmers one step clockwise: what a list does
  // not name keeps its position.
  struct Case {
    const char* text;
    bool ok;
    radio::Trimmers want;
  } cases[] = {
      {"P1=+3,P4=-2", true, {3, -2, 1, 1, 1}},
      {"p4=5", true, {1, 5, 1, 1, 1}},
      {" sync = -1 , RV=+20 ", true, {1, 1, -1, 1, 20}},
      {"RO=0", true, {1, 1, 1, 0, 1}},
      {"P1=+21", false, {}},
      {"P1=1.5", false, {}},
      {"P1=", false, {}},
      {"P2=1", false, {}},
      {"P1=1,p1=2", false, {}},
      {"P1", false, {}},
      {"", false, {}},
      {"P1=99999999999999999999", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const radio::Trimmers before{1, 1, 1, 1, 1};
    radio::Trimmers t = before;
    std::string error;
    EXPECT_EQ(radio::parse_trimmers(c.text, t, error), c.ok) << error;
    EXPECT_EQ(t, c.ok ? c.want : before);
    EXPECT_EQ(error.empty(), c.ok);
  }
  EXPECT_EQ(radio::trimmers_text({3, -2, 0, 0, 1}), "P1=+3,P4=-2,RV=+1");
}

class TrimmedBoxTest : public RadioTest {
 protected:
  void attach_trimmed(int modemtype, std::unique_ptr<radio::AudioSource> source,
                      const radio::Trimmers& trim, bool loopback = false,
                      radio::SignalInput signal = radio::SignalInput::none) {
    source_ = std::move(source);
    radio::InterfaceSettings s;
    s.modemtype = modemtype;
    s.base = kLpt;
    s.trimmers = trim;
    s.loopback = loopback;
    s.signal_input = signal;
    radio::attach_interface(s, source_.get(), nullptr, nullptr);
  }
  int level_at(double ms) {
    spend_to(ms_to_ticks(ms));
    return vorda_read_sample();
  }
  bool sync_at(double ms) {
    spend_to(ms_to_ticks(ms));
    return vorda_sync_present();
  }
};

TEST_F(TrimmedBoxTest, ConverterTrimmersMoveTheLevelsAsTurned) {
  struct Case {
    radio::Trimmers trim;
    double hz;
    int level;
  } cases[] = {
      {{}, 1913, 16},                // level 16's own tone
      {{0, 2, 0, 0, 0}, 1913, 14},   // P4 clockwise: every level lower
      {{0, -3, 0, 0, 0}, 1500, 3},   // counterclockwise: black lifts off zero
      {{5, 0, 0, 0, 0}, 2300, 25},   // P1 clockwise: the top comes down ...
      {{5, 0, 0, 0, 0}, 1500, 0},    // ... and the zero stays
      {{-2, 0, 0, 0, 0}, 2100, 25},  // counterclockwise: a wider span
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << radio::trimmers_text(c.trim) << " " << c.hz << " Hz");
    pc::reset_machine();
    attach_trimmed(1, tone(c.hz, 0.2), c.trim);
    pc::outb(kLpt, 32);  // input 1
    for (double ms = 20; ms < 180; ms += 23.1) EXPECT_EQ(level_at(ms), c.level);
  }
}

TEST_F(TrimmedBoxTest, SyncPotentiometerWidensAndNarrowsTheBand) {
  struct Case {
    int steps;
    double hz;
    bool sync;
  } cases[] = {{0, 1200, true}, {0, 1300, false}, {4, 1300, true},  {4, 1340, false},
               {-4, 1150, false}, {-4, 1200, true}, {-8, 1200, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "SYNC=" << c.steps << " " << c.hz << " Hz");
    pc::reset_machine();
    attach_trimmed(1, tone(c.hz, 0.2), radio::Trimmers{0, 0, c.steps, 0, 0});
    pc::outb(kLpt, 32);
    for (double ms = 20; ms < 180; ms += 13.1) EXPECT_EQ(sync_at(ms), c.sync);
  }
}

TEST_F(TrimmedBoxTest, ViewportOffsetAndSpan) {
  struct Case {
    radio::Trimmers trim;
    double hz;
    int value;
  } cases[] = {
      {{}, 1200, 25},
      {{0, 0, 0, 2, 0}, 1200, radio::viewport_value_for_frequency(1180)},
      {{0, 0, 0, 0, 3}, 1200, 25},  // the span turns about the sync tone
      {{0, 0, 0, 0, 3}, 2200, radio::viewport_value_for_frequency(1200 + 1000 * 0.88)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << radio::trimmers_text(c.trim) << " " << c.hz << " Hz");
    pc::reset_machine();
    attach_trimmed(2, tone(c.hz, 0.1), c.trim);
    for (double ms = 10; ms < 90; ms += 9.7) {
      spend_to(ms_to_ticks(ms));
      EXPECT_EQ(viewport_read_value(), c.value);
    }
  }
}

// The speaker as the programs sound it: channel 2 square wave, gate and
// data on.
void speaker(double hz) {
  if (hz <= 0) {
    pc::outb(0x61, pc::inb(0x61) & 0xFC);
    return;
  }
  const auto divisor = static_cast<uint16_t>(1193181 / hz);
  pc::outb(0x43, 0xB6);
  pc::outb(0x42, divisor & 0xFF);
  pc::outb(0x42, divisor >> 8);
  pc::outb(0x61, pc::inb(0x61) | 0x03);
}

TEST_F(TrimmedBoxTest, SpeakerLoopsIntoTheSignalInput) {
  attach_trimmed(1, nullptr, {}, true, radio::SignalInput::fm);
  pc::outb(kLpt, 0);  // no input selected: the converter reads the signal input
  EXPECT_EQ(level_at(10), 0);
  EXPECT_FALSE(sync_at(11));
  speaker(1900);
  EXPECT_EQ(level_at(20), 16);
  EXPECT_FALSE(sync_at(21));
  speaker(1200);
  EXPECT_EQ(level_at(30), 0);
  // The sync detector judges a pulse on some 8 ms of it.
  EXPECT_TRUE(sync_at(37));
  speaker(2200);
  EXPECT_EQ(level_at(40), 27);
  speaker(0);
  EXPECT_EQ(level_at(50), 0);
  EXPECT_FALSE(sync_at(51));
}

TEST_F(TrimmedBoxTest, LoopbackAddsTheToneToTheRecordingAndIsCausal) {
  // The recording is heard while the speaker is silent.
  attach_trimmed(1, tone(1700, 1.0), {}, true, radio::SignalInput::fm);
  pc::outb(kLpt, 0);
  EXPECT_EQ(level_at(20), 8);

  // A reading never depends on a tone set after it: the same readings with
  // and without a change of tone right after them.
  auto readings = [&](bool change_after) {
    pc::reset_machine();
    attach_trimmed(1, nullptr, {}, true, radio::SignalInput::fm);
    pc::outb(kLpt, 0);
    speaker(1600);
    spend_to(ms_to_ticks(30));
    speaker(2010);
    std::vector<int> got;
    for (int k = 0; k < 40; ++k) got.push_back(vorda_read_sample());
    if (change_after) speaker(1500);
    spend_to(ms_to_ticks(40));
    got.push_back(vorda_read_sample());
    return got;
  };
  const std::vector<int> steady = readings(false), changed = readings(true);
  ASSERT_EQ(steady.size(), changed.size());
  for (size_t k = 0; k + 1 < steady.size(); ++k) EXPECT_EQ(steady[k], changed[k]) << k;
  // The old tone gives way to the new one within a couple of milliseconds.
  EXPECT_EQ(steady.front(), 4);
  EXPECT_EQ(steady[steady.size() - 2], 20);
  EXPECT_EQ(steady.back(), 20);
  EXPECT_EQ(changed.back(), 0);
}

TEST_F(TrimmedBoxTest, WithoutLoopbackOrSignalInputTheSpeakerIsNotHeard) {
  // The station's box: the speaker is not wired back, and no input selected
  // reads silence.
  attach_trimmed(1, nullptr, {});
  pc::outb(kLpt, 0);
  speaker(1900);
  EXPECT_EQ(level_at(20), 0);
  pc::reset_machine();
  attach_trimmed(1, nullptr, {}, true, radio::SignalInput::none);
  pc::outb(kLpt, 0);
  speaker(1900);
  EXPECT_EQ(level_at(20), 0);
  pc::outb(kLpt, 32);  // a selected input hears the looped tone
  EXPECT_EQ(level_at(30), 16);
}

TEST_F(TrimmedBoxTest, ViewportGeneratorLoopsBack) {
  attach_trimmed(2, nullptr, {}, true);
  // Into transmit: 255, 0, then pulses on control bit 1.
  pc::outb(kLpt, 255);
  pc::delay(10);
  pc::outb(kLpt, 0);
  pc::delay(10);
  for (int k = 0; k < 10; ++k) {
    pc::outb(kLpt + 2, 2);
    pc::delay(2);
    pc::outb(kLpt + 2, 0);
    pc::delay(2);
  }
  for (const double hz : {1200.0, 1900.0, 2200.0}) {
    SCOPED_TRACE(hz);
    const int divider = 250000 / static_cast<int>(hz);
    pc::outb(kLpt, static_cast<uint8_t>(256 - divider));
    pc::delay(50);
    EXPECT_EQ(viewport_read_value(), radio::viewport_value_for_frequency(250000.0 / divider));
  }
  pc::outb(kLpt, 255);  // back to receive: the generator stops
  pc::delay(50);
  EXPECT_EQ(viewport_read_value(), 0);
}

}  // namespace
}  // namespace radio_test
