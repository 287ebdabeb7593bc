// Shared pieces of the input and tone tests: a clean machine and program
// state, audio sources made from generated samples, a transmitted-audio WAV
// file read back, and the small measurements the tests make on audio.
#pragma once
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/modes.h"
#include "core/state.h"
#include "files/saving.h"
#include "input/detect.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/graph.h"
#include "pc/machine.h"
#include "radio/audio.h"
#include "radio/interface.h"
#include "station/state_registry.h"

namespace vorda::test {

inline constexpr double kPi = 3.14159265358979323846;

// Seconds of clock time to timer input clocks and back.
inline double clocks_of(double seconds) { return seconds * static_cast<double>(kTimerHz); }
inline double seconds_now() { return pc::now_seconds(); }

// A recording held in memory; silence outside it.
class VectorSource : public radio::AudioSource {
 public:
  VectorSource(std::vector<float> samples, double rate) : s_(std::move(samples)), rate_(rate) {}
  double sample_rate() const override { return rate_; }
  void read(int64_t first, size_t count, float* out) override {
    for (size_t i = 0; i < count; ++i) {
      const int64_t k = first + static_cast<int64_t>(i);
      out[i] = (k >= 0 && k < static_cast<int64_t>(s_.size())) ? s_[static_cast<size_t>(k)] : 0.f;
    }
  }
  int64_t length() const override { return static_cast<int64_t>(s_.size()); }
  int64_t available() const override { return length(); }
  const std::vector<float>& samples() const { return s_; }

 private:
  std::vector<float> s_;
  double rate_;
};

// Builds a recording from a frequency-versus-time function (phase continuous,
// amplitude 0.5); frequency 0 is silence.
inline std::vector<float> fm_recording(double seconds, double rate,
                                       const std::function<double(double)>& freq_at) {
  std::vector<float> out(static_cast<size_t>(seconds * rate));
  double phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double f = freq_at(static_cast<double>(i) / rate);
    phase += 2 * kPi * f / rate;
    if (phase > 2 * kPi) phase -= 2 * kPi;
    out[i] = f > 0 ? static_cast<float>(0.5 * std::sin(phase)) : 0.f;
  }
  return out;
}

// The program's state back to the start of a run, on a fresh machine.
inline void reset_program() {
  pc::reset_machine();
  reset_program_state();
  config.oploesn_x = 640;
  config.oploesn_y = 480;
  config.bus_speed = 10;
  core.delay_unit = 4;
}

// A box on the ports for the test's lifetime, with the transmitted audio
// going to a WAV file.
class Station {
 public:
  Station(int modemtype, std::unique_ptr<radio::AudioSource> source, const std::string& tx_wav = "",
          int tx_rate = 48000, const std::string& speaker_wav = "")
      : source_(std::move(source)) {
    config.modemtype = static_cast<uint8_t>(modemtype);
    config.Base = modemtype == 3 ? 0x3F8 : 0x378;
    if (config.IRQ_nr == 0) config.IRQ_nr = 4;
    if (config.baud == 0) config.baud = 9600;
    if (config.baandbredde == 0) config.baandbredde = 1;
    std::string error;
    if (!tx_wav.empty()) {
      tx_ = radio::open_file_sink(tx_wav, tx_rate, error);
      EXPECT_TRUE(tx_) << error;
    }
    if (!speaker_wav.empty()) {
      speaker_ = radio::open_file_sink(speaker_wav, tx_rate, error);
      EXPECT_TRUE(speaker_) << error;
    }
    radio::InterfaceSettings s;
    s.modemtype = modemtype;
    s.base = config.Base;
    s.irq = config.IRQ_nr;
    radio::attach_interface(s, source_.get(), tx_.get(), speaker_.get());
    // Tests end themselves; the headless end-of-input rule stays out.
    pc::set_input_end(INT64_MAX);
  }
  ~Station() { finish(); }
  // Flushes and closes the sinks (the files can be read afterwards).
  void finish() {
    if (done_) return;
    done_ = true;
    radio::detach_interface();
    if (tx_) tx_->finish();
    if (speaker_) speaker_->finish();
  }

 private:
  std::unique_ptr<radio::AudioSource> source_;
  std::unique_ptr<radio::AudioSink> tx_;
  std::unique_ptr<radio::AudioSink> speaker_;
  bool done_ = false;
};

inline std::string temp_path(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / "vorda_input_tests";
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

inline std::vector<float> read_wav(const std::string& path, double& rate) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << path;
  if (!f) return {};
  std::vector<float> all(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  rate = info.samplerate;
  std::vector<float> mono(static_cast<size_t>(info.frames));
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = all[i * static_cast<size_t>(info.channels)];
  return mono;
}

// A stretch of sound between silences: start and end in samples.
struct Burst {
  size_t start = 0, end = 0;
  double seconds(double rate) const { return static_cast<double>(end - start) / rate; }
};

// The sounding stretches of a file: runs of samples apart from silence, where
// silence is at least `gap` seconds of exact zeros (the sinks write exact
// silence while nothing sounds).
inline std::vector<Burst> bursts(const std::vector<float>& s, double rate, double gap = 0.0005) {
  std::vector<Burst> out;
  const size_t min_gap = static_cast<size_t>(gap * rate);
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::fabs(s[i]) < 1e-4f) ++i;
    if (i >= s.size()) break;
    Burst b{i, i};
    size_t zeros = 0;
    for (; i < s.size(); ++i) {
      if (std::fabs(s[i]) < 1e-4f) {
        if (++zeros > min_gap) break;
      } else {
        zeros = 0;
        b.end = i + 1;
      }
    }
    out.push_back(b);
  }
  return out;
}

// Mean frequency over [first, last) from the count and spacing of upward
// zero crossings.
inline double tone_frequency(const std::vector<float>& s, double rate, size_t first, size_t last) {
  double first_cross = -1, last_cross = -1;
  int n = 0;
  for (size_t i = first + 1; i < last && i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first_cross < 0) first_cross = t;
      last_cross = t;
      ++n;
    }
  }
  if (n < 2) return 0;
  return (n - 1) * rate / (last_cross - first_cross);
}

// Instantaneous frequency from a quadrature mix at `centre` and a moving
// average over `window` seconds; one value per sample (0 where silent).
inline std::vector<double> fm_track(const std::vector<float>& s, double rate, double centre,
                                    double window) {
  const size_t n = s.size();
  const size_t w = std::max<size_t>(1, static_cast<size_t>(window * rate));
  std::vector<double> i_(n), q_(n), out(n, 0.0);
  for (size_t k = 0; k < n; ++k) {
    const double a = 2 * kPi * centre * static_cast<double>(k) / rate;
    i_[k] = s[k] * std::cos(a);
    q_[k] = -s[k] * std::sin(a);
  }
  double si = 0, sq = 0, prev_phase = 0;
  for (size_t k = 0; k < n; ++k) {
    si += i_[k];
    sq += q_[k];
    if (k >= w) {
      si -= i_[k - w];
      sq -= q_[k - w];
    }
    const double phase = std::atan2(sq, si);
    double d = phase - prev_phase;
    while (d > kPi) d -= 2 * kPi;
    while (d < -kPi) d += 2 * kPi;
    prev_phase = phase;
    out[k] = (si * si + sq * sq) < 1e-6 ? 0 : centre + d * rate / (2 * kPi);
  }
  return out;
}

}  // namespace vorda::test
