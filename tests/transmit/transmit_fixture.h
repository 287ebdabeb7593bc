// A fresh machine with graphics on a 32768-colour driver, a box on the
// ports whose transmitted audio goes to a WAV file, and the engines' state
// at its start-up values. Tests draw a picture, run an engine, and measure
// the audio the box wrote.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/screen.h"
#include "input/mode_keys.h"
#include "input/input_fixture.h"
#include "pc/dos.h"
#include "transmit/fax_send.h"
#include "transmit/measure.h"
#include "transmit/sstv_send.h"

namespace transmit_test {

namespace fs = std::filesystem;

inline constexpr double kTimerHz = 1193182.0;
// A slot of the pixel wait: divisor / 2 timer input clocks.
inline double slot_seconds(double divisor) { return divisor / 2 / kTimerHz; }

// The slot grid of the pixel wait from a reload of the line clock at t0:
// channel 0 counts down by 2 from the reload value T, and the wait's
// quotient count div d changes at every multiple of d and at the reload
// (an even T; the first step of each half turn is the short one).
inline std::vector<double> slot_edges(double t0, double reload, double d, size_t slots) {
  std::vector<double> edges{t0};
  const double half = reload / 2;
  for (double h = 0; edges.size() <= slots; h += half) {
    for (int k = static_cast<int>(reload / d); k >= 1 && edges.size() <= slots; --k)
      if (reload - k * d > 0) edges.push_back(t0 + (h + (reload - k * d) / 2) / kTimerHz);
    if (edges.size() <= slots) edges.push_back(t0 + (h + half) / kTimerHz);
  }
  return edges;
}

struct Audio {
  std::vector<float> samples;
  double rate = 0;
  std::vector<float> freq;
  std::vector<ToneRun> runs;
  void measure(double tolerance = 25) {
    freq = sample_frequencies(samples, rate);
    runs = tone_runs(freq, rate, tolerance);
  }
};

// Mean frequency of the trusted samples between two times.
inline double mean_hz(const Audio& a, double t0, double t1) {
  double sum = 0;
  int n = 0;
  for (size_t i = static_cast<size_t>(std::max(0.0, t0 * a.rate)); i < a.freq.size() && i < t1 * a.rate; ++i)
    if (!std::isnan(a.freq[i]) && a.freq[i] > 0) {
      sum += a.freq[i];
      ++n;
    }
  return n ? sum / n : 0;
}

inline constexpr double kVisTick = 12160 / kTimerHz;

// The VIS code in the audio: two leaders of 29 ticks, each after a 1-tick
// break, then start bit, eight bits and stop bit of 3 ticks each. Returns
// the code read at the middle of each bit, or -1.
inline int read_vis(const Audio& a, double& leader_end, double& stop_end, double (*tone)(double) = speaker_hz) {
  const std::vector<ToneRun> leaders = runs_of(a.runs, tone(1900), 29 * kVisTick - 0.002, 15);
  if (leaders.size() < 2) return -1;
  leader_end = leaders[1].end;
  int code = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const ToneRun* r = run_at(a.runs, leader_end + (3 * (bit + 1) + 1.5) * kVisTick);
    if (!r) return -1;
    if (std::fabs(r->hz - tone(1100)) < 15) {
      code |= 1 << bit;
    } else if (std::fabs(r->hz - tone(1300)) > 15) {
      return -1;
    }
  }
  const ToneRun* stop = run_at(a.runs, leader_end + 28.5 * kVisTick);
  if (!stop || std::fabs(stop->hz - tone(1200)) > 15) return -1;
  stop_end = stop->end;
  return code;
}

class TransmitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "transmit_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    root = t;
    vorda::test::reset_program();
    pc::dos::map_drive('C', root);
    pc::dos::set_current_drive('C');
    vorda::config.call = "OZ9TST";
    vorda::core.callsign_configured = true;
    vorda::config.cwtone = 800;
    for (int row = 1; row <= 16; ++row) {
      vorda::config.delay(1, row) = 300;
      vorda::config.delay(2, row) = 450;
      vorda::config.delay(3, row) = 300;
      vorda::config.delay(4, row) = 450;
      vorda::config.delay(5, row) = 1;
    }
    std::ofstream(root / "TEST.BGI") << "PCGRAPH DRIVER 1\ncolours 32768\nmode 4 640 480\npages 2\n";
    vorda::config.bgidriver = "TEST";
    vorda::config.Grafmode = 4;
    vorda::register_driver(vorda::config.bgidriver);
    vorda::open_graphics();
  }
  void TearDown() override {
    station.reset();
    pc::reset_machine();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // The mode set up as its transmit screen does it.
  void set_mode(uint8_t mode) {
    vorda::core.mode = mode;
    vorda::set_mode_parameters(mode);
    vorda::set_sstv_transmit_parameters(mode);
    vorda::program_receive_line_clock();
  }

  // Keys pressed so many seconds from now (the start of the next
  // transmission's audio), left pending for the screen.
  void keys_at(std::initializer_list<double> times) {
    while (pc::key_waiting()) (void)pc::read_key_extended();  // the screen took the last one
    std::vector<pc::ScriptedKey> k;
    for (double t : times) k.push_back({pc::now() + pc::seconds_to_ticks(t), {'g', 0x22}, 0});
    pc::set_key_script(std::move(k), false);
  }

  // Runs `send` on interface `type` and returns what the box transmitted
  // (and, when asked, what the loudspeaker played) at `rate`.
  Audio transmit(int type, double rate, const std::function<void()>& send, Audio* speaker = nullptr) {
    const std::string tx = (root / "tx.wav").string(), spk = (root / "speaker.wav").string();
    vorda::config.modemtype = static_cast<uint8_t>(type);
    station.reset();  // detaches the previous box before the next one is attached
    station = std::make_unique<vorda::test::Station>(type, nullptr, tx, static_cast<int>(rate),
                                                     speaker ? spk : "");
    vorda::transmit_on();  // as the screens key the transmitter before an engine runs
    send();
    vorda::tone_off();
    vorda::receive_on();
    pc::delay(50);
    station->finish();
    Audio a;
    a.samples = vorda::test::read_wav(tx, a.rate);
    a.measure();
    if (speaker) {
      speaker->samples = vorda::test::read_wav(spk, speaker->rate);
      speaker->measure();
    }
    return a;
  }

  // Paints the screen pixel by pixel.
  void paint(int x0, int y0, int x1, int y1, const std::function<uint16_t(int, int)>& colour) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) pc::graph::put_pixel(x, y, colour(x, y));
  }

  fs::path root;
  std::unique_ptr<vorda::test::Station> station;
};

}  // namespace transmit_test
