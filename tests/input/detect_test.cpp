// The detectors on generated recordings, through the emulated interface
// boxes: fax start and phasing, the satellite start tones, the SSTV sync
// pulse and the automatic SSTV mode detection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "input_fixture.h"
#include "synth/modes.hpp"
#include "synth/signal.hpp"

namespace vorda {
namespace {

using test::VectorSource;

constexpr double kRate = 11025.0;
constexpr double kBlackHz = 1500.0, kWhiteHz = 2300.0, kSyncHz = 1200.0;

// The AM inputs are trimmed (with the adjustment program) so that white,
// the full subcarrier, reads 31: the recordings put white near full scale.
synth::Options recording_options() {
  synth::Options o;
  o.sample_rate = kRate;
  o.amplitude = 0.95;
  return o;
}

std::unique_ptr<VectorSource> recording(const synth::Timeline& tl) {
  return std::make_unique<VectorSource>(synth::render(tl, recording_options()), kRate);
}

// Phasing lines as radiofax sends them: black with a white pulse of 5 % of
// the line at its start.
void phasing_lines(synth::Timeline& tl, int lines, double line_s, double black, double white) {
  std::vector<float> row(100, static_cast<float>(black));
  for (int i = 0; i < 5; ++i) row[i] = static_cast<float>(white);
  for (int i = 0; i < lines; ++i) tl.scan(row, line_s);
}

const char* type_name(int t) {
  switch (t) {
    case 1: return "VORDA";
    case 2: return "ViewPort";
    case 3: return "HAMCOM";
    default: return "variant";
  }
}

class Detector : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    test::reset_program();
    config.baandbredde = 2;
    // Every row listens on input 1 (FM); the satellite tests pick input 3 (AM).
    for (int row = 1; row <= 16; ++row) config.delay(5, row) = 1;
  }
  void TearDown() override { station.reset(); }

  // Attaches the box, arms the HAMCOM measurement where needed and starts
  // the mode's receive line clock, as a receive screen does on entry.
  void start(uint8_t mode, std::unique_ptr<VectorSource> source, int type) {
    core.mode = mode;
    set_mode_parameters(mode);
    station = std::make_unique<test::Station>(type, std::move(source));
    if (type == 3) {
      hamcom_install();
      hamcom_setup();
    }
    receive_on();
    set_pixel_step();
    set_line_clock(receive_reload());
    // The screen draws its status area first; the HAMCOM filter and ring
    // fill with real periods meanwhile.
    pc::delay(100);
  }
  void press_key_at(double seconds, uint8_t ch) {
    pc::set_key_script({{pc::seconds_to_ticks(seconds), {ch, 0}, 0}});
  }
  std::unique_ptr<test::Station> station;
};

std::string param_name(const ::testing::TestParamInfo<int>& info) { return type_name(info.param); }

// --- Fax start and phasing -------------------------------------------------------------

