// The VORDA box and the receive-only variant, read through the printer port.
#include <algorithm>
#include <cmath>
#include <random>

#include "radio/boxes.h"
#include "radio_fixture.h"

namespace radio_test {
namespace {

class VordaTest : public RadioTest {
 protected:
  // Selects an input the way the program does before it samples.
  void select(int input) {
    static constexpr uint8_t kSelect[] = {0, 32, 16, 8, 4};
    pc::outb(kLpt, kSelect[input]);
  }
  // Reads one sample at clock time t (ms from the start of the audio).
  int sample_at(double ms) {
    spend_to(ms_to_ticks(ms));
    return vorda_read_sample();
  }
};

TEST_F(VordaTest, SteadyTonesGiveTheirLevels) {
  struct Case {
    double hz;
    int level;
  };
  // 32 levels spread evenly from 1500 to 2300 Hz (800/31 Hz a level):
  // 1913 Hz is level 16's own tone, 1900 Hz would lie on the 15/16 edge.
  const Case cases[] = {{1500, 0},  {1700, 8},  {1913, 16}, {2100, 23},
                        {2300, 31}, {2500, 31}, {1000, 0},  {1550, 2}};
  for (const double rate : {8000.0, 11025.0, 48000.0}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << rate << " Hz");
      pc::reset_machine();
      attach(1, tone(c.hz, 0.2, rate));
      select(1);
      for (double ms = 20; ms < 180; ms += 17.3) EXPECT_EQ(sample_at(ms), c.level);
    }
  }
}

