// Shared pieces of the receive runs: recordings made with the test-signal
// synthesizer, a configuration with start tones and input selections as a
// station would set them, and the received pictures read back and compared.
#pragma once
#include <stdlib.h>

#include <stdexcept>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "run/harness.h"
#include "synth/compare.hpp"
#include "synth/modes.hpp"
#include "synth/picture.hpp"
#include "synth/signal.hpp"
#include "synth/test_pictures.hpp"

namespace run_test::receive {

// A recording on disk and the picture exactly as it was sent.
struct Recording {
  std::string wav;
  synth::Picture sent;
  double seconds = 0;
};

// One folder per test process, removed when it ends: test programs of
// several build folders (or a test run twice side by side) must never
// overwrite each other's recordings half-way through a run.
inline fs::path recording_dir() {
  struct Folder {
    fs::path path;
    Folder() {
      std::string tmpl = (fs::temp_directory_path() / "station_receive_runs_XXXXXX").string();
      if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make " + tmpl);
      path = tmpl;
    }
    ~Folder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const Folder folder;
  return folder.path;
}

// Synthesizes `mode` sending `picture` `count` times in a row into a WAV file
// named `name` in this process's recording folder.
inline Recording record(const std::string& name, const std::string& mode_name,
                        const synth::Picture& picture, const synth::Options& opt,
                        const synth::ModeOptions& mo = {}, int count = 1) {
  const synth::Mode mode = *synth::parse_mode(mode_name);
  Recording r;
  r.sent = synth::prepare_picture(mode, picture, mo);
  std::vector<float> audio;
  for (int i = 0; i < count; ++i) {
    synth::Options o = opt;
    if (i > 0) o.lead_silence_s = 0;
    if (i + 1 < count) o.trail_silence_s = 0;
    // Each copy gets its own noise, as a real recording would.
    o.noise_seed = opt.noise_seed + static_cast<uint64_t>(i);
    const std::vector<float> one = synth::render(synth::build_timeline(mode, r.sent, mo), o);
    audio.insert(audio.end(), one.begin(), one.end());
  }
  r.wav = (recording_dir() / (name + ".wav")).string();
  synth::write_wav(r.wav, audio, opt.sample_rate);
  r.seconds = static_cast<double>(audio.size()) / opt.sample_rate;
  return r;
}

// The station set up as a fax and SSTV operator would: fax start tones of
// 300 Hz (IOC 576) and stop tones of 450 Hz, input 1 for every mode, no
// timer offsets.
inline vorda::Config receive_config(int modemtype = 1) {
  vorda::Config c = station_config();
  for (int row = 1; row <= 16; ++row) {
    c.delay(1, row) = 300;
    c.delay(2, row) = 450;
    c.delay(3, row) = 300;
    c.delay(4, row) = 450;
    c.delay(5, row) = 1;
    c.delay(7, row) = 0;
    c.delay(8, row) = 0;
  }
  c.modemtype = static_cast<uint8_t>(modemtype);
  if (modemtype == 3) {
    c.Base = 0x3F8;
    c.IRQ_nr = 4;
    c.baud = 9600;
    c.baandbredde = 2;
  }
  return c;
}

inline synth::Picture screen_of(const Result& out) {
  return synth::load_picture(out.screenshot.string());
}

inline synth::Picture picture_file(const Result& out, const std::string& name) {
  return synth::load_picture((out.drive / name).string());
}

inline bool drive_has(const Result& out, const std::string& name) {
  return fs::exists(out.drive / name);
}

// Names on drive C: that start with `prefix`, sorted.
inline std::vector<std::string> files_starting(const Result& out, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out.drive)) {
    const std::string n = e.path().filename().string();
    if (n.rfind(prefix, 0) == 0) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string describe(const synth::CompareResult& c) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "psnr %.2f dB (gray %.2f) at shift (%d, %d), scale (%.4f, %.4f), overlap %.2f",
                c.psnr, c.psnr_gray, c.shift_x, c.shift_y, c.scale_x, c.scale_y, c.overlap);
  return buf;
}

// Prints a comparison for the log of the run (the figures of a report).
inline void report(const std::string& what, const synth::CompareResult& c) {
  std::printf("[ figure   ] %s: %s\n", what.c_str(), describe(c).c_str());
}

// The key-script line that presses `key` n times, `gap` seconds apart,
// starting at `t`.
inline std::vector<std::string> repeated_key(double t, const std::string& key, int n,
                                             double gap = 0.05) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f %s", t + i * gap, key.c_str());
    lines.push_back(buf);
  }
  return lines;
}

}  // namespace run_test::receive
