// The box's detectors read directly (no virtual PC): for each one a fixed
// input with the answers it must give, and what noise does to them. The
// inputs are written here from the published tones (SSTV: sync 1200 Hz,
// black 1500, white 2300, leader 1900, VIS bits 1100/1300; the satellites'
// 2400 Hz subcarrier), not taken from any encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "pc/clock.h"
#include "radio/audio.h"
#include "radio/boxes.h"
#include "radio/demod.h"

namespace radio {
namespace {

constexpr double kRate = 11025;
constexpr double kPi = 3.14159265358979323846;

// A phase-continuous FM signal built from held tones.
struct Fm {
  std::vector<float> x;
  double phase = 0;
  void hold(double hz, double seconds, double amplitude = 0.5) {
    const size_t n = static_cast<size_t>(std::lround(seconds * kRate));
    for (size_t i = 0; i < n; ++i) {
      phase += 2 * kPi * hz / kRate;
      x.push_back(static_cast<float>(amplitude * std::sin(phase)));
    }
  }
  double seconds() const { return static_cast<double>(x.size()) / kRate; }
};

// White noise for an SNR in 3 kHz against a signal of the given power.
void add_noise(std::vector<float>& x, double signal_power, double snr_db, unsigned seed) {
  std::mt19937 random(seed);
  const double variance = signal_power / std::pow(10.0, snr_db / 10) * (kRate / 2) / 3000;
  std::normal_distribution<double> noise(0, std::sqrt(variance));
  for (float& v : x) v = static_cast<float>(v + noise(random));
}
constexpr double kSinePower = 0.5 * 0.5 / 2;  // amplitude 0.5

// The box's inputs read as the program reads them: at a steady rate (here
// Martin M1's pixel steps, 0.457 ms), input 1 FM and 3 AM.
struct Reader {
  explicit Reader(std::vector<float> audio)
      : source(kRate, std::move(audio)), inputs(&source, 0, {3, 4}) {}
  MemorySource source;
  ReceiveInputs inputs;
  static constexpr double kStep = 0.457e-3;
  static pc::ticks_t at(double s) { return pc::seconds_to_ticks(s); }
  // Levels from t0 to t1 (every read, so that the box knows the rate).
  std::vector<int> levels(int input, double t0, double t1) {
    std::vector<int> v;
    for (double t = t0; t < t1; t += kStep) v.push_back(inputs.level(input, at(t)));
    return v;
  }
  // Rising edges of the sync line, polled every 0.1 ms.
  std::vector<double> sync_rises(double t0, double t1) {
    std::vector<double> rises;
    bool was = false;
    for (double t = t0; t < t1; t += 1e-4) {
      const bool now = inputs.sync(1, at(t));
      if (now && !was) rises.push_back(t);
      was = now;
    }
    return rises;
  }
};

double mean(const std::vector<int>& v, size_t from, size_t to) {
  double s = 0;
  for (size_t i = from; i < to; ++i) s += v[i];
  return s / static_cast<double>(to - from);
}
double spread(const std::vector<int>& v, size_t from, size_t to) {
  const double m = mean(v, from, to);
  double s = 0;
  for (size_t i = from; i < to; ++i) s += (v[i] - m) * (v[i] - m);
  return std::sqrt(s / static_cast<double>(to - from));
}

// --- FM converter -------------------------------------------------------------

TEST(FmConverter, StaircaseGivesItsLevelsAndAnEdgeSettlesInHalfAMillisecond) {
  // Black to white in steps of 20 ms, each on the tone of its level
  // (800/31 Hz a level), and 10 Hz either side of one, still that level.
  const int golden[] = {0, 4, 8, 12, 16, 20, 24, 28, 31};
  const double miss[] = {0, 10, -10, 0};
  auto tone_of = [](int level) { return 1500 + 800.0 * level / 31.0; };
  Fm s;
  s.hold(1900, 0.1);
  for (int k = 0; k <= 8; ++k) s.hold(tone_of(golden[k]) + miss[k % 4], 0.02);
  s.hold(1500, 0.05);
  s.hold(2300, 0.05);
  Reader r(s.x);
  (void)r.levels(1, 0, 0.1);
  for (int k = 0; k <= 8; ++k) {
    const double middle = 0.1 + 0.02 * k + 0.01;
    EXPECT_EQ(r.inputs.level(1, Reader::at(middle)), golden[k]) << tone_of(golden[k]) + miss[k % 4] << " Hz";
  }
  // Black to white: a clean signal keeps its sharpness.
  const double edge = 0.1 + 0.18 + 0.05;
  const std::vector<int> around = r.levels(1, edge - 0.005, edge + 0.005);
  for (size_t i = 0; i < around.size(); ++i) {
    const double t = edge - 0.005 + static_cast<double>(i) * Reader::kStep - edge;
    if (t < -0.5e-3) {
      EXPECT_EQ(around[i], 0) << t;
    }
    if (t > 0.5e-3) {
      EXPECT_EQ(around[i], 31) << t;
    }
  }
}

TEST(FmConverter, NoiseLengthensTheWindowAndKeepsTheLevelNearItsValue) {
  // Level 16's tone (1913 Hz) between SSTV line syncs, so that the box
  // measures the noise where it knows the tone.
  struct Case {
    double snr_db;
    double max_spread;  // levels
  } cases[] = {{30, 0.6}, {10, 1.6}, {3, 2.6}, {0, 3.6}};
  for (const Case& c : cases) {
    Fm s;
    s.hold(1500, 0.3);
    for (int line = 0; line < 12; ++line) {
      s.hold(1200, 0.004862);
      s.hold(1913, 0.446446 - 0.004862);
    }
    add_noise(s.x, kSinePower, c.snr_db, 3);
    Reader r(s.x);
    const std::vector<int> v = r.levels(1, 0, s.seconds() - 0.1);
    // Inside the lines from the fourth on (syncs heard, noise measured).
    std::vector<int> picture;
    for (size_t i = 0; i < v.size(); ++i) {
      const double t = static_cast<double>(i) * Reader::kStep - 0.3;
      const double in_line = std::fmod(t, 0.446446);
      if (t > 4 * 0.446446 && in_line > 0.02 && in_line < 0.43) picture.push_back(v[i]);
    }
    ASSERT_GT(picture.size(), 3000u);
    const double m = mean(picture, 0, picture.size()), sd = spread(picture, 0, picture.size());
    std::printf("[ figure   ] FM 1913 Hz at %.0f dB: level %.2f, spread %.2f\n", c.snr_db, m, sd);
    EXPECT_NEAR(m, 16, 0.6) << c.snr_db;
    EXPECT_LT(sd, c.max_spread) << c.snr_db;
  }
}

// --- Sync detector --------------------------------------------------------------

// An SSTV header (leader, break, leader, VIS with 1100/1300 Hz bits) and
// Martin-like lines: 4.862 ms syncs every 446.446 ms, black porch, a ramp.
struct SstvSignal {
  Fm fm;
  std::vector<double> syncs;
  double vis_start = 0, vis_end = 0;
  explicit SstvSignal(double offset_hz = 0, int lines = 12) {
    fm.hold(0, 0);
    fm.x.assign(static_cast<size_t>(0.5 * kRate), 0.f);
    fm.hold(1900 + offset_hz, 0.3);
    fm.hold(1200 + offset_hz, 0.01);
    fm.hold(1900 + offset_hz, 0.3);
    vis_start = fm.seconds();
    fm.hold(1200 + offset_hz, 0.03);
    for (int bit = 0; bit < 8; ++bit) fm.hold((bit % 3 ? 1100 : 1300) + offset_hz, 0.03);
    vis_end = fm.seconds();
    fm.hold(1200 + offset_hz, 0.03);
    for (int line = 0; line < lines; ++line) {
      syncs.push_back(fm.seconds());
      fm.hold(1200 + offset_hz, 0.004862);
      fm.hold(1500 + offset_hz, 0.000572);
      for (int k = 0; k < 40; ++k) fm.hold(1500 + 20 * k + offset_hz, 0.011);
    }
    fm.hold(0, 0.3, 0);
  }
};

TEST(SyncDetector, LineSyncsRiseAtTheirStartAndTheHeaderBitsDoNotPass) {
  SstvSignal s;
  Reader r(s.fm.x);
  const std::vector<double> rises = r.sync_rises(0, s.fm.seconds());
  // Golden: each line sync is on 0.5 ms after its start (the fixed output
  // delay), within a poll and a fraction of a millisecond. The first one
  // follows the VIS stop bit without a gap: one pulse with it.
  size_t found = 0;
  for (size_t k = 1; k < s.syncs.size(); ++k) {
    for (double rise : rises)
      if (std::fabs(rise - s.syncs[k] - 0.5e-3) < 0.4e-3) ++found;
  }
  EXPECT_EQ(found, s.syncs.size() - 1);
  // Nothing rises on the 1100 and 1300 Hz bits (the start bit before them
  // is a 1200 Hz pulse and may).
  for (double rise : rises) EXPECT_FALSE(rise > s.vis_start + 0.032 && rise < s.vis_end) << rise;
}

TEST(SyncDetector, NoiseFigureAt3And0dBAndNoiseAlone) {
  struct Case {
    double snr_db;
    double max_jitter_ms;
  } cases[] = {{10, 0.25}, {3, 0.6}, {0, 0.9}};
  for (const Case& c : cases) {
    SstvSignal s(0, 40);
    add_noise(s.fm.x, kSinePower, c.snr_db, 5);
    Reader r(s.fm.x);
    const std::vector<double> rises = r.sync_rises(0, s.fm.seconds());
    int found = 0;
    double sum = 0, sum2 = 0;
    for (double t : s.syncs) {
      for (double rise : rises)
        if (std::fabs(rise - t - 0.5e-3) < 3e-3) {
          ++found;
          sum += rise - t;
          sum2 += (rise - t) * (rise - t);
          break;
        }
    }
    int stray = 0;
    for (double rise : rises) {
      bool near = rise < s.vis_end + 0.05;
      for (double t : s.syncs) near = near || std::fabs(rise - t) < 5e-3;
      stray += !near;
    }
    const double m = sum / found, jitter = std::sqrt(sum2 / found - m * m);
    std::printf("[ figure   ] sync at %.0f dB: %d of %zu found, delay %.2f ms, jitter %.2f ms, %d stray\n",
                c.snr_db, found, s.syncs.size(), m * 1e3, jitter * 1e3, stray);
    EXPECT_GE(found, static_cast<int>(s.syncs.size()) - 1) << c.snr_db;
    EXPECT_LT(jitter * 1e3, c.max_jitter_ms) << c.snr_db;
    EXPECT_LE(stray, 1) << c.snr_db;
  }
  // Ten seconds of noise alone: nothing.
  std::vector<float> hiss(static_cast<size_t>(10 * kRate), 0.f);
  add_noise(hiss, kSinePower, 0, 9);
  Reader r(hiss);
  EXPECT_LE(r.sync_rises(0, 9.9).size(), 1u);
}

// --- Frequency offset -----------------------------------------------------------

TEST(FrequencyOffset, TheHeaderGivesTheOffsetAndTheLevelsFollowIt) {
  for (double offset : {-100.0, -50.0, 50.0, 100.0}) {
    SstvSignal s(offset, 4);
    add_noise(s.fm.x, kSinePower, 10, 2);
    Reader r(s.fm.x);
    (void)r.sync_rises(0, s.syncs[0] + 0.1);
    EXPECT_NEAR(r.inputs.frequency_offset(Reader::at(s.syncs[0] + 0.1)), offset, 5) << offset;
    // The porch reads black, the ramp's top near white, as on frequency.
    const std::vector<int> line = r.levels(1, s.syncs[1], s.syncs[2]);
    const size_t porch = static_cast<size_t>(0.0052 / Reader::kStep);
    EXPECT_LE(line[porch], 1) << offset;
    const size_t top = static_cast<size_t>((0.0054 + 39.5 * 0.011) / Reader::kStep);
    EXPECT_NEAR(mean(line, top - 5, top + 5), (20 * 39) * 31 / 800.0, 1.5) << offset;
  }
}

TEST(FrequencyOffset, FaxAudioWithoutSyncsLeavesItAlone) {
  // A fax start tone (black/white alternation at 300 Hz) and a picture of
  // alternating gray blocks 100 Hz off: no 1200 Hz pulses, no correction.
  Fm s;
  for (int k = 0; k < 3000; ++k) s.hold(k % 2 ? 2400 : 1600, 1.0 / 600);
  for (int k = 0; k < 400; ++k) s.hold(k % 2 ? 2000 : 1700, 0.01);
  Reader r(s.x);
  (void)r.levels(1, 0, s.seconds() - 0.05);
  EXPECT_EQ(r.inputs.frequency_offset(Reader::at(s.seconds() - 0.1)), 0.0);
  EXPECT_TRUE(r.sync_rises(0, s.seconds()).empty());
}

// --- AM detector ----------------------------------------------------------------

std::vector<float> subcarrier(const std::vector<double>& amplitudes, double each_s) {
  std::vector<float> x;
  double phase = 0;
  for (double a : amplitudes)
    for (size_t i = 0; i < static_cast<size_t>(each_s * kRate); ++i) {
      phase += 2 * kPi * 2400 / kRate;
      x.push_back(static_cast<float>(a * std::sin(phase)));
    }
  return x;
}

TEST(AmDetector, AmplitudeStepsGiveTheirLevels) {
  const std::vector<double> steps = {0.1, 0.25, 0.5, 0.75, 1.0, 0.0};
  Reader r(subcarrier(steps, 0.05));
  (void)r.levels(3, 0, 0.3);
  const int golden[] = {3, 8, 16, 23, 31, 0};
  for (size_t k = 0; k < steps.size(); ++k)
    EXPECT_EQ(r.inputs.level(3, Reader::at(0.05 * k + 0.025)), golden[k]) << steps[k];
}

TEST(AmDetector, NoiseAddsNoBiasAndNoMoreSpreadThanItsWindowLets) {
  // Half amplitude (level 15.5) and dark (a tenth, level 3) under noise (SNR
  // of the half-amplitude carrier in 3 kHz): the coherent detector keeps
  // their means, where an envelope detector's rectified noise lifts the
  // dark. Read at 0.457 ms, its window is a third of a millisecond, about
  // 3 kHz wide: the spread is the noise of that band.
  struct Case {
    double snr_db, max_spread;
  } cases[] = {{20, 1.3}, {10, 3.5}, {0, 10}};
  for (const Case& c : cases) {
    std::vector<float> x = subcarrier({0.5, 0.1}, 3.0);
    add_noise(x, 0.5 * 0.5 / 2, c.snr_db, 4);
    Reader r(x);
    const std::vector<int> v = r.levels(3, 0, 5.9);
    const size_t second = static_cast<size_t>(3.0 / Reader::kStep);
    const double m = mean(v, second / 3, second), sd = spread(v, second / 3, second);
    const double dark = mean(v, second + second / 3, v.size());
    std::printf("[ figure   ] AM half amplitude at %.0f dB: level %.2f, spread %.2f; a tenth: %.2f\n",
                c.snr_db, m, sd, dark);
    EXPECT_NEAR(m, 15.5, 0.8) << c.snr_db;
    EXPECT_LT(sd, c.max_spread) << c.snr_db;
    if (c.snr_db >= 10) {
      EXPECT_NEAR(dark, 3.1, 0.8) << c.snr_db;
    }
  }
}

// --- audio that arrives late ---------------------------------------------------

// A live device: its samples arrive when the test says, and read as silence
// until then.
class LateSource : public AudioSource {
 public:
  explicit LateSource(std::vector<float> x) : x_(std::move(x)) {}
  double sample_rate() const override { return kRate; }
  void read(int64_t first, size_t count, float* out) override {
    for (size_t k = 0; k < count; ++k) {
      const int64_t i = first + static_cast<int64_t>(k);
      out[k] = i >= 0 && i < arrived_ ? x_[static_cast<size_t>(i)] : 0.0f;
    }
  }
  int64_t length() const override { return -1; }
  int64_t available() const override { return arrived_; }
  void arrive(int64_t n) { arrived_ = n; }

