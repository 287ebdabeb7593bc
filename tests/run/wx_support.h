// Shared pieces of the weather-satellite runs: the station set up for the
// satellites on an AM input of the VORDA box, and recordings of several
// different pictures in a row.
#pragma once
#include <string>
#include <vector>

#include "run/receive_support.h"

namespace run_test::wx {

// The satellites come in on the VORDA box's AM inputs (3 and 4 by default).
constexpr int kSatelliteInput = 3;

struct SatelliteOptions {
  bool autosave = true;
  bool milling = false;
  bool timed_save = false;
  int start_mode = 7;
};

// Row 7 of the tone table holds the satellite options instead of tones.
inline vorda::Config satellite_config(const SatelliteOptions& o) {
  vorda::Config c = receive::receive_config();
  c.delay(5, 7) = kSatelliteInput;
  c.delay(5, 8) = kSatelliteInput;
  c.delay(2, 7) = 0;  // no beeps
  c.delay(3, 7) = o.autosave ? 1 : 0;
  c.delay(4, 7) = o.milling ? 1 : 0;
  c.delay(8, 7) = o.timed_save ? 1 : 0;
  c.startMenu = static_cast<uint8_t>(o.start_mode);
  return c;
}

// The AM subcarrier at full scale: white reads as level 31 on the box, as
// an operator sets the input level.
inline synth::Options am_options(double lead, double trail = 0.5) {
  synth::Options opt;
  opt.amplitude = 1.0;
  opt.lead_silence_s = lead;
  opt.trail_silence_s = trail;
  return opt;
}

// Several pictures sent one after the other in `mode_name`, each with its
// own frame signals; `sent` keeps them as sent.
struct Sequence {
  std::string wav;
  std::vector<synth::Picture> sent;
  double seconds = 0;
};

inline Sequence sequence(const std::string& name, const std::string& mode_name,
                         const std::vector<synth::Picture>& pictures, const synth::Options& opt,
                         const synth::ModeOptions& mo) {
  const synth::Mode mode = *synth::parse_mode(mode_name);
  Sequence s;
  std::vector<float> audio;
  for (size_t i = 0; i < pictures.size(); ++i) {
    synth::Options o = opt;
    if (i > 0) o.lead_silence_s = 0;
    if (i + 1 < pictures.size()) o.trail_silence_s = 0;
    s.sent.push_back(synth::prepare_picture(mode, pictures[i], mo));
    const std::vector<float> one = synth::render(synth::build_timeline(mode, s.sent.back(), mo), o);
    audio.insert(audio.end(), one.begin(), one.end());
  }
  s.wav = (receive::recording_dir() / (name + ".wav")).string();
  synth::write_wav(s.wav, audio, opt.sample_rate);
  s.seconds = static_cast<double>(audio.size()) / opt.sample_rate;
  return s;
}

}  // namespace run_test::wx