TEST_P(Detector, FaxStartRestartsTheLineClockWhereTheSignalEnds) {
  // Wherever the samples fall in the tone's cycle, the start is found, and
  // the line clock restarts where the start signal ends; phasing then
  // restarts it on the leading edge of a phasing pulse, after enough
  // phasing lines to see the pulse (and its drift) clearly.
  int good = 0;
  bool phasing_checked = false;
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    TearDown();
    SetUp();
    // Black, the 300 Hz start signal for 5 s (ending at 7 s plus the
    // phase), then phasing lines of 120 LPM with their white pulse every
    // half second.
    const double shift = k * (1.0 / 600) / 8;
    const double end = 7.0 + shift;
    synth::Timeline tl(synth::Modulation::FM);
    tl.hold(kBlackHz, 2.0 + shift);
    tl.alternate(kWhiteHz, kBlackHz, 300.0, 5.0);
    phasing_lines(tl, 40, 0.5, kBlackHz, kWhiteHz);
    config.delay(1, 4) = 300;
    start(4, recording(tl), GetParam());
    press_key_at(29.0, 13);  // ends a search that finds nothing

    wait_fax_start();
    const double found_at = pc::now_seconds();
    if (!detect.found) continue;
    EXPECT_TRUE(detect.start_found);
    EXPECT_FALSE(detect.aborted);
    EXPECT_EQ(modes.reload_in_use, receive_reload());
    EXPECT_LE(pc::bios_ticks(), 1u);
    EXPECT_EQ(core.pixel_row, 0);
    // Two blocks of a tenth of a second without the tone end it.
    if (found_at > end && found_at < end + 0.35) ++good;

    if (!phasing_checked && found_at > end) {
      phasing_checked = true;
      pc::delay(100);  // the start wait left the line clock at the receive reload: ticks run on
      phasing();
      const double since = pc::now_seconds() - end;
      const double lines = std::round(since * 2);
      EXPECT_NEAR(since, lines / 2, 0.001);  // on a pulse's leading edge
      EXPECT_GE(detect.phasing_lines, 16);   // 8 s of phasing at 120 LPM
      EXPECT_LE(lines, 30);
      EXPECT_EQ(detect.phasing_trim, 0);
      EXPECT_EQ(modes.reload_in_use, receive_reload());
      EXPECT_EQ(pc::bios_ticks(), 0u);
    }
  }
  std::printf("[ figure   ] %s: fax start found and restarted at its end in %d of 8 phases\n",
              type_name(GetParam()), good);
  EXPECT_EQ(good, 8);
  EXPECT_TRUE(phasing_checked);
}

// A sound card whose clock is off stretches or shrinks every line: the
// phasing pulse moves from line to line, and phasing takes that into the RX
// timer offset (59659 × 150 ppm ≈ 9 counts), whichever way round the pulse
// is and in noise.
struct DriftCase {
  const char* name;
  double ppm;
  bool black_pulse;  // white phasing lines with a black pulse
  std::optional<double> snr;
  int trim;
};

class Phasing : public Detector {};