TEST_F(VordaTest, SyncLineAnswersOnlyNear1200Hz) {
  const struct {
    double hz;
    bool sync;
  } cases[] = {{1200, true}, {1150, true}, {1260, true}, {1000, false}, {1100, false},
               {1300, false}, {1400, false}, {1900, false}, {2300, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    pc::reset_machine();
    attach(1, tone(c.hz, 0.2));
    select(1);
    for (double ms = 20; ms < 180; ms += 13.1) {
      spend_to(ms_to_ticks(ms));
      EXPECT_EQ(vorda_sync_present(), c.sync);
    }
  }
}

TEST_F(VordaTest, PictureEdgeSettlesWithinAPixel) {
  // 1500 -> 2300 -> 1500 Hz steps at exact times, read every 0.05 ms around
  // them: the level must be final 0.5 ms after each edge and untouched
  // 0.5 ms before it (the filters are centred on the sample).
  for (const double rate : {8000.0, 11025.0, 44100.0, 96000.0}) {
    SCOPED_TRACE(rate);
    pc::reset_machine();
    attach(1, std::make_unique<radio::GeneratorSource>(
                  rate, std::vector<radio::ToneSegment>{
                            {0.0503, 1500, 0.5}, {0.0301, 2300, 0.5}, {0.05, 1500, 0.5}}));
    select(1);
    const double edges[] = {50.3, 80.4};
    for (int e = 0; e < 2; ++e) {
      const int before = e == 0 ? 0 : 31, after = e == 0 ? 31 : 0;
      for (int step = -60; step <= 60; ++step) {
        spend_to(ms_to_ticks(edges[e] + 0.05 * step));
        ticks_t at;
        const int level = vorda_read_sample(kLpt, &at);
        const double dt = pc::ticks_to_seconds(at) * 1000 - edges[e];
        if (std::fabs(dt) < 0.5) continue;
        EXPECT_EQ(level, dt < 0 ? before : after) << "edge " << e << " dt " << dt;
      }
    }
  }
}

TEST_F(VordaTest, InputsSelectFmOrAmAndNoneIsSilent) {
  // A 2400 Hz subcarrier at 0.6: the AM inputs 3 and 4 read its envelope
  // (19 of 31), the FM inputs 1 and 2 read a tone above white (31), no
  // input reads as a silent line (0).
  attach(1, tone(2400, 0.5, 11025, 0.6));
  const int expected[] = {0, 31, 31, 19, 19};
  for (int input = 0; input <= 4; ++input) {
    select(input);
    EXPECT_EQ(sample_at(50 + 10 * input), expected[input]) << "input " << input;
  }
}

TEST_F(VordaTest, AmLevelFollowsTheSubcarrierAmplitude) {
  std::vector<radio::ToneSegment> steps;
  const double amplitudes[] = {0.0, 0.1, 0.3, 0.6, 0.9, 1.0};
  for (double a : amplitudes) steps.push_back({0.02, 2400, a});
  for (const double rate : {8000.0, 22050.0, 48000.0}) {
    SCOPED_TRACE(rate);
    pc::reset_machine();
    attach(1, std::make_unique<radio::GeneratorSource>(rate, steps), nullptr, nullptr, {1});
    select(1);
    for (size_t i = 0; i < std::size(amplitudes); ++i) {
      const int want = static_cast<int>(std::lround(31 * amplitudes[i]));
      for (double ms = 5; ms <= 15; ms += 2.5) EXPECT_EQ(sample_at(20.0 * i + ms), want) << i;
    }
  }
}

TEST_F(VordaTest, AmInputFollowsTheSatelliteSyncTrain) {
  // A 1040 Hz square-wave modulation of the subcarrier (the APT sync train),
  // sampled twice per cycle in step with it, must alternate across the
  // program's black/white threshold of 19.
  const double rate = 11025;
  std::vector<radio::ToneSegment> train;
  for (int i = 0; i < 200; ++i) train.push_back({0.5 / 1040, 2400, (i % 2) ? 0.05 : 0.95});
  attach(1, std::make_unique<radio::GeneratorSource>(rate, train), nullptr, nullptr, {1});
  select(1);
  for (int i = 20; i < 180; ++i) {
    const double centre_ms = (i + 0.5) * 1000 * 0.5 / 1040;
    const int level = sample_at(centre_ms);
    if (i % 2) EXPECT_LT(level, 19) << i; else EXPECT_GE(level, 19) << i;
  }
}

TEST_F(VordaTest, TransmitSwitchAndActivityBitsKeepTheSelection) {
  attach(1, tone(1900, 0.2));
  pc::outb(kLpt, 128 + 32);  // transmit_on with input 1
  EXPECT_EQ(sample_at(20), 16);
  pc::outb(kLpt, 64 + 16);  // receive activity with input 2
  EXPECT_EQ(sample_at(30), 16);
}

// White noise through the audio passband of a receiver (300..2700 Hz), scaled
// to the given SNR in a 3 kHz band against a sine of amplitude 0.5 (hz 0:
// the noise alone, at the level it has for 0 dB).
std::vector<float> noisy_tone(double hz, double rate, double snr_db, double seconds) {
  std::mt19937 rng(7);
  std::normal_distribution<double> white(0, 1);
  const int half = static_cast<int>(rate * 0.005);
  std::vector<double> taps;
  for (int k = -half; k <= half; ++k) {
    const double t = k / rate, w = 0.5 + 0.5 * std::cos(M_PI * k / (half + 1));
    auto lp = [&](double fc) { return k == 0 ? 2 * fc / rate : std::sin(2 * M_PI * fc * t) / (M_PI * t) / rate; };
    taps.push_back((lp(2700) - lp(300)) * w);
  }
  const size_t n = static_cast<size_t>(rate * seconds);
  std::vector<double> w(n + taps.size()), band(n);
  for (auto& v : w) v = white(rng);
  double power = 0;
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < taps.size(); ++k) band[i] += taps[k] * w[i + k];
    power += band[i] * band[i];
  }
  // The band is 2.4 kHz wide; its power is what falls into 3 kHz.
  const double gain = std::sqrt(0.125 / std::pow(10, snr_db / 10) / (power / n));
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>((hz > 0 ? 0.5 * std::sin(2 * M_PI * hz * i / rate) : 0) + gain * band[i]);
  return x;
}

TEST_F(VordaTest, NoisyToneReadsAroundItsLevel) {
  // Level 16's tone at 15 dB SNR: the median sample stays on its level and
  // the spread stays what windows of this length allow. A shorter or broken
  // filter shows up here. (At 10 dB the reading drifts towards the middle of
  // the band, -12 Hz at 1900 Hz, as power-weighted estimators do.)
  for (const double rate : {11025.0, 48000.0}) {
    SCOPED_TRACE(rate);
    pc::reset_machine();
    attach(1, std::make_unique<radio::MemorySource>(rate, noisy_tone(1913, rate, 15, 1.0)));
    select(1);
    std::vector<int> levels;
    double square_error = 0;
    for (double ms = 10; ms < 990; ms += 0.457) {
      levels.push_back(sample_at(ms));
      square_error += std::pow((levels.back() - 16) * 800.0 / 31.0, 2);
    }
    const double rms_hz = std::sqrt(square_error / levels.size());
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    EXPECT_EQ(levels[levels.size() / 2], 16);
    EXPECT_LT(rms_hz, 75.0);  // measured 47 Hz at 11025 Hz, 64 Hz at 48000 Hz
  }
}