 private:
  std::vector<float> x_;
  int64_t arrived_ = 0;
};

TEST(Baseband, AValueAskedBeforeItsAudioArrivedIsComputedAgainOnceItHas) {
  // Asked early, a value near the newest sample is made partly of silence
  // standing in for audio still to come; once the audio is there it must be
  // the value the whole recording gives, by single reads and window reads.
  const std::vector<float> x = subcarrier({0.8}, 0.2);
  MemorySource file(kRate, x);
  LateSource late(x);
  SampleCache file_samples(&file), late_samples(&late);
  const std::vector<double> mirrors{2400};
  Baseband whole(file_samples, 2400, 1500, 0.6e-3, 11025, mirrors);
  Baseband live(late_samples, 2400, 1500, 0.6e-3, 11025, mirrors);
  const int64_t m0 = 1000, count = 200;
  late.arrive(m0 * live.decimation() + 40);  // the first few windows, not the rest
  const cfloat* first_read = live.get(m0, count);
  const std::vector<cfloat> early(first_read, first_read + count);
  const int64_t single = m0 + count + 50;  // asked on its own, never in a window
  (void)live.value(single);
  EXPECT_EQ(early[0], whole.value(m0));                      // its audio was there
  EXPECT_NE(early[count - 1], whole.value(m0 + count - 1));  // its audio was not
  late.arrive(static_cast<int64_t>(x.size()));
  EXPECT_EQ(live.value(single), whole.value(single));
  const cfloat* again = live.get(m0, count);
  for (int64_t k = 0; k < count; ++k) ASSERT_EQ(again[k], whole.value(m0 + k)) << k;
}

}  // namespace
}  // namespace radio