TEST_P(Phasing, TakesThePulsesDriftIntoTheOffset) {
  const DriftCase cases[] = {
      {"150 ppm, white pulse", 150, false, std::nullopt, 9},
      {"-100 ppm, black pulse, 5 dB", -100, true, 5.0, -6},
      {"on time, white pulse, 5 dB", 0, false, 5.0, 0},
  };
  for (const DriftCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    synth::Timeline tl(synth::Modulation::FM);
    tl.hold(kBlackHz, 0.3);
    if (c.black_pulse) {
      phasing_lines(tl, 40, 0.5, kWhiteHz, kBlackHz);
    } else {
      phasing_lines(tl, 40, 0.5, kBlackHz, kWhiteHz);
    }
    synth::Options o = recording_options();
    o.amplitude = 0.5;
    o.rate_error_ppm = c.ppm;
    o.snr_db = c.snr;
    start(4, std::make_unique<VectorSource>(synth::render(tl, o), kRate), GetParam());
    press_key_at(25.0, 13);
    phasing();
    EXPECT_FALSE(pc::key_waiting());
    EXPECT_NEAR(detect.phasing_trim, c.trim, c.snr ? 1 : 0);
    EXPECT_EQ(modes.rx_offset, detect.phasing_trim);
    EXPECT_EQ(modes.reload_in_use, receive_reload());
    // Restarted on a pulse's leading edge, in the recording's own time.
    const double in_signal = pc::now_seconds() / (1 + c.ppm * 1e-6) - 0.3;
    EXPECT_NEAR(in_signal, std::round(in_signal * 2) / 2, 0.0015);
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, Phasing, ::testing::Values(1, 3), param_name);

// White noise of the whole band and noise of the speech band start nothing
// in twenty seconds, at a weak and at a strong level; a start signal five
// decibels above the noise is found, and the clock restarts as it ends.

TEST_P(Detector, FaxStartNotOnNoiseButOnATone5dBAboveIt) {
  struct NoiseCase {
    const char* name;
    double rms;
    bool speech_band;
  };
  for (const NoiseCase& c : {NoiseCase{"white, weak", 0.02, false}, NoiseCase{"white, strong", 0.3, false},
                             NoiseCase{"speech band", 0.2, true}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    config.delay(1, 4) = 300;
    start(4, std::make_unique<VectorSource>(synth::noise_only(20.0, kRate, c.rms, c.speech_band, 7), kRate), GetParam());
    press_key_at(19.0, 13);
    wait_fax_start();
    EXPECT_FALSE(detect.found);
    EXPECT_TRUE(detect.aborted);
    EXPECT_NEAR(pc::now_seconds(), 19.0, 0.01);
  }

  TearDown();
  SetUp();
  synth::Timeline tl(synth::Modulation::FM);
  tl.hold(kBlackHz, 2.0);
  tl.alternate(kWhiteHz, kBlackHz, 300.0, 5.0);
  phasing_lines(tl, 10, 0.5, kBlackHz, kWhiteHz);
  synth::Options o = recording_options();
  o.amplitude = 0.5;
  o.snr_db = 5.0;
  config.delay(1, 4) = 300;
  start(4, std::make_unique<VectorSource>(synth::render(tl, o), kRate), GetParam());
  press_key_at(11.0, 13);
  wait_fax_start();
  EXPECT_TRUE(detect.found);
  EXPECT_GT(pc::now_seconds(), 7.0);
  EXPECT_LT(pc::now_seconds(), 7.5);
}

TEST_P(Detector, BlackThroughoutNeverPhases) {
  synth::Timeline tl(synth::Modulation::FM);
  tl.hold(kBlackHz, 8.0);
  start(4, recording(tl), GetParam());
  const uint16_t screen_reload = static_cast<uint16_t>(receive_reload() + 7);
  set_line_clock(screen_reload);
  press_key_at(3.0, 13);

  phasing();
  EXPECT_GE(pc::now_seconds(), 3.0);
  EXPECT_LT(pc::now_seconds(), 3.01);
  EXPECT_EQ(modes.reload_in_use, screen_reload);       // never restarted
  EXPECT_GE(pc::bios_ticks(), 55u);                    // ~3 s of ticks, never zeroed
  EXPECT_TRUE(pc::key_waiting());                      // the key is left for the screen
}

TEST_P(Detector, FaxStartEndsOnAKeyWithTheScreensClock) {
  synth::Timeline tl(synth::Modulation::FM);
  tl.hold(kBlackHz, 5.0);
  config.delay(1, 4) = 300;
  start(4, recording(tl), GetParam());
  const uint16_t screen_reload = modes.reload_in_use;
  press_key_at(2.0, 13);

  wait_fax_start();
  EXPECT_NEAR(pc::now_seconds(), 2.0, 0.01);
  EXPECT_FALSE(detect.found);
  EXPECT_FALSE(detect.start_found);
  EXPECT_TRUE(detect.aborted);
  EXPECT_EQ(modes.reload_in_use, screen_reload);
  EXPECT_LE(pc::bios_ticks(), 1u);
  EXPECT_TRUE(pc::key_waiting());
}

TEST_P(Detector, FaxStartToneZeroReturnsAtOnce) {
  synth::Timeline tl(synth::Modulation::FM);
  tl.alternate(kWhiteHz, kBlackHz, 300.0, 5.0);
  config.delay(1, 4) = 0;
  start(4, recording(tl), GetParam());
  const uint16_t screen_reload = modes.reload_in_use;
  const double t0 = pc::now_seconds();
  wait_fax_start();
  EXPECT_LT(pc::now_seconds() - t0, 0.001);
  EXPECT_FALSE(detect.found);
  EXPECT_FALSE(detect.start_found);
  EXPECT_EQ(modes.reload_in_use, screen_reload);
}

// A start tone so low that its sample divisor exceeds the screen's reload
// value (20 Hz at 480 LPM) could never be sampled: the timer's count never
// reaches one divisor. It is treated like a missing start tone.
TEST_P(Detector, FaxStartToneBelowTheTimersReachReturnsAtOnce) {
  synth::Timeline tl(synth::Modulation::FM);
  tl.hold(kBlackHz, 5.0);
  config.delay(1, 1) = 20;
  start(1, recording(tl), GetParam());
  const uint16_t screen_reload = modes.reload_in_use;
  ASSERT_GT(start_tone_divisor(20), screen_reload);
  press_key_at(1.0, 13);
  pc::ClockSettings until;
  until.until = pc::now() + pc::seconds_to_ticks(3.0);
  pc::configure_clock(until);
  const double t0 = pc::now_seconds();
  EXPECT_NO_THROW(wait_fax_start());
  pc::configure_clock(pc::ClockSettings{});
  EXPECT_LT(pc::now_seconds() - t0, 0.001);
  EXPECT_FALSE(detect.found);
  EXPECT_FALSE(detect.start_found);
  EXPECT_EQ(modes.reload_in_use, screen_reload);
}

// --- SSTV ---------------------------------------------------------------------------------

TEST_P(Detector, SyncPulseWaitEndsOnTheLeadingEdge) {
  // 5 ms sync pulses every 100 ms from 0.5 s on.
  synth::Timeline tl(synth::Modulation::FM);
  tl.hold(kBlackHz, 0.5);
  for (int i = 0; i < 20; ++i) {
    tl.hold(kSyncHz, 0.005);
    tl.hold(kBlackHz, 0.095);
  }
  start(27, recording(tl), GetParam());
  const uint16_t screen_reload = modes.reload_in_use;
  press_key_at(5.0, 13);
  wait_sync_pulse();
  const double edge = pc::now_seconds() - 0.003;  // it waits 3 ms past the edge
  const double nearest = 0.5 + 0.1 * std::round((edge - 0.5) / 0.1);
  // The HAMCOM period filter needs two or three half waves of 1200 Hz
  // before the averaged period enters the sync band.
  EXPECT_GE(edge, nearest);
  EXPECT_LE(edge, nearest + (GetParam() == 3 ? 0.0015 : 0.001));
  EXPECT_GE(nearest, 0.6);  // the first pulse seen is only a start
  EXPECT_EQ(modes.reload_in_use, screen_reload);
  EXPECT_EQ(pc::bios_ticks(), 0u);
  EXPECT_EQ(core.pixel_row, 0);
  EXPECT_EQ(core.pixel_column, 0);
}

struct SstvCase {
  const char* name;
  synth::ModeId id;
  double line_s;  // for the B/W modes sent with the station's own line times
  uint8_t scan;
};

// The B/W lines of the station's own transmitter (63.83 ms and 122.67 ms):
// a sync of 20 slots of 352 µs, then the gray scan.
std::unique_ptr<VectorSource> bw_recording(double line_s) {
  synth::Timeline tl(synth::Modulation::FM);
  tl.hold(kBlackHz, 0.3);
  std::vector<float> row(160);
  for (size_t x = 0; x < row.size(); ++x) row[x] = static_cast<float>(1500 + 5 * (x % 160));
  for (int i = 0; i < 60; ++i) {
    tl.hold(kSyncHz, 20 * 352e-6);
    tl.scan(row, line_s - 20 * 352e-6);
  }
  return recording(tl);
}

class SstvDetection : public Detector {};

TEST_P(SstvDetection, KeyOfTheModeFromTheSyncInterval) {
  const SstvCase cases[] = {
      {"Martin M1", synth::ModeId::MartinM1, 0, scan::F7},
      {"Scottie S1", synth::ModeId::ScottieS1, 0, scan::F8},
      {"Wraase SC2-180", synth::ModeId::WraaseSC2_180, 0, scan::CtrlF6},
      {"Scottie DX", synth::ModeId::ScottieDX, 0, scan::CtrlF5},
      {"B/W 8 s", synth::ModeId::BW8, 0.06383, scan::F5},
      {"B/W 32 s", synth::ModeId::BW32, 0.12267, scan::F6},
      // Other stations' B/W pictures at the published line times.
      {"B/W 8 s, published timing", synth::ModeId::BW8, 0, scan::F5},
      {"B/W 32 s, published timing", synth::ModeId::BW32, 0, scan::F6},
  };
  for (const SstvCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::unique_ptr<VectorSource> src;
    if (c.line_s > 0) {
      src = bw_recording(c.line_s);
    } else {
      synth::Options o;
      o.sample_rate = kRate;
      synth::Picture pic(320, 256, 128);
      src = std::make_unique<VectorSource>(synth::synthesize(synth::Mode{c.id}, pic, o), kRate);
    }
    start(27, std::move(src), GetParam());
    press_key_at(20.0, 27);  // ends a detection that never matches
    detect.switch_variant = true;
    detect_sstv_mode();
    EXPECT_TRUE(detect.found);
    EXPECT_FALSE(detect.switch_variant);
    EXPECT_GE(detect.match_count, 4);
    EXPECT_EQ(core.key_ch, 0);
    EXPECT_EQ(core.key_scan, c.scan) << "last interval count " << detect.interval_count;
    EXPECT_LT(pc::now_seconds(), 19.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, Detector, ::testing::Values(1, 2, 3), param_name);
INSTANTIATE_TEST_SUITE_P(Boxes, SstvDetection, ::testing::Values(1, 2, 3), param_name);

// --- Weather satellites (AM subcarrier: the VORDA box's AM inputs) ------------------------

class Satellite : public Detector {
 protected:
  void SetUp() override {
    Detector::SetUp();
    for (int row = 1; row <= 16; ++row) config.delay(5, row) = 3;
  }
};

TEST_F(Satellite, NoaaSyncAFoundByTheStartSelector) {
  const synth::Options o = recording_options();
  synth::ModeOptions mo;
  synth::Picture pic(909, 24, 100);
  auto samples = synth::synthesize(synth::Mode{synth::ModeId::Apt, 120}, pic, o, mo);
  start(4, std::make_unique<VectorSource>(std::move(samples), kRate), 1);
  pc::push_key({'v', 0});
  press_key_at(15.0, 13);

  apt_start_selector();
  EXPECT_TRUE(detect.found);
  EXPECT_FALSE(detect.aborted);
  EXPECT_EQ(modes.reload_in_use, receive_reload());
  // Sync A opens every APT line (every 0.5 s): 4 black words, then 7 cycles
  // of 1040 Hz; the line starts where they end, word 32.
  const double in_line = std::fmod(pc::now_seconds(), 0.5);
  EXPECT_NEAR(in_line * 4160, 32, 3);
}

TEST_F(Satellite, LineSyncOfTheOrbitingSatellite) {
  // The 840 Hz line sync the orbiting-satellite screen waits for: APT's
  // sync B, seven pulses at 832 a second, in every line.
  const synth::Options o = recording_options();
  synth::Picture pic(909, 24, 100);
  auto samples = synth::synthesize(synth::Mode{synth::ModeId::Apt, 120}, pic, o);
  start(8, std::make_unique<VectorSource>(std::move(samples), kRate), 1);
  press_key_at(15.0, 13);
  wait_line_sync();
  EXPECT_TRUE(detect.found);
  EXPECT_FALSE(detect.aborted);
  EXPECT_EQ(modes.reload_in_use, receive_reload());
  // The line starts where sync B ends: word 1079 of the line's 2080.
  const double in_line = std::fmod(pc::now_seconds(), 0.5);
  EXPECT_NEAR(in_line * 4160, 1079, 3);
  EXPECT_LT(pc::now_seconds(), 4.0);  // a few lines
}

// The line sync at 0 dB and at half the input level is found within 30
// lines, where the sync would be; noise alone is never taken for it.
TEST_F(Satellite, LineSyncInNoiseAtAnyLevel) {
  synth::Options o = recording_options();
  o.amplitude = 0.45;
  o.snr_db = 0.0;
  synth::ModeOptions mo;
  mo.lines = 40;
  auto samples = synth::synthesize(synth::Mode{synth::ModeId::Apt, 120}, synth::Picture(909, 40, 100), o, mo);
  start(8, std::make_unique<VectorSource>(std::move(samples), kRate), 1);
  press_key_at(19.0, 13);
  wait_line_sync();
  EXPECT_TRUE(detect.found);
  EXPECT_LT(pc::now_seconds(), 15.0);
  EXPECT_NEAR(std::fmod(pc::now_seconds(), 0.5) * 4160, 1079, 4);

  TearDown();
  SetUp();
  std::mt19937_64 rng(3);
  std::normal_distribution<float> gauss(0.0f, 0.3f);
  std::vector<float> hiss(static_cast<size_t>(20 * kRate));
  for (float& x : hiss) x = std::clamp(gauss(rng), -0.98f, 0.98f);
  start(8, std::make_unique<VectorSource>(std::move(hiss), kRate), 1);
  press_key_at(19.0, 13);
  wait_line_sync();
  EXPECT_FALSE(detect.found);
  EXPECT_TRUE(detect.aborted);
}

TEST_F(Satellite, MeteorStartToneFoundByTheStartSelector) {
  synth::Timeline tl(synth::Modulation::AM);
  tl.hold(0.5, 2.0);
  tl.alternate(1.0, 0.0, 300.0, 4.0);
  tl.hold(0.5, 2.0);
  start(3, recording(tl), 1);
  pc::push_key({'M', 0});
  press_key_at(15.0, 13);
  apt_start_selector();
  EXPECT_TRUE(detect.found);
  // Half a second of the tone.
  EXPECT_GT(pc::now_seconds(), 2.4);
  EXPECT_LT(pc::now_seconds(), 2.7);
  EXPECT_EQ(modes.reload_in_use, receive_reload());
}

TEST_F(Satellite, StartSelectorQuitLeavesTheClock) {
  synth::Timeline tl(synth::Modulation::AM);
  tl.alternate(1.0, 0.0, 300.0, 4.0);
  start(3, recording(tl), 1);
  const uint16_t screen_reload = static_cast<uint16_t>(receive_reload() + 3);
  set_line_clock(screen_reload);
  pc::delay(500);
  pc::push_key({'x', 0});  // not one of its keys: ignored
  pc::push_key({'q', 0});
  apt_start_selector();
  EXPECT_FALSE(detect.found);
  EXPECT_EQ(modes.reload_in_use, screen_reload);
  EXPECT_GE(pc::bios_ticks(), 9u);
}

TEST_F(Satellite, GeostationaryStartPattern) {
  // The 300 Hz picture start of the geostationary satellites for 3 s.
  synth::Timeline tl(synth::Modulation::AM);
  tl.hold(0.6, 2.0);
  tl.alternate(1.0, 0.0, 300.0, 3.0);
  tl.hold(0.6, 3.0);
  start(7, recording(tl), 1);
  core.autosave_done = true;
  press_key_at(15.0, 13);

  wait_geostat_start();
  EXPECT_TRUE(detect.found);
  EXPECT_TRUE(detect.start_found);
  EXPECT_FALSE(core.autosave_done);
  // Half a second of the tone: found well inside it.
  EXPECT_GT(pc::now_seconds(), 2.4);
  EXPECT_LT(pc::now_seconds(), 2.7);
  EXPECT_EQ(modes.reload_in_use, receive_reload());
}

}  // namespace
}  // namespace vorda
