// The transmitted audio, measured in the WAV file the box's transmit path
// writes: Morse calls, fax start and stop signals, the lead-in melody and
// the manual tones, on the speaker timer and on the ViewPort generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "input_fixture.h"

namespace vorda {
namespace {

using test::Burst;

constexpr int kWavRate = 48000;
constexpr double kUnitSeconds = 2688.0 / 1193182.0;

class Transmit : public ::testing::Test {
 protected:
  void SetUp() override {
    test::reset_program();
    config.cwtone = 800;
    config.call = "K1A";
    core.callsign_configured = true;
    for (int row = 1; row <= 16; ++row) config.delay(5, row) = 1;
  }
  void TearDown() override { station.reset(); }

  void attach(int type, const std::string& name) {
    tx_path = test::temp_path(name + "_tx.wav");
    speaker_path = test::temp_path(name + "_speaker.wav");
    station = std::make_unique<test::Station>(type, nullptr, tx_path, kWavRate, speaker_path);
  }
  // Ends the run and reads what was transmitted.
  std::vector<float> transmitted() {
    station->finish();
    double rate = 0;
    auto s = test::read_wav(tx_path, rate);
    EXPECT_EQ(rate, kWavRate);
    return s;
  }
  std::vector<float> speaker() {
    station->finish();
    double rate = 0;
    return test::read_wav(speaker_path, rate);
  }
  std::unique_ptr<test::Station> station;
  std::string tx_path, speaker_path;
};

// The on/off pattern in CW units of a text: positive = tone, negative = silence.
std::vector<int> cw_units(const std::string& text) {
  std::vector<int> out;
  auto silence = [&out](int n) {
    if (!out.empty() && out.back() < 0) {
      out.back() -= n;
    } else {
      out.push_back(-n);
    }
  };
  for (char c : text) {
    const std::string e = morse_elements(morse_code(static_cast<uint8_t>(c)));
    if (e.empty()) {
      silence(100);
      continue;
    }
    for (char x : e) {
      out.push_back(x == '-' ? 60 : 20);
      silence(20);
    }
    silence(60);
  }
  return out;
}

TEST(CwPattern, GapsOfTheCall) {
  // D = -.., E = ., space, K = -.-: a letter ends with 20 + 60 units, a
  // space adds 100 more.
  EXPECT_EQ(cw_units("DE K"),
            (std::vector<int>{60, -20, 20, -20, 20, -80, 20, -180, 60, -20, 20, -20, 60, -80}));
}

class CwCall : public Transmit, public ::testing::WithParamInterface<int> {};

TEST_P(CwCall, DotsDashesAndGapsAtTheCwTone) {
  attach(GetParam(), GetParam() == 1 ? "cw_vorda" : "cw_hamcom");
  // A reload whose last step is also a full unit: every unit is exactly
  // 2688 timer input clocks.
  set_line_clock(static_cast<uint16_t>(12 * 5376 - 1));
  transmit_on();
  send_cw_call(1);
  receive_on();
  pc::delay(100);
  const auto s = transmitted();
  const auto b = test::bursts(s, kWavRate);
  const std::vector<int> expect = cw_units("DE K1A");

  std::vector<int> tones;
  for (int u : expect)
    if (u > 0) tones.push_back(u);
  ASSERT_EQ(b.size(), tones.size());
  size_t k = 0;
  for (size_t i = 0; i < expect.size(); ++i) {
    if (expect[i] > 0) {
      const double length = b[k].seconds(kWavRate);
      if (k == 0) {
        // The first unit runs from wherever the count stood to its next step.
        EXPECT_GT(length, (expect[i] - 1) * kUnitSeconds - 0.0002);
        EXPECT_LT(length, expect[i] * kUnitSeconds + 0.0002);
      } else {
        EXPECT_NEAR(length, expect[i] * kUnitSeconds, 0.0002) << "tone " << k;
      }
      EXPECT_NEAR(test::tone_frequency(s, kWavRate, b[k].start, b[k].end), 1193182.0 / 1491, 1.0);
      if (k + 1 < b.size() && i + 1 < expect.size()) {
        const double gap = static_cast<double>(b[k + 1].start - b[k].end) / kWavRate;
        EXPECT_NEAR(gap, -expect[i + 1] * kUnitSeconds, 0.0002) << "gap after tone " << k;
      }
      ++k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SpeakerTimer, CwCall, ::testing::Values(1, 3));

TEST_F(Transmit, ViewPortCwIgnoresTheCwTone) {
  attach(2, "cw_viewport");
  set_line_clock(65535);
  std::vector<double> freqs;
  for (uint16_t cw : {600, 1500}) {
    config.cwtone = cw;
    config.call = "E";
    send_cw_call(1);
  }
  const auto s = transmitted();
  const auto b = test::bursts(s, kWavRate);
  ASSERT_EQ(b.size(), 10u);  // "DE E" twice: -.. . . each time
  for (const Burst& x : b) freqs.push_back(test::tone_frequency(s, kWavRate, x.start, x.end));
  for (double f : freqs) EXPECT_NEAR(f, 250000.0 / 255, 2.0);
}

TEST_F(Transmit, NoCallSignSendsNothing) {
  attach(1, "cw_none");
  core.callsign_configured = false;
  config.call = "by QR7ZU";
  transmit_on();
  send_cw_call(1);
  pc::delay(50);
  const auto s = transmitted();
  EXPECT_TRUE(test::bursts(s, kWavRate).empty());
}

// The alternation of a fax signal: returns the measured rate of black/white
// pairs and the signal's duration; checks the two tones on the way.
struct Alternation {
  double rate_hz = 0;        // mean over the signal
  double median_period = 0;  // seconds from one white start to the next
  double seconds = 0;
  double low_hz = 0, high_hz = 0;
};

Alternation measure_alternation(const std::vector<float>& s, double black, double white) {
  const auto b = test::bursts(s, kWavRate);
  Alternation a;
  if (b.empty()) return a;
  const Burst& sig = b.front();
  a.seconds = sig.seconds(kWavRate);
  // A window of two periods of twice the centre removes the mixer's sum term.
  const double mid = (black + white) / 2;
  const auto f = test::fm_track(s, kWavRate, mid, 1.0 / mid);
  const double band = (white - black) / 4;
  int rises = 0;
  double first = -1, last = -1, low = 0, high = 0;
  std::vector<double> periods;
  int nlow = 0, nhigh = 0;
  bool high_side = f[sig.start + 100] > mid;
  for (size_t i = sig.start + 100; i + 100 < sig.end; ++i) {
    if (!high_side && f[i] > mid + band) {
      high_side = true;
      if (first < 0) first = static_cast<double>(i);
      if (last >= 0) periods.push_back((static_cast<double>(i) - last) / kWavRate);
      last = static_cast<double>(i);
      ++rises;
    } else if (high_side && f[i] < mid - band) {
      high_side = false;
    }
    // The tones, from the settled middle of each half.
    if (std::fabs(f[i] - black) < 60) {
      low += f[i];
      ++nlow;
    } else if (std::fabs(f[i] - white) < 60) {
      high += f[i];
      ++nhigh;
    }
  }
  a.rate_hz = rises > 1 ? (rises - 1) * kWavRate / (last - first) : 0;
  if (!periods.empty()) {
    std::sort(periods.begin(), periods.end());
    a.median_period = periods[periods.size() / 2];
  }
  a.low_hz = nlow ? low / nlow : 0;
  a.high_hz = nhigh ? high / nhigh : 0;
  return a;
}

class FaxSignal : public Transmit, public ::testing::WithParamInterface<int> {};

TEST_P(FaxSignal, StartAndStopAlternateAtTheTableFrequency) {
  const int type = GetParam();
  const bool viewport = type == 2;
  const double black = viewport ? 250000.0 / (256 - 0x58) : 1193182.0 / (1193181 / 1500);
  const double white = viewport ? 250000.0 / (256 - 0x93) : 1193182.0 / (1193181 / 2300);
  config.delay(1, 4) = 300;
  config.delay(2, 4) = 450;
  for (int which : {1, 0}) {
    SCOPED_TRACE(which ? "start" : "stop");
    TearDown();
    SetUp();
    config.delay(1, 4) = 300;
    config.delay(2, 4) = 450;
    config.delay(7, 4) = -12;
    core.mode = 4;
    set_mode_parameters(4);
    attach(type, std::string("fax_") + (which ? "start_" : "stop_") + std::to_string(type));
    transmit_on();
    if (viewport) viewport_tx_prepare();
    send_fax_signal(static_cast<uint8_t>(which));
    EXPECT_EQ(modes.reload_in_use, receive_reload());
    tone_off();
    receive_on();
    pc::delay(50);
    const auto s = transmitted();
    const Alternation a = measure_alternation(s, black, white);
    // Until the tick count passes 20 or 160 at 18.2 ticks a second.
    const double ticks = (which ? 21 : 161) * 65535.0 / 1193182.0;
    EXPECT_NEAR(a.seconds, ticks, 0.01);
    // Each half lasts b/2 timer clocks, b = 1193182 div f, except one
    // shorter step after each reload of channel 0 (twice per 65535 clocks),
    // which raises the mean rate a little. A new speaker count takes effect
    // at the end of the timer's current half wave, so single periods jitter
    // by up to a half wave of the tone.
    const double f = which ? 300.0 : 450.0;
    const int b = static_cast<int>(1193182 / f);
    const double halves_per_second = (65534 / b + 1) / (65535.0 / 2 / 1193182.0);
    EXPECT_NEAR(a.median_period, b / 1193182.0, 0.00015);
    EXPECT_NEAR(a.rate_hz, halves_per_second / 2, 1.0);
    EXPECT_NEAR(a.low_hz, black, 15);
    EXPECT_NEAR(a.high_hz, white, 15);
  }
}

INSTANTIATE_TEST_SUITE_P(Generators, FaxSignal, ::testing::Values(1, 2));

TEST_F(Transmit, FaxSignalWithToneZeroSendsNothing) {
  attach(1, "fax_zero");
  config.delay(1, 4) = 0;
  core.mode = 4;
  set_mode_parameters(4);
  set_line_clock(40000);
  pc::delay(300);
  transmit_on();
  send_fax_signal(1);
  EXPECT_EQ(modes.reload_in_use, 40000);
  EXPECT_GE(pc::bios_ticks(), 8u);
  pc::delay(50);
  EXPECT_TRUE(test::bursts(transmitted(), kWavRate).empty());
}

TEST_F(Transmit, LeadInMelodyOnTheSpeakerTimer) {
  attach(1, "melody_vorda");
  transmit_on();
  send_lead_in_melody();
  pc::delay(20);
  const auto s = transmitted();
  const auto b = test::bursts(s, kWavRate);
  const double notes[] = {440, 587, 659, 698, 659, 687};
  const double lengths[] = {0.300, 0.150, 0.150, 0.300, 0.150, 0.150};
  ASSERT_EQ(b.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const double f = 1193182.0 / (1193181 / static_cast<int>(notes[i]));
    EXPECT_NEAR(test::tone_frequency(s, kWavRate, b[i].start, b[i].end), f, 0.5) << i;
    EXPECT_NEAR(b[i].seconds(kWavRate), lengths[i], 0.0005) << i;
    if (i > 0) {
      EXPECT_NEAR((b[i].start - b[i - 1].end) / double(kWavRate), 0.001, 0.0003);
    }
  }
}

TEST_F(Transmit, LeadInMelodyOnTheViewPort) {
  attach(2, "melody_viewport");
  send_lead_in_melody();
  pc::delay(20);
  const auto s = transmitted();
  const uint8_t values[] = {0, 44, 66, 77, 66, 74};
  const double lengths[] = {0.300, 0.150, 0.150, 0.300, 0.150, 0.150};
  // The notes follow each other without a gap, and the first one already
  // sounds at the end of the modem's preparation: count back from the end.
  const auto b = test::bursts(s, kWavRate);
  ASSERT_EQ(b.size(), 1u);
  size_t at = b[0].end;
  for (size_t i = 6; i-- > 0;) {
    const size_t n = static_cast<size_t>(lengths[i] * kWavRate);
    const double expect = 250000.0 / (256 - values[i]);
    EXPECT_NEAR(test::tone_frequency(s, kWavRate, at - n + 200, at - 200), expect, 1.0) << i;
    at -= n;
  }
  const double length = static_cast<double>(b[0].end - b[0].start) / kWavRate;
  EXPECT_GE(length, 1.2 - 0.001);
  EXPECT_LE(length, 1.2 + 0.040);
}

TEST_F(Transmit, VariantSoundsNoMelodyButItsCallsOnTheSpeaker) {
  attach(4, "variant");
  transmit_on();
  send_lead_in_melody();
  const double melody_end = pc::now_seconds();
  pc::delay(50);
  set_tone(1000);  // no picture tones either
  pc::delay(50);
  tone_off();
  config.call = "E";
  send_cw_call(1);
  const auto s = speaker();
  const auto b = test::bursts(s, kWavRate);
  // D E E only: nothing before the call.
  ASSERT_EQ(b.size(), 5u);
  EXPECT_GT(b[0].start / double(kWavRate), melody_end + 0.09);
  EXPECT_NEAR(test::tone_frequency(s, kWavRate, b[0].start, b[0].end), 1193182.0 / 1491, 1.0);
}

TEST_F(Transmit, LowToneLeavesThePreviousOneSounding) {
  attach(1, "low_tone");
  transmit_on();
  set_tone(1000);
  pc::delay(100);
  set_tone(18);
  pc::delay(100);
  tone_off();
  const auto s = transmitted();
  const auto b = test::bursts(s, kWavRate);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NEAR(b[0].seconds(kWavRate), 0.2, 0.001);
  EXPECT_NEAR(test::tone_frequency(s, kWavRate, b[0].start, b[0].end), 1193182.0 / 1193, 0.5);
}

// On every interface that transmits: the VORDA box and HAMCOM pass the
// speaker's tone, the ViewPort modem makes its own once it is keyed.
struct ManualToneCase {
  int type;
  double steady_hz, test_hz;  // what 1200 Hz and the typed 1000 Hz become
};
constexpr ManualToneCase kManualToneCases[] = {
    {1, 1193182.0 / 994, 1193182.0 / 1193},
    {2, 250000.0 / 208, 250000.0 / 250},
    {3, 1193182.0 / 994, 1193182.0 / 1193},
};

TEST_F(Transmit, SteadyToneUntilAKey) {
  for (const ManualToneCase& c : kManualToneCases) {
    SCOPED_TRACE(c.type);
    test::reset_program();
    config.modemtype = static_cast<uint8_t>(c.type);
    attach(c.type, "steady" + std::to_string(c.type));
    tone_off();
    const double key_s = pc::now_seconds() + 1.5;
    pc::set_key_script({{pc::seconds_to_ticks(key_s), {13, 28}, 0}});
    core.key_ch = '!';
    EXPECT_TRUE(manual_tone_key());
    EXPECT_EQ(core.key_ch, kKeyToneSent);
    EXPECT_TRUE(pc::key_waiting());  // left for the screen
    pc::delay(50);
    const auto s = transmitted();
    const auto b = test::bursts(s, kWavRate);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NEAR(b[0].end / double(kWavRate), key_s, 0.002);
    // The ViewPort's keying pulses run on its generator's idle tone first.
    const size_t settled = b[0].start + kWavRate / 10;
    EXPECT_NEAR(test::tone_frequency(s, kWavRate, settled, b[0].end), c.steady_hz, 0.5);
  }
}

// Keys typed at the clock time `t`, one every 20 ms.
std::vector<pc::ScriptedKey> typed(double t, const std::string& text) {
  std::vector<pc::ScriptedKey> keys;
  for (char c : text) {
    keys.push_back({pc::seconds_to_ticks(t), {static_cast<uint8_t>(c), 0}, 0});
    t += 0.02;
  }
  return keys;
}

TEST_F(Transmit, TestToneAtTheTypedFrequency) {
  for (const ManualToneCase& c : kManualToneCases) {
    SCOPED_TRACE(c.type);
    test::reset_program();
    config.modemtype = static_cast<uint8_t>(c.type);
    attach(c.type, "test_tone" + std::to_string(c.type));
    const double t0 = pc::now_seconds();
    auto keys = typed(t0 + 0.1, "1000\r");
    keys.push_back({pc::seconds_to_ticks(t0 + 2.0), {13, 28}, 0});
    pc::set_key_script(keys);
    core.key_ch = '$';
    EXPECT_TRUE(manual_tone_key());
    EXPECT_EQ(core.key_ch, kKeyToneSent);
    pc::delay(50);
    const auto s = transmitted();
    const auto b = test::bursts(s, kWavRate);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NEAR(b[0].end / double(kWavRate), t0 + 2.0, 0.002);
    const size_t settled = b[0].start + kWavRate / 10;
    EXPECT_NEAR(test::tone_frequency(s, kWavRate, settled, b[0].end), c.test_hz, 0.5);
  }
}

TEST_F(Transmit, TestToneThatIsNotANumberSoundsNothing) {
  attach(1, "test_tone_text");
  auto keys = typed(0.1, "abc\r");
  keys.push_back({pc::seconds_to_ticks(1.0), {13, 28}, 0});
  pc::set_key_script(keys);
  core.key_ch = '$';
  EXPECT_TRUE(manual_tone_key());
  pc::delay(50);
  EXPECT_TRUE(test::bursts(transmitted(), kWavRate).empty());
}

TEST_F(Transmit, QsoPartnersAreCountedUpperCasedAndCleared) {
  attach(1, "qso");
  tones.qso_partner[5] = "OLD5";
  tones.qso_partner[6] = "OLD6";
  pc::set_key_script(typed(0.1, "2\rsm5abc\rla9q{\r"));
  edit_qso_partners();
  EXPECT_EQ(tones.partner_count, 2);
  EXPECT_EQ(tones.qso_partner[1], "SM5ABC");
  EXPECT_EQ(tones.qso_partner[2], "LA9Q[");
  for (int i = 3; i <= 6; ++i) EXPECT_TRUE(tones.qso_partner[i].empty()) << i;
  EXPECT_EQ(cw_call_text(2), "SM5ABC LA9Q[ DE K1A");

  // A count above six stays inside the list.
  pc::set_key_script(typed(pc::now_seconds() + 0.1, "9\r\r\r\r\r\r\r"));
  edit_qso_partners();
  EXPECT_EQ(tones.partner_count, 6);
  EXPECT_EQ(tones.qso_partner[1], "SM5ABC");  // an empty answer keeps the entry
}

}  // namespace
}  // namespace vorda