TEST_F(VordaTest, SyncHoldsThroughNoiseAndNoiseAloneRarelyTriggersIt) {
  const struct {
    double hz, snr_db;
    double min_fraction, max_fraction;
  } cases[] = {{1200, 10, 0.75, 1.0}, {1200, 20, 0.99, 1.0}, {1500, 10, 0, 0.01}, {0, 0, 0, 0.04}};
  for (const double rate : {8000.0, 11025.0, 48000.0}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.hz << " Hz, " << c.snr_db << " dB at " << rate);
      pc::reset_machine();
      attach(1, std::make_unique<radio::MemorySource>(rate, noisy_tone(c.hz, rate, c.snr_db, 1.0)));
      select(1);
      int hits = 0, total = 0;
      for (double ms = 10; ms < 990; ms += 0.457, ++total) {
        spend_to(ms_to_ticks(ms));
        hits += vorda_sync_present();
      }
      const double fraction = static_cast<double>(hits) / total;
      EXPECT_GE(fraction, c.min_fraction);
      EXPECT_LE(fraction, c.max_fraction);
    }
  }
}

// A capture device: the tone is there, but only as far as it has arrived.
class ArrivingSource : public radio::AudioSource {
 public:
  explicit ArrivingSource(double hz) : tone_(11025, {{60, hz, 0.5}}) {}
  double sample_rate() const override { return 11025; }
  void read(int64_t first, size_t count, float* out) override {
    tone_.read(first, count, out);
    for (size_t i = 0; i < count; ++i)
      if (first + static_cast<int64_t>(i) >= arrived) out[i] = 0;
  }
  int64_t length() const override { return -1; }
  int64_t available() const override { return arrived; }
  int64_t arrived = 0;

 private:
  radio::GeneratorSource tone_;
};

TEST_F(VordaTest, LiveAudioIsReadAsItArrives) {
  auto live = std::make_unique<ArrivingSource>(2300);
  ArrivingSource* device = live.get();
  attach(1, std::move(live));
  select(1);
  device->arrived = 11025 / 10;  // 100 ms
  EXPECT_EQ(sample_at(50), 31);
  EXPECT_EQ(sample_at(150), 0);  // not there yet: a silent input
  device->arrived = 11025 / 5;
  EXPECT_EQ(sample_at(151), 31);
  // A live input never ends the run.
  spend_to(ms_to_ticks(7000));
  EXPECT_EQ(sample_at(7001), 0);
}

TEST_F(VordaTest, VariantReaderGetsTheSameLevels) {
  const struct {
    double hz;
    int level;
  } cases[] = {{1500, 0}, {1525, 1}, {1913, 16}, {2275, 30}, {2300, 31}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    pc::reset_machine();
    attach(4, tone(c.hz, 0.1));
    for (double ms = 10; ms < 90; ms += 11) {
      spend_to(ms_to_ticks(ms));
      EXPECT_EQ(variant_read_sample(), c.level);
    }
  }
}

TEST_F(VordaTest, StatusWithoutStrobeKeepsTheLastConversion) {
  // The level is taken at the converting write, not at the status read.
  attach(1, std::make_unique<radio::GeneratorSource>(
                11025, std::vector<radio::ToneSegment>{{0.05, 2300, 0.5}, {0.05, 1500, 0.5}}));
  select(1);
  EXPECT_EQ(sample_at(40), 31);
  spend_to(ms_to_ticks(70));
  const uint8_t s = pc::inb(kLpt + 1);
  EXPECT_EQ(s, radio::vorda_status_for_level(31));
  EXPECT_EQ(vorda_read_sample(), 0);
}

TEST(VordaCharacteristic, StatusLinesCarryTheInvertedBitsInPinOrder) {
  // Converter bit 0 on status bit 7, bits 1..4 on status bits 3..6.
  EXPECT_EQ(radio::vorda_status_for_level(31), 0x07);
  EXPECT_EQ(radio::vorda_status_for_level(0), 0xFF);
  EXPECT_EQ(radio::vorda_status_for_level(31 ^ 1), 0x87);
  EXPECT_EQ(radio::vorda_status_for_level(31 ^ 2), 0x0F);
  EXPECT_EQ(radio::vorda_status_for_level(31 ^ 16), 0x47);
}

}  // namespace
}  // namespace radio_test
