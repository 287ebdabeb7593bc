// Demodulators of the interface boxes, evaluated on demand at one sample index.
//
// The program reads the boxes a few thousand times per second of audio, far
// less often than the audio is sampled, so every detector here is a finite
// window around the sample that is asked for: nothing is run per audio sample
// except where a box needs every sample (the comparator). A read earlier than
// the last one is answered the same way, from the sample cache's history.
//
// The windows are centred on the asked sample: a value at index i uses audio
// up to i + lookahead(). For a file that is free; for live audio the clock is
// held back by that much (the pacing limit).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "radio/audio.h"

namespace radio {

// A forward-moving window on a source with some history behind it.
class SampleCache {
 public:
  explicit SampleCache(AudioSource* source);
  double rate() const { return rate_; }
  // Samples first .. first + count - 1, zeros outside the audio. The pointer
  // stays valid until the next call.
  const float* get(int64_t first, size_t count);
  // Samples below this index are final (the whole file; what a live device
  // has delivered so far).
  int64_t final_end() const;

 private:
  AudioSource* source_;
  double rate_;
  std::vector<float> buffer_;
  int64_t start_ = 0;
  int64_t settled_end_ = 0;  // samples below this will not change any more
};

// Caches y(n) values of a filter by index, so that dense polls and
// overlapping windows compute each filtered sample once.
class FilteredCache {
 public:
  FilteredCache(SampleCache& samples, std::vector<float> taps);
  // Filtered samples first + k * stride for k = 0 .. count - 1 (centred FIR).
  const double* get(int64_t first, size_t count, int stride = 1);
  int half_length() const { return half_; }

 private:
  double compute(int64_t n, const float* x) const;
  SampleCache& samples_;
  std::vector<float> taps_;
  int half_;
  std::vector<int64_t> tag_;
  std::vector<double> value_;
  std::vector<double> out_;
};

// FM discriminator for 1000..2500 Hz audio.
//
// A real band-pass (900..2600 Hz) removes what lies outside the SSTV and fax
// band; the frequency then comes from the identity
//   y[n - L] + y[n + L] = 2 cos(2 pi f L / fs) y[n]
// that every sine obeys, solved in the least-squares sense over a short
// window (power weighted, so weak noisy stretches count less). Unlike the
// quadrature mixer, a real signal leaves no image behind to cause ripple at
// twice the tone, so the filters can be as short as the pixel allows.
class FmDiscriminator {
 public:
  explicit FmDiscriminator(SampleCache& samples);
  struct Reading {
    double freq_hz;  // 0 when there is no signal
    double power;    // mean square of the band-passed audio
    double misfit;   // 0 for a clean sine, towards 1 for noise
  };
  Reading at(int64_t i);       // picture window: settles within ~0.4 ms
  Reading sync_at(int64_t i);  // longer window for the 1200 Hz detector
  int64_t lookahead() const;
  int lag() const { return lag_; }

 private:
  Reading estimate(int64_t i, const std::vector<double>& window);
  FilteredCache filtered_;
  double rate_;
  int stride_;
  int lag_;
  std::vector<double> picture_window_, sync_window_;
  struct Last {
    int64_t index = INT64_MIN;
    Reading reading{};
  } picture_last_, sync_last_;
};

// Envelope of the 2400 Hz subcarrier (APT, WEFAX), from the identity
//   y[n]^2 - y[n - L] y[n + L] = A^2 sin^2(2 pi fc L / fs)
// for a sine of amplitude A at fc, again over a short window.
class AmDetector {
 public:
  explicit AmDetector(SampleCache& samples);
  double amplitude_at(int64_t i);  // peak amplitude of the subcarrier, 1 = full scale
  int64_t lookahead() const;

 private:
  FilteredCache filtered_;
  int stride_;
  int lag_;
  double scale_;
  std::vector<double> window_;
  int64_t last_index_ = INT64_MIN;
  double last_amplitude_ = 0;
};

// Comparator with hysteresis: a crossing is recognised when the audio has
// gone past the threshold on the other side, and is timed at the zero
// crossing just before that, interpolated between samples.
class ZeroCrossings {
 public:
  explicit ZeroCrossings(SampleCache& samples);
  // Times in clock ticks from the start of the audio (sample 0 = 0). The
  // first crossing strictly after t, or -1 when the audio holds no more (so
  // far: a live source may deliver more later).
  int64_t next_after(int64_t t);
  // Output of the comparator at time t: true after an upward crossing.
  bool high_at(int64_t t);

 private:
  void advance();  // processes the next block of audio
  double zero_position(int64_t z) const;  // in samples
  void record(int64_t zero_index, bool rising, int64_t now);
  static constexpr size_t kHistoryMask = 7;
  SampleCache& samples_;
  double rate_;
  std::vector<int64_t> times_;  // crossing times, rising and falling alternate
  std::vector<bool> rising_;
  size_t dropped_ = 0;         // crossings discarded from the front
  int64_t processed_ = 0;      // next sample to look at
  bool state_ = false;
  int64_t last_zero_ = -1;     // sample after the latest sign change
  // Where that sign change lies, worked out as soon as the sample after it
  // came in: a weak signal can take longer to pass the threshold than the
  // history holds samples, and the crossing is timed at this zero.
  int64_t timed_zero_ = -1;
  double timed_zero_position_ = 0;
  bool pending_ = false;       // a switching waits for one more sample
  int64_t pending_zero_ = 0;
  double history_[kHistoryMask + 1] = {};
  double prev_ = 0;
  double envelope_ = 0;
  // Input band-pass (the coupling of the box and the radio's audio passband):
  // keeps DC offsets and hiss from moving the switching points.
  double b0_, b2_, a1_, a2_;
  double z1_ = 0, z2_ = 0;
};

}  // namespace radio
