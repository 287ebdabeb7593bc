// The transmitted audio: tones of the speaker timer (VORDA box) and of the
// ViewPort generator rendered to a WAV file, measured back.
#include <sndfile.h>

#include <filesystem>

#include "radio_fixture.h"
#include "tone_measure.h"

namespace radio_test {
namespace {

namespace fs = std::filesystem;

std::vector<float> read_wav(const std::string& file, int& rate) {
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << file;
  if (!f) return {};
  std::vector<float> x(static_cast<size_t>(info.frames));
  sf_read_float(f, x.data(), info.frames);
  sf_close(f);
  rate = info.samplerate;
  return x;
}

// set_tone of the speaker timer; returns the clock time the tone changed.
ticks_t set_tone(double hz) {
  const unsigned divisor = 1193181u / static_cast<unsigned>(hz);
  if ((pc::inb(0x61) & 0x03) == 0) {
    pc::outb(0x61, pc::inb(0x61) | 0x03);
    pc::outb(0x43, 0xB6);
  }
  pc::outb(0x42, static_cast<uint8_t>(divisor & 0xFF));
  pc::outb(0x42, static_cast<uint8_t>(divisor >> 8));
  return pc::now();
}
double speaker_hz(double hz) { return 1193182.0 / (1193181u / static_cast<unsigned>(hz)); }

class TransmitTest : public RadioTest {
 protected:
  std::string wav(const std::string& name) {
    const fs::path dir = fs::path(STATION_BINARY_DIR) / "radio_test_files" / "transmit";
    fs::create_directories(dir);
    return (dir / name).string();
  }
};

TEST_F(TransmitTest, SpeakerTonesAreRenderedAtTheirFrequenciesAndTimes) {
  const double tones[] = {1200, 1500, 2300, 1900, 1100, 1300};
  const double lengths_ms[] = {30, 40.3, 25.71, 50, 31.13, 30};
  for (const int rate : {8000, 11025, 48000}) {
    SCOPED_TRACE(rate);
    pc::reset_machine();
    const std::string file = wav("speaker" + std::to_string(rate) + ".wav");
    std::string error;
    auto sink = radio::open_file_sink(file, rate, error);
    ASSERT_NE(sink, nullptr) << error;
    attach(1, nullptr, sink.get());
    // A beep before transmit_on goes nowhere near the transmitter.
    set_tone(800);
    spend_to(ms_to_ticks(5));
    pc::outb(0x61, pc::inb(0x61) & 0xFC);
    spend_to(ms_to_ticks(10.37));
    pc::outb(kLpt, 128 + 32);  // transmit_on
    std::vector<double> changes;
    double t_ms = 12.5;
    for (size_t i = 0; i < std::size(tones); ++i) {
      spend_to(ms_to_ticks(t_ms));
      changes.push_back(pc::ticks_to_seconds(set_tone(tones[i])));
      t_ms += lengths_ms[i];
    }
    spend_to(ms_to_ticks(t_ms));
    pc::outb(0x61, pc::inb(0x61) & 0xFC);  // tone_off
    const double off = pc::ticks_to_seconds(pc::now());
    spend_to(ms_to_ticks(t_ms + 10));
    pc::outb(kLpt, 32);  // receive_on
    spend_to(ms_to_ticks(t_ms + 20));
    radio::detach_interface();
    sink->finish();

    int got_rate = 0;
    const std::vector<float> x = read_wav(file, got_rate);
    ASSERT_EQ(got_rate, rate);
    const double sample = 1.0 / rate;
    ASSERT_GE(x.size(), static_cast<size_t>((t_ms + 19) / 1000 * rate));
    // Silence before the first tone of the transmission and after tone_off.
    for (size_t n = 0; n < x.size(); ++n) {
      const double t = n * sample;
      if (t < changes[0] || t >= off) {
        ASSERT_EQ(x[n], 0.0f) << t;
      }
    }
    changes.push_back(off);
    for (size_t i = 0; i < std::size(tones); ++i) {
      SCOPED_TRACE(tones[i]);
      const double t0 = changes[i] + 0.001, t1 = changes[i + 1] - 0.001;
      EXPECT_NEAR(sine_frequency(x, rate, t0, t1), speaker_hz(tones[i]), 0.5);
      if (rate >= 22050) {
        EXPECT_NEAR(crossing_frequency(x, rate, t0, t1), speaker_hz(tones[i]), 0.5);
      }
      const SineFit fit = fit_sine(x, rate, speaker_hz(tones[i]), changes[i] + sample,
                                   changes[i + 1] - sample);
      EXPECT_NEAR(fit.amplitude, 0.5, 0.01);
      EXPECT_LT(fit.rms_error, 1e-3);
      if (i > 0) {
        const double t = handover_time(x, rate, speaker_hz(tones[i - 1]), speaker_hz(tones[i]),
                                       changes[i]);
        EXPECT_NEAR(t, changes[i], sample);
      }
    }
  }
}

TEST_F(TransmitTest, ViewportGeneratorSoundsOnlyAfterItsControlSequence) {
  const int rate = 11025;
  radio::MemorySink tx(rate), speaker(rate);
  attach(2, nullptr, &tx, &speaker);
  auto at = [] { return pc::ticks_to_seconds(pc::now()); };
  auto wait_ms = [](double ms) { spend_to(pc::now() + ms_to_ticks(ms)); };
  pc::outb(kLpt, pc::inb(kLpt) | 0xC0);  // receive_on
  pc::outb(kLpt, 48);  // a divider written while receiving makes no sound
  wait_ms(20);
  // viewport_tx_prepare
  pc::outb(kLpt, 255);
  wait_ms(10);
  pc::outb(kLpt, 0);
  wait_ms(10);
  double switched = 0;
  for (int i = 0; i < 9; ++i) {
    pc::outb(kLpt + 2, 2);
    wait_ms(2);
    pc::outb(kLpt + 2, 0);
    if (i == 7) switched = at();  // the modem is in transmit from here on
    wait_ms(2);
  }
  const uint8_t dividers[] = {44, 147, 88, 48};
  std::vector<double> changes;
  for (uint8_t v : dividers) {
    pc::outb(kLpt, v);
    changes.push_back(at());
    wait_ms(40);
  }
  // tone_off: speaker bits, then 255 and 0 — silence, and 0 alone does not
  // switch back on.
  pc::outb(kLpt, 255);
  const double off = at();
  pc::outb(kLpt, 0);
  wait_ms(20);
  radio::detach_interface();

  const std::vector<float>& x = tx.data;
  const double sample = 1.0 / rate;
  for (size_t n = 0; n < x.size(); ++n) {
    const double t = n * sample;
    if (t < switched || t >= off) {
      ASSERT_EQ(x[n], 0.0f) << t;
    }
  }
  // Between the eighth pulse and the first divider the modem sounds data 0.
  EXPECT_NEAR(crossing_frequency(x, rate, switched + 0.0005, changes[0] - 0.0005), 250000.0 / 256,
              1.0);
  changes.push_back(off);
  for (size_t i = 0; i < std::size(dividers); ++i) {
    const double hz = 250000.0 / (256 - dividers[i]);
    SCOPED_TRACE(hz);
    EXPECT_NEAR(crossing_frequency(x, rate, changes[i] + 0.001, changes[i + 1] - 0.001), hz, 0.5);
    if (i > 0) {
      const double t = handover_time(x, rate, 250000.0 / (256 - dividers[i - 1]), hz, changes[i]);
      EXPECT_NEAR(t, changes[i], sample);
    }
  }
  // The speaker sink heard nothing: the generator is not the speaker.
  for (float v : speaker.data) ASSERT_EQ(v, 0.0f);
}

TEST_F(TransmitTest, ViewportCwCallTogglesTheTone) {
  radio::MemorySink tx(11025);
  attach(2, nullptr, &tx);
  auto wait_ms = [](double ms) { spend_to(pc::now() + ms_to_ticks(ms)); };
  auto energy = [&](double t0, double t1) {
    double e = 0;
    const size_t a = static_cast<size_t>(t0 * 11025), b = static_cast<size_t>(t1 * 11025);
    for (size_t n = a; n < b; ++n) e += tx.data.at(n) * tx.data.at(n);
    return e / static_cast<double>(b - a);
  };
  std::vector<std::pair<double, double>> on, gaps;
  for (int element = 0; element < 3; ++element) {
    // cw_tone_on
    pc::outb(kLpt, 255);
    pc::outb(kLpt, 0);
    for (int i = 0; i < 9; ++i) {
      pc::outb(kLpt + 2, 2);
      wait_ms(1);
      pc::outb(kLpt + 2, 0);
      wait_ms(1);
    }
    wait_ms(10);
    pc::outb(kLpt, 1);
    const double start = pc::now_seconds();
    wait_ms(45);
    pc::outb(kLpt, 0xC0);  // cw_tone_off
    on.push_back({start, pc::now_seconds()});
    wait_ms(45);
    gaps.push_back({on.back().second, pc::now_seconds()});
  }
  radio::detach_interface();
  for (const auto& [a, b] : on) {
    EXPECT_NEAR(crossing_frequency(tx.data, 11025, a + 0.001, b - 0.001), 250000.0 / 255, 0.5);
    EXPECT_NEAR(energy(a + 0.001, b - 0.001), 0.125, 0.01);
  }
  for (const auto& [a, b] : gaps) EXPECT_EQ(energy(a + 0.0002, b - 0.0002), 0.0);
}

TEST_F(TransmitTest, BeepsGoToTheSpeakerSinkOnly) {
  radio::MemorySink tx(8000), speaker(8000);
  attach(1, nullptr, &tx, &speaker);
  pc::outb(kLpt, 32);
  set_tone(1000);
  spend_to(ms_to_ticks(50));
  pc::outb(0x61, pc::inb(0x61) & 0xFC);
  spend_to(ms_to_ticks(60));
  radio::detach_interface();
  ASSERT_GE(speaker.data.size(), 470u);
  EXPECT_NEAR(crossing_frequency(speaker.data, 8000, 0.002, 0.048), speaker_hz(1000), 0.5);
  for (float v : tx.data) ASSERT_EQ(v, 0.0f);
}

TEST_F(TransmitTest, HeldToneIsRenderedUpToTheClockWhenServiced) {
  // A manual tone stays on while the program waits for a key; a live sink
  // must not wait for the next change.
  radio::MemorySink tx(11025);
  attach(1, nullptr, &tx);
  pc::outb(kLpt, 128 + 32);
  set_tone(1200);
  spend_to(ms_to_ticks(100));
  radio::service_interface();
  EXPECT_NEAR(static_cast<double>(tx.data.size()), 1102.5, 1);
  EXPECT_NEAR(crossing_frequency(tx.data, 11025, 0.001, 0.099), speaker_hz(1200), 0.5);
}

}  // namespace
}  // namespace radio_test
