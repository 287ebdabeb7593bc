// Shared pieces of the VORADJ runs: the program started headless against an
// emulated box, recordings for its signal input, and the screen read back.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run/harness.h"
#include "run/receive_support.h"
#include "synth/picture.hpp"
#include "synth/signal.hpp"

namespace run_test::voradj {

// voradj with the given keys and options, ended at until seconds.
inline Result run(const std::vector<std::string>& keys, std::vector<std::string> args,
                  double until) {
  RunSpec r;
  r.program = "voradj";
  r.dump_state = false;
  r.keys = keys;
  args.push_back("--until");
  args.push_back(std::to_string(until));
  r.args = args;
  r.timeout_seconds = 120;
  return run_program(r);
}

// Line n (1..25) of the text screen at the end, trailing blanks removed.
inline std::string line(const Result& out, int n) {
  std::istringstream in(out.screen_text);
  std::string s;
  for (int i = 1; i <= n; ++i)
    if (!std::getline(in, s)) return "";
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
inline bool shows(const Result& out, const std::string& text) {
  return out.screen_text.find(text) != std::string::npos;
}

// White noise of the power that gives snr_db against the looped-back test
// tone (amplitude 0.5), measured in 3 kHz: what a loopback cable picks up.
inline std::string noise_recording(const std::string& name, double snr_db, double seconds,
                                   double rate = 11025, unsigned seed = 1) {
  const double sigma = std::sqrt(synth::noise_variance(0.125, snr_db, rate));
  std::mt19937 gen(seed);
  std::normal_distribution<double> n(0.0, sigma);
  std::vector<float> audio(static_cast<size_t>(seconds * rate));
  for (float& s : audio) s = static_cast<float>(n(gen));
  const std::string path = (receive::recording_dir() / (name + ".wav")).string();
  synth::write_wav(path, audio, rate);
  return path;
}

// Steady tones one after the other, as a recording of them would be.
inline std::string tone_recording(const std::string& name,
                                  const std::vector<std::pair<double, double>>& hz_seconds,
                                  const synth::Options& opt) {
  synth::Timeline t(synth::Modulation::FM);
  for (const auto& [hz, s] : hz_seconds) t.hold(hz, s);
  const std::vector<float> audio = synth::render(t, opt);
  const std::string path = (receive::recording_dir() / (name + ".wav")).string();
  synth::write_wav(path, audio, opt.sample_rate);
  return path;
}

// The screenshot's pixels as 0xRRGGBB.
struct Screen {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y * width + x)]; }
};
inline Screen screen(const Result& out) {
  const synth::Picture p = synth::load_picture(out.screenshot.string());
  Screen s{p.width, p.height, {}};
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
    s.px.push_back(uint32_t(p.rgb[i]) << 16 | uint32_t(p.rgb[i + 1]) << 8 | p.rgb[i + 2]);
  return s;
}
// Colours of the 16-colour VGA mode.
constexpr uint32_t kGreen = 0x00AA00, kCyan = 0x00AAAA, kRed = 0xAA0000;

// The tone the speaker really sounds for a requested f: the timer divides
// its 1193182 Hz by a whole count.
inline double speaker_hz(int f) { return 1193182.0 / (1193181 / f); }
// The ViewPort modem's generator for a requested f.
inline double generator_hz(int f) { return 250000.0 / (250000 / f); }

}  // namespace run_test::voradj
