#include "radio/demod.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "pc/clock.h"

namespace radio {

namespace {

constexpr double kPi = std::numbers::pi;
using cdouble = std::complex<double>;

// How far behind the newest request the cache keeps audio; reads are
// normally forward, this covers the windows and a re-read of the last pixels.
constexpr int64_t kHistorySamples = 16384;
constexpr size_t kFillSamples = 16384;

// Plain complex products: the library's operator checks every result for
// the infinities of Annex G, which keeps the loops below from vectorising.
template <typename T>
inline std::complex<T> mul(std::complex<T> a, std::complex<T> b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

double blackman(double u) {  // u in -0.5..0.5
  const double a = 2 * kPi * (u + 0.5);
  return 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a);
}

int odd_length(double seconds, double rate) {
  return 2 * static_cast<int>(std::lround(seconds * rate / 2)) + 1;
}

// Hann weights for 2 * half + 1 points j = -half..half around a centre that
// lies shift (-0.5..0.5) points from point 0, so that an estimate belongs
// to the very sample it is asked for, not to the nearest decimated one.
// cos(2 pi u) for |u| <= 0.5 from a table, between its points on a line
// (to about 1e-6): every read weighs its window anew.
double cos_turns(double u) {
  constexpr int kPoints = 4096;
  static const std::vector<double> table = [] {
    std::vector<double> t(kPoints + 2);
    for (int k = 0; k <= kPoints + 1; ++k) t[static_cast<size_t>(k)] = std::cos(2 * kPi * (static_cast<double>(k) / kPoints - 0.5));
    return t;
  }();
  const double x = (std::clamp(u, -0.5, 0.5) + 0.5) * kPoints;
  const int k = std::min(static_cast<int>(x), kPoints - 1);
  const double f = x - k;
  return table[static_cast<size_t>(k)] * (1 - f) + table[static_cast<size_t>(k + 1)] * f;
}

const std::vector<double>& hann_weights(int half, double shift, std::vector<double>& store) {
  store.resize(static_cast<size_t>(2 * half + 1));
  for (int j = -half; j <= half; ++j)
    store[static_cast<size_t>(j + half)] = 0.5 + 0.5 * cos_turns((j - shift) / (2 * half + 2));
  return store;
}

// The energy of z[0..n) on each bin of a grid into power, and the strongest
// bin (the first of equals).
int grid_powers(const cfloat* z, const GridRotations& grid, std::vector<double>& power) {
  typedef float lanes __attribute__((vector_size(GridRotations::kLanes * sizeof(float))));
  constexpr int kLanes = GridRotations::kLanes;
  const int bins = grid.bins(), n = grid.points();
  const size_t stride = static_cast<size_t>(grid.stride());
  power.resize(static_cast<size_t>(bins));
  for (int b0 = 0; b0 < bins; b0 += kLanes) {
    lanes re = {}, im = {};
    const float* rr = grid.re() + b0;
    const float* ri = grid.im() + b0;
    for (int k = 0; k < n; ++k) {
      lanes a, b;
      std::memcpy(&a, rr + static_cast<size_t>(k) * stride, sizeof a);
      std::memcpy(&b, ri + static_cast<size_t>(k) * stride, sizeof b);
      const float zr = z[k].real(), zi = z[k].imag();
      // The terms of mul(z, rotation), added as a bin-by-bin loop adds them.
      re += zr * a - zi * b;
      im += zr * b + zi * a;
    }
    for (int j = 0; j < kLanes && b0 + j < bins; ++j)
      power[static_cast<size_t>(b0 + j)] = static_cast<double>(re[j]) * re[j] + static_cast<double>(im[j]) * im[j];
  }
  int top = 0;
  for (int b = 1; b < bins; ++b)
    if (power[static_cast<size_t>(b)] > power[static_cast<size_t>(top)]) top = b;
  return top;
}

// The decimated signals run at about this rate whatever the input's rate:
// the band they carry is a few kHz wide, and every estimate then costs the
// same at 8 kHz and at 96 kHz.
constexpr double kBasebandRate = 5512.5;
// The subcarrier's envelope changes at up to 2080 words a second and the
// satellites' screens read it about as often; its samples stay twice as dense.
constexpr double kAmBasebandRate = 11025;

// Below this mean square the band holds no signal worth measuring (about
// -67 dBFS): digital silence, a disconnected input.
constexpr double kSilencePower = 1e-7;

// In-place radix-2 FFT (size a power of two; twiddles e^(-i 2 pi k / n)
// for k below n / 2).
void fft(std::vector<cdouble>& a, const std::vector<cdouble>& twiddles) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const size_t stride = n / len;
    for (size_t i = 0; i < n; i += len)
      for (size_t k = 0; k < len / 2; ++k) {
        const cdouble u = a[i + k], v = mul(a[i + k + len / 2], twiddles[k * stride]);
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
  }
}

// Where a peak between three equally spaced points lies, -0.5..0.5 from the
// middle one: a parabola through the logarithms (exact for a Gaussian, close
// for the main lobe of a Hann window), or through the values themselves.
double peak_offset(double a, double b, double c, bool logarithmic) {
  if (logarithmic) {
    if (a <= 0 || b <= 0 || c <= 0) return 0;
    a = std::log(a);
    b = std::log(b);
    c = std::log(c);
  }
  const double den = a - 2 * b + c;
  if (den >= 0) return 0;
  return std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
}

}  // namespace

void GridRotations::resize(int bins, int n) {
  bins_ = bins;
  n_ = n;
  stride_ = (bins + kLanes - 1) / kLanes * kLanes;
  // The lanes past the last bin stay zero and are never read back.
  re_.assign(static_cast<size_t>(stride_) * static_cast<size_t>(n), 0.0f);
  im_.assign(static_cast<size_t>(stride_) * static_cast<size_t>(n), 0.0f);
}

const std::vector<double>& HannWindows::get(int half, double shift) {
  for (Entry& e : entries_)
    if (e.half == half && e.shift == shift) return e.w;
  Entry& e = entries_[next_];
  next_ = (next_ + 1) % 4;
  e.half = half;
  e.shift = shift;
  hann_weights(half, shift, e.w);
  return e.w;
}

// ---------------------------------------------------------------- samples

SampleCache::SampleCache(AudioSource* source) : source_(source), rate_(source->sample_rate()) {}

const float* SampleCache::get(int64_t first, size_t count) {
  const int64_t end = first + static_cast<int64_t>(count);
  if (first >= start_ && end <= settled_end_) return buffer_.data() + (first - start_);
  if (live() && first >= final_end()) {
    // Beyond what a live device has delivered: silence for now, without
    // reading the device again for every request.
    zeros_.assign(count, 0.0f);
    return zeros_.data();
  }
  // Refill with history behind the request and room ahead of it.
  start_ = first - kHistorySamples;
  const size_t size = count + static_cast<size_t>(kHistorySamples) + kFillSamples;
  buffer_.resize(size);
  source_->read(start_, size, buffer_.data());
  // Live audio that has not arrived reads as zeros now but will change, so
  // only what has arrived is kept; the rest is read again next time.
  settled_end_ = std::min<int64_t>(start_ + static_cast<int64_t>(size),
                                   source_->length() >= 0 ? INT64_MAX : source_->available());
  return buffer_.data() + (first - start_);
}

int64_t SampleCache::final_end() const {
  const int64_t length = source_->length();
  return length >= 0 ? length : source_->available();
}

// ---------------------------------------------------------------- baseband

namespace {
constexpr size_t kBasebandCache = 8192;  // values kept, a power of two
}  // namespace

Baseband::Baseband(SampleCache& samples, double centre_hz, double cutoff_hz, double filter_seconds,
                   double rate_hz, const std::vector<double>& mirror_zeros)
    : samples_(samples),
      input_rate_(samples.rate()),
      centre_(centre_hz),
      decimation_(std::max(1, static_cast<int>(std::lround(samples.rate() / rate_hz)))),
      tag_(kBasebandCache, INT64_MIN),
      value_(2 * kBasebandCache) {
  rate_ = input_rate_ / decimation_;
  // A real tone at f leaves its mirror at -f, f + centre below 0 Hz in z,
  // where a short low-pass does not reach far into its stop band. For each
  // tone in mirror_zeros the low-pass is the mean of two copies of itself
  // half a period of that distance apart, which puts a zero on the tone's
  // mirror and keeps the filter nearly as short in time as a single sinc.
  // (At a low input rate a mirror folds about half the rate.)
  std::vector<double> shifts{0.0};
  for (double tone : mirror_zeros) {
    const double mirror = std::fabs(std::remainder(tone + centre_hz, input_rate_));
    const double spread = 0.5 / mirror;
    std::vector<double> next;
    for (double sh : shifts) {
      next.push_back(sh - spread / 2);
      next.push_back(sh + spread / 2);
    }
    shifts = next;
  }
  const double extent = *std::max_element(shifts.begin(), shifts.end()) * 2;
  const int n = odd_length(filter_seconds + extent, input_rate_);
  half_ = n / 2;
  const double support = filter_seconds / 2;
  auto prototype = [&](double t) {
    if (std::fabs(t) >= support) return 0.0;
    const double sinc = t == 0 ? 2 * cutoff_hz : std::sin(2 * kPi * cutoff_hz * t) / (kPi * t);
    return sinc * blackman(t / (2 * support));
  };
  // Tap j multiplies input n - half + j, i.e. k = half - j samples back.
  std::vector<double> h(static_cast<size_t>(n));
  double gain = 0;
  for (int j = 0; j < n; ++j) {
    const double t = (half_ - j) / input_rate_;
    for (double sh : shifts) h[static_cast<size_t>(j)] += prototype(t - sh);
    gain += h[static_cast<size_t>(j)];
  }
  mixer_cycles_ = centre_ * decimation_ / input_rate_;
  mixer_low_.resize(1 << kMixerBits);
  for (size_t k = 0; k < mixer_low_.size(); ++k)
    mixer_low_[k] = std::polar(1.0f, static_cast<float>(-2 * kPi * std::fmod(mixer_cycles_ * static_cast<double>(k), 1.0)));
  taps_re_.resize(static_cast<size_t>(n));
  taps_im_.resize(static_cast<size_t>(n));
  tap_energy_ = 0;
  for (int j = 0; j < n; ++j) {
    // Twice the gain: a real sine of amplitude A leaves A/2 on each side of
    // 0 Hz, and z keeps one side; |z| is then the sine's amplitude.
    const double v = 2 * h[static_cast<size_t>(j)] / gain;
    const double a = 2 * kPi * centre_ * (half_ - j) / input_rate_;
    taps_re_[static_cast<size_t>(j)] = static_cast<float>(v * std::cos(a));
    taps_im_[static_cast<size_t>(j)] = static_cast<float>(v * std::sin(a));
    tap_energy_ += v * v;
  }
}

cfloat Baseband::compute(int64_t m, const float* x) {
  // Eight running sums let the compiler use vector registers.
  float re[8] = {}, im[8] = {};
  const size_t n = taps_re_.size(), blocks = n / 8 * 8;
  for (size_t k = 0; k < blocks; k += 8)
    for (size_t j = 0; j < 8; ++j) {
      re[j] += taps_re_[k + j] * x[k + j];
      im[j] += taps_im_[k + j] * x[k + j];
    }
  float sr = 0, si = 0;
  for (size_t k = blocks; k < n; ++k) {
    sr += taps_re_[k] * x[k];
    si += taps_im_[k] * x[k];
  }
  for (size_t j = 0; j < 8; ++j) {
    sr += re[j];
    si += im[j];
  }
  // Down by the centre frequency at input sample n = m * decimation:
  // e^(-i 2 pi a m) as the product of a turn for the high part of m (kept
  // while m stays in one block) and one from a table for the low part.
  const int64_t high = m >> kMixerBits;
  if (high != mixer_high_) {
    mixer_high_ = high;
    const double cycles = std::fmod(mixer_cycles_ * static_cast<double>(high << kMixerBits), 1.0);
    mixer_turn_ = std::polar(1.0f, static_cast<float>(-2 * kPi * cycles));
  }
  const cfloat turn = mixer_turn_ * mixer_low_[static_cast<size_t>(m & ((1 << kMixerBits) - 1))];
  return mul(cfloat(sr, si), turn);
}

double Baseband::gain_at(double hz) const {
  // z keeps a real tone of amplitude A at A times this (1 at the centre).
  std::complex<double> acc = 0;
  const int n = static_cast<int>(taps_re_.size());
  for (int j = 0; j < n; ++j)
    acc += std::complex<double>(taps_re_[static_cast<size_t>(j)], taps_im_[static_cast<size_t>(j)]) *
           std::polar(1.0, -2 * kPi * hz * (half_ - j) / input_rate_);
  return std::abs(acc) / 2;
}

int64_t Baseband::settled_end() const {
  // A value whose filter reaches past what a live device has delivered was
  // computed from zeros standing in for audio still to come: it must be
  // computed again once that audio is there, never kept.
  if (!samples_.live()) return INT64_MAX;
  const int64_t delivered = samples_.final_end();
  const int64_t last_tap = static_cast<int64_t>(taps_re_.size()) - half_;  // past the centre, +1
  const int64_t below = delivered - last_tap;  // centres whose last tap was delivered
  const int64_t floor = below >= 0 ? below / decimation_ : -((-below + decimation_ - 1) / decimation_);
  return floor + 1;
}

void Baseband::store(int64_t m, cfloat z, bool keep) {
  // Each value sits twice, kBasebandCache apart, so that every window up to
  // the ring's size lies in one piece and is handed out where it is.
  const size_t slot = static_cast<size_t>(m) & (kBasebandCache - 1);
  tag_[slot] = keep ? m : INT64_MIN;
  value_[slot] = z;
  value_[slot + kBasebandCache] = z;
}

cfloat Baseband::value(int64_t m) {
  const size_t slot = static_cast<size_t>(m) & (kBasebandCache - 1);
  if (tag_[slot] == m) return value_[slot];
  const cfloat z = compute(m, samples_.get(m * decimation_ - half_, taps_re_.size()));
  if (m < settled_end()) store(m, z, true);
  return z;
}

const cfloat* Baseband::get(int64_t first, size_t count) {
  const size_t mask = kBasebandCache - 1;
  const size_t first_slot = static_cast<size_t>(first) & mask;
  // Most windows were read before, in part or whole: only what is missing
  // reads the audio.
  size_t i = 0;
  while (i < count && i < kBasebandCache && tag_[(first_slot + i) & mask] == first + static_cast<int64_t>(i)) ++i;
  if (i == count) return value_.data() + first_slot;
  const size_t span = (count - 1) * static_cast<size_t>(decimation_) + taps_re_.size();
  const float* x = samples_.get(first * decimation_ - half_, span);
  const int64_t settled = settled_end();
  if (count > kBasebandCache) {
    // Wider than the ring: a copy of its own.
    out_.resize(count);
    for (size_t k = 0; k < count; ++k) {
      const int64_t m = first + static_cast<int64_t>(k);
      const size_t slot = static_cast<size_t>(m) & mask;
      out_[k] = tag_[slot] == m ? value_[slot] : compute(m, x + k * static_cast<size_t>(decimation_));
    }
    return out_.data();
  }
  for (; i < count; ++i) {
    const int64_t m = first + static_cast<int64_t>(i);
    const size_t slot = static_cast<size_t>(m) & mask;
    // A value still waiting for its audio stands in the window but is not
    // kept: its slot reads as empty and the value is computed again.
    if (tag_[slot] != m) store(m, compute(m, x + i * static_cast<size_t>(decimation_)), m < settled);
  }
  return value_.data() + first_slot;
}

// ---------------------------------------------------------------- noise

namespace {
constexpr double kNoiseLowHz = 350, kNoiseLowTopHz = 950;
constexpr double kSignalLowHz = 1050, kSignalHighHz = 2450;
constexpr double kNoiseSmoothingSeconds = 1.0;
constexpr int kNoiseBlockStride = 4;
constexpr size_t kNoiseSteps = 256;  // estimates kept for reads a little behind
}  // namespace

NoiseMeter::NoiseMeter(SampleCache& samples) : samples_(samples), rate_(samples.rate()) {
  block_ = 64;
  while (block_ < 0.02 * rate_) block_ *= 2;
  window_.resize(static_cast<size_t>(block_));
  window_energy_ = 0;
  for (int k = 0; k < block_; ++k) {
    window_[static_cast<size_t>(k)] = 0.5 - 0.5 * std::cos(2 * kPi * k / block_);
    window_energy_ += window_[static_cast<size_t>(k)] * window_[static_cast<size_t>(k)];
  }
  spectrum_.resize(static_cast<size_t>(block_));
  twiddles_.resize(static_cast<size_t>(block_ / 2));
  for (int k = 0; k < block_ / 2; ++k) twiddles_[static_cast<size_t>(k)] = std::polar(1.0, -2 * kPi * k / block_);
  const double bin_hz = rate_ / block_;
  noise_first_ = static_cast<int>(std::ceil(kNoiseLowHz / bin_hz));
  noise_last_ = std::min(static_cast<int>(std::floor(kNoiseLowTopHz / bin_hz)), block_ / 2 - 1);
  signal_first_ = static_cast<int>(std::ceil(kSignalLowHz / bin_hz));
  signal_last_ = std::min(static_cast<int>(std::floor(kSignalHighHz / bin_hz)), block_ / 2 - 1);
  band_.reserve(static_cast<size_t>(std::max(1, noise_last_ - noise_first_ + 1)));
}

void NoiseMeter::process_block() {
  const float* x = samples_.get(next_block_, static_cast<size_t>(block_));
  for (int k = 0; k < block_; ++k) spectrum_[static_cast<size_t>(k)] = window_[static_cast<size_t>(k)] * x[k];
  fft(spectrum_, twiddles_);
  // One-sided power density of bin k.
  auto density = [&](int k) { return 2 * std::norm(spectrum_[static_cast<size_t>(k)]) / (rate_ * window_energy_); };
  band_.clear();
  for (int k = noise_first_; k <= noise_last_; ++k) band_.push_back(density(k));
  // The median of an exponential distribution is ln 2 of its mean; a tone
  // or a sideband in one bin does not move it.
  std::nth_element(band_.begin(), band_.begin() + static_cast<std::ptrdiff_t>(band_.size() / 2), band_.end());
  const double n0 = band_.empty() ? 0 : band_[band_.size() / 2] / std::numbers::ln2;
  double band = 0;
  for (int k = signal_first_; k <= signal_last_; ++k) band += density(k);
  band *= rate_ / block_;
  const double signal = std::max(0.0, band - n0 * (kSignalHighHz - kSignalLowHz));
  if (!primed_) {
    n0_ = n0;
    signal_ = signal;
    primed_ = true;
  } else {
    const double a = std::min(1.0, kNoiseBlockStride * block_ / (kNoiseSmoothingSeconds * rate_));
    n0_ += a * (n0 - n0_);
    signal_ += a * (signal - signal_);
  }
  Estimate e;
  e.n0 = n0_;
  if (n0_ <= 1e-14) {
    e.snr_db = 60;  // digital silence or a perfect signal: nothing to smooth away
  } else {
    e.snr_db = std::clamp(10 * std::log10(std::max(signal_, 1e-14) / (n0_ * 3000)), -20.0, 60.0);
  }
  steps_.push_back({next_block_ + block_, e});
  if (steps_.size() > kNoiseSteps) steps_.pop_front();
  // A block in four is plenty for a figure smoothed over a quarter second.
  next_block_ += kNoiseBlockStride * block_;
}

NoiseMeter::Estimate NoiseMeter::at(int64_t i) {
  const int64_t limit = std::min(i, samples_.final_end());
  while (next_block_ + block_ <= limit) process_block();
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
    if (it->end <= i) return it->estimate;
  // Before the first block ends nothing is known yet; a read further back
  // than the kept estimates gets the oldest.
  return steps_.empty() || i < block_ ? Estimate{} : steps_.front().estimate;
}

// ---------------------------------------------------------------- tones

namespace {
constexpr double kToneMeterWindowSeconds = 2e-3;
constexpr double kToneMeterSpanSeconds = 0.5;
constexpr double kToneMeterLowHz = 1050, kToneMeterHighHz = 2450;
constexpr double kToneMeterQuantile = 0.9;
constexpr int kToneMeterEvery = 8;  // windows between estimates
}  // namespace

ToneMeter::ToneMeter(Baseband& baseband) : bb_(baseband) {
  const double fw = bb_.rate();
  n_ = std::max(4, static_cast<int>(std::lround(kToneMeterWindowSeconds * fw)));
  // A quarter of the window's resolution apart: an off-grid tone loses at
  // most a twentieth of its share.
  const double step = 0.25 * fw / n_;
  bins_ = static_cast<int>(std::ceil((kToneMeterHighHz - kToneMeterLowHz) / step)) + 1;
  rotation_.resize(bins_, n_);
  for (int b = 0; b < bins_; ++b)
    for (int k = 0; k < n_; ++k)
      rotation_.set(b, k, cfloat(std::polar(1.0, -2 * kPi * (kToneMeterLowHz + b * step - bb_.centre()) * k / fw)));
  // At the middle of the band it watches; the filter's gain differs by a
  // few per cent across it.
  const double g2 = bb_.gain_at(0.5 * (kToneMeterLowHz + kToneMeterHighHz)) *
                    bb_.gain_at(0.5 * (kToneMeterLowHz + kToneMeterHighHz));
  const double per_value = bb_.noise_power(1.0);
  noise_share_ = 2 * fw * g2 / per_value;
  snr_scale_ = per_value / (2 * 3000.0 * g2);
}

void ToneMeter::process_window() {
  const cfloat* z = bb_.get(next_m_, static_cast<size_t>(n_));
  next_m_ += n_;
  double e = 0;
  for (int k = 0; k < n_; ++k) e += std::norm(z[k]);
  const int top = grid_powers(z, rotation_, power_);
  // The peak between the grid points, from a parabola through the
  // logarithms: a clean tone's share must come out as nearly 1, and a few
  // per cent lost between the points would read as 12 dB of noise.
  double best = power_[static_cast<size_t>(top)];
  if (top > 0 && top + 1 < bins_ && best > 0) {
    const double a = std::log(std::max(power_[static_cast<size_t>(top - 1)], 1e-30)), b = std::log(best),
                 c = std::log(std::max(power_[static_cast<size_t>(top + 1)], 1e-30));
    const double den = a - 2 * b + c;
    if (den < 0) {
      const double d = std::clamp(0.5 * (a - c) / den, -0.5, 0.5);
      best = std::exp(b - 0.25 * (a - c) * d);
    }
  }
  if (e / n_ <= kSilencePower) return;  // no signal: nothing to learn
  add_share(static_cast<float>(best / (n_ * e)));
  const size_t keep = static_cast<size_t>(kToneMeterSpanSeconds * bb_.rate() / n_);
  while (shares_.size() > keep) drop_oldest_share();
  // Every few windows, and at every one while there are few.
  if (++since_estimate_ < kToneMeterEvery && shares_.size() >= static_cast<size_t>(kToneMeterEvery)) return;
  since_estimate_ = 0;
  const size_t q =
      std::min(shares_.size() - 1, static_cast<size_t>(kToneMeterQuantile * static_cast<double>(shares_.size())));
  double r;
  if (nan_shares_ == 0) {
    r = sorted_shares_[q];
  } else {
    std::vector<float> v(shares_.begin(), shares_.end());
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(q), v.end());
    r = v[q];
  }
  // As inside a sync: noise of (1 - r) / r against the tone, less what the
  // noise leaves on the tone's own bin.
  const double noise_to_tone = (1 - r) / std::max(r - noise_share_ / n_, 1e-9);
  const double snr = noise_to_tone > 0 ? 10 * std::log10(snr_scale_ / noise_to_tone) : 60.0;
  steps_.push_back({next_m_, std::clamp(snr, -20.0, 60.0)});
  if (steps_.size() > 64) steps_.pop_front();
}

void ToneMeter::add_share(float v) {
  shares_.push_back(v);
  if (std::isnan(v))
    ++nan_shares_;
  else
    sorted_shares_.insert(std::upper_bound(sorted_shares_.begin(), sorted_shares_.end(), v), v);
}

void ToneMeter::drop_oldest_share() {
  const float v = shares_.front();
  shares_.pop_front();
  if (std::isnan(v))
    --nan_shares_;
  else
    sorted_shares_.erase(std::lower_bound(sorted_shares_.begin(), sorted_shares_.end(), v));
}

double ToneMeter::snr_at(int64_t i) {
  const int64_t m = i / bb_.decimation();
  const int64_t limit = std::min(m, (bb_.final_end() - bb_.half_length()) / bb_.decimation());
  // Asked again after a long while (the line syncs stopped after a whole
  // picture): only the windows of the span still count, so the ones before
  // it are passed over instead of measured.
  const int64_t span = static_cast<int64_t>(kToneMeterSpanSeconds * bb_.rate()) + 2 * kToneMeterEvery * n_;
  if (limit - next_m_ > 2 * span) {
    next_m_ += (limit - span - next_m_) / n_ * n_;
    shares_.clear();
    sorted_shares_.clear();
    nan_shares_ = 0;
    since_estimate_ = 0;
  }
  while (next_m_ + n_ <= limit) process_window();
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
    if (it->end_m <= m) return it->snr;
  return 60;
}

// ---------------------------------------------------------------- sync

namespace {
constexpr double kSyncHz = 1200;
constexpr double kLeaderHz = 1900;
// Matched to the shortest line sync (Martin 4.862 ms, B/W 5 ms).
constexpr double kSyncWindowSeconds = 4.4e-3;
// Thresholds on q, the window's energy at the sync frequency against what
// the noise alone leaves there (1 on average), and r, the share of all the
// window's energy that lies at the sync frequency (1 for a pure tone; a tone
// 100 Hz away leaves 0.48, black at 1500 Hz 0.04). A pulse must reach the
// high ones somewhere; it extends while it stays above the low ones.
constexpr double kQHigh = 8.5, kQLow = 3.4;
constexpr double kRHigh = 0.42, kRLow = 0.15;
constexpr double kGapSeconds = 3.0e-3;      // dropouts inside a pulse
constexpr double kValidateSeconds = 10e-3;  // of a pulse's start tells its frequency
constexpr double kMinPulseSeconds = 2e-3;
constexpr double kRejoinSeconds = 5e-3;
// A pulse is judged this long after the matched filter first hears it: a
// 5 ms line sync has then passed whole into its window.
constexpr double kJudgeSeconds = kSyncWindowSeconds / 2 + 5.5e-3;
// A tone that goes on for longer than a line sync is judged again and again
// on its latest 3..10 ms (a sweep through the band, header bits).
constexpr double kMonitorStepSeconds = 1e-3;
constexpr double kMonitorShortest = 3e-3, kMonitorLongest = 10e-3;
constexpr double kMonitorCleanQ = 300;  // about 25 dB over the noise in the window
constexpr double kMonitorCleanShare = 0.9;
constexpr int kTentativeChecks = 5;
// A pulse is a sync when its own frequency lies this close to 1200 Hz plus
// the offset: 1100 and 1300 Hz header bits stay outside.
constexpr double kSyncToleranceHz = 80;
// Line syncs of another frequency that can teach the offset when no header
// was heard: short pulses within this of 1200 Hz.
constexpr double kAcquireSpanHz = 140;
constexpr double kLineSyncMaxSeconds = 15e-3;
constexpr double kAcquireAgreeHz = 25;
constexpr double kMaxOffsetHz = 150;
// The output is high from the pulse's start to its end, both this much late,
// as the interface's sync line always was.
constexpr double kOutputDelaySeconds = 0.5e-3;
constexpr double kSyncsHeardSeconds = 3;
constexpr double kOffsetTimeoutSeconds = 10;
// The leader: a steady tone for at least this long, within this of 1900 Hz,
// then the start bit at 1200 Hz.
constexpr double kLeaderStepSeconds = 10e-3, kLeaderWindowSeconds = 10e-3;
// The two 300 ms leaders of a header with the 10 ms break between them, which
// the tracker rides over: no line of a picture holds one tone that long (a
// Scottie DX colour scan lasts 345 ms, and a sync follows it as a break
// follows a leader).
constexpr double kLeaderMinSeconds = 0.5, kLeaderSpanHz = 200, kLeaderSteadyHz = 40;
constexpr double kLeaderShare = 0.3;
constexpr double kBreakBelowLeaderHz = 700;
constexpr double kLeaderLagSeconds = 40e-3;
constexpr size_t kKeepPulses = 256, kKeepOffsets = 64;
// The flywheel: line periods it locks to, how far a sync may lie from where
// the period puts it, and how much of that it believes.
constexpr double kShortestLineSeconds = 0.06, kLongestLineSeconds = 1.2;
constexpr double kFlywheelToleranceSeconds = 3e-3;
constexpr double kPhaseGain = 0.3, kPeriodGain = 0.05;
constexpr int kMaxFills = 3;  // missing syncs put in, in a row
// A signal there at all: the band's energy over 20 ms against the noise alone.
constexpr double kSignalCheckSeconds = 20e-3, kSignalOverNoise = 1.3;
}  // namespace

SyncDetector::SyncDetector(Baseband& baseband, NoiseMeter& noise)
    : bb_(baseband), noise_(noise), fw_(baseband.rate()), d_(baseband.decimation()) {
  half_window_ = std::max(2, static_cast<int>(std::lround(kSyncWindowSeconds / 2 * fw_)));
  gap_points_ = static_cast<int>(std::lround(kGapSeconds * fw_));
  leader_step_ = std::max<int64_t>(1, static_cast<int64_t>(std::lround(kLeaderStepSeconds * fw_)));
  leader_lag_ = static_cast<int64_t>(std::lround(kLeaderLagSeconds * fw_));
  offsets_.push_back({INT64_MIN, 0.0});
  set_band_width(1.0);
  // White noise of density n0 puts noise_power(n0) into every value of z
  // and 2 n0 fw g^2 into |sum|^2 / n at the sync tone (g the filter's gain
  // there); a tone of amplitude A puts A^2 g^2 there and has A^2 / 2 of
  // power in the audio.
  const double per_value = bb_.noise_power(1.0);
  sync_gain2_ = bb_.gain_at(kSyncHz) * bb_.gain_at(kSyncHz);
  tone_noise_share_ = 2 * fw_ * sync_gain2_ / per_value;
  snr_scale_ = per_value / (2 * 3000.0 * sync_gain2_);
}

int64_t SyncDetector::lookahead() const {
  // Answers about a sample wait for the judgement of a pulse that starts
  // there and for the gap that ends one; the matched filter reads half a
  // window further, and the baseband filter a little more.
  return static_cast<int64_t>(std::ceil(answer_delay_seconds() * fw_ + half_window_ + 2)) * d_ +
         bb_.half_length();
}

double SyncDetector::tone_ratio(int64_t first, int64_t last, double hz) {
  const size_t n = static_cast<size_t>(last - first + 1);
  const cfloat* z = bb_.get(first, n);
  const double w = -2 * kPi * (hz - bb_.centre()) / fw_;
  cdouble acc = 0, step = std::polar(1.0, w), rot = 1;
  double e = 0;
  for (size_t k = 0; k < n; ++k) {
    acc += mul(cdouble(z[k]), rot);
    rot = mul(rot, step);
    e += std::norm(z[k]);
  }
  return e > 0 ? std::norm(acc) / (static_cast<double>(n) * e) : 0;
}

// The frequency of the strongest tone within centre +- span over z[first..last],
// from the energy on a grid a quarter of the resolution apart, refined
// between the grid points.
double SyncDetector::tone_frequency(int64_t first, int64_t last, double centre_hz, double span_hz) {
  const size_t n = static_cast<size_t>(last - first + 1);
  const cfloat* z = bb_.get(first, n);
  const std::vector<cfloat> values(z, z + n);
  const double step_hz = 0.25 * fw_ / static_cast<double>(n);
  const int bins = 2 * static_cast<int>(std::ceil(span_hz / step_hz)) + 1;
  const double first_hz = centre_hz - step_hz * (bins / 2);
  std::vector<double> power(static_cast<size_t>(bins));
  for (int b = 0; b < bins; ++b) {
    const double w = -2 * kPi * (first_hz + b * step_hz - bb_.centre()) / fw_;
    const cdouble step = std::polar(1.0, w);
    cdouble acc = 0, rot = 1;
    for (size_t k = 0; k < n; ++k) {
      acc += mul(cdouble(values[k]), rot);
      rot = mul(rot, step);
    }
    power[static_cast<size_t>(b)] = std::norm(acc);
  }
  const int best = static_cast<int>(std::max_element(power.begin(), power.end()) - power.begin());
  double d = 0;
  if (best > 0 && best + 1 < bins)
    d = peak_offset(power[static_cast<size_t>(best - 1)], power[static_cast<size_t>(best)],
                    power[static_cast<size_t>(best + 1)], false);
  return first_hz + (best + d) * step_hz;
}

void SyncDetector::set_offset(double hz, int64_t from_m) {
  hz = std::clamp(hz, -kMaxOffsetHz, kMaxOffsetHz);
  offset_ = hz;
  offsets_.push_back({from_m, hz});
  if (offsets_.size() > kKeepOffsets) offsets_.pop_front();
  sums_valid_from_ = INT64_MIN;  // the matched filter moves to the new frequency
}

// Where the window's energy crosses half the pulse's level, rising and
// falling: with the window overlapping the pulse by a fraction u the energy
// grows as u^2, so half the level is reached 0.207 windows after the
// pulse's start (and before its end). The level is first the maximum, then
// the median where the window lies inside the pulse: the maximum of a long
// pulse in noise lies well above it.
void SyncDetector::pulse_edges(int64_t first, int64_t last, bool ended, double& rise, double& fall) const {
  const size_t count = region_q_.size();
  const int n = 2 * half_window_ + 1;
  const size_t end_index = static_cast<size_t>(std::min<int64_t>(last - first, static_cast<int64_t>(count) - 1));
  double level = region_peak_s_;
  for (int pass = 0; pass < 2; ++pass) {
    const double half = 0.5 * level;
    size_t j = 0;
    while (j < count && region_q_[j] < half) ++j;
    rise = static_cast<double>(first);
    if (j > 0 && j < count)
      rise = first + (j - 1) + (half - region_q_[j - 1]) / (region_q_[j] - region_q_[j - 1]);
    fall = static_cast<double>(last);
    if (ended) {
      size_t k = end_index;
      while (k > 0 && region_q_[k] < half) --k;
      fall = static_cast<double>(first + static_cast<int64_t>(k));
      if (k + 1 < count && region_q_[k] > region_q_[k + 1])
        fall += (region_q_[k] - half) / (region_q_[k] - region_q_[k + 1]);
    }
    const double inner_from = rise + 0.293 * n - first, inner_to = fall - 0.293 * n - first;
    std::vector<float> inner;
    for (double x = std::ceil(inner_from); x <= inner_to && x < static_cast<double>(count); x += 1)
      if (x >= 0) inner.push_back(region_q_[static_cast<size_t>(x)]);
    if (inner.empty()) return;
    std::nth_element(inner.begin(), inner.begin() + static_cast<std::ptrdiff_t>(inner.size() / 2), inner.end());
    level = inner[inner.size() / 2];
  }
}

// A pulse heard up to the flywheel's tolerance late is still judged before
// anyone is told about its start.
double SyncDetector::answer_delay_seconds() {
  return std::max(kJudgeSeconds + kFlywheelToleranceSeconds, kSyncWindowSeconds / 2 + kGapSeconds) + 1e-3;
}

void SyncDetector::set_band_width(double share) {
  band_width_ = share;
  asked_i_ = INT64_MIN;
  // A tone at the edge of a band wider than the factory's leaves less of
  // its energy on 1200 Hz than the thresholds ask for: they come down with
  // it, to four fifths of what an edge tone leaves (a wider band passes
  // more noise, as a real one would).
  const double edge = std::max(band_width_, 1.0) * kSyncToleranceHz * kSyncWindowSeconds;
  const double sinc = std::sin(kPi * edge) / (kPi * edge);
  r_high_ = std::min(kRHigh, 0.8 * sinc * sinc);
  r_low_ = kRLow * r_high_ / kRHigh;
}

int64_t SyncDetector::answer_points() const {
  return static_cast<int64_t>(std::ceil(answer_delay_seconds() * fw_)) + 1;
}

bool SyncDetector::in_band(double hz) const {
  return band_width_ > 0 && std::fabs(hz - (kSyncHz + offset_)) <= kSyncToleranceHz * band_width_;
}

// The first judgement of a pulse, on what has been heard of it by m.
void SyncDetector::judge(int64_t m, bool ended) {
  if (region_peak_q_ < kQHigh || region_peak_r_ < r_high_) {
    if (ended) {
      region_state_ = Region::rejected;
      fill_in_place_of(region_first_);
    } else if (locked_ && fly_fills_ == 0) {
      // Too weak to judge yet where the train wants its sync: the missing
      // one goes in now, while it can still be heard in time; should the
      // pulse grow into a sync after all, it joins it.
      fill_in_place_of(region_first_);
    }
    return;  // may still grow into a pulse
  }
  const int n = 2 * half_window_ + 1;
  // A short pulse whose energy has already fallen away is judged whole.
  const bool over = ended || m - region_last_ > static_cast<int64_t>(1e-3 * fw_);
  double rise, fall;
  pulse_edges(region_first_, region_last_, over, rise, fall);
  region_start_ = rise - 0.207 * n;
  // The frequency from inside the pulse, clear of the tones around it.
  const double known_end = over ? fall + 0.207 * n : static_cast<double>(m + half_window_);
  const int64_t a = static_cast<int64_t>(std::ceil(region_start_ + 0.5e-3 * fw_));
  const int64_t b = std::min(static_cast<int64_t>(std::floor(known_end - 1.0e-3 * fw_)),
                             a + static_cast<int64_t>(kValidateSeconds * fw_));
  if (b - a < static_cast<int64_t>(kMinPulseSeconds / 2 * fw_)) {
    if (ended) region_state_ = Region::rejected;
    return;
  }
  region_hz_ = tone_frequency(a, b, kSyncHz + offset_,
                              kSyncToleranceHz * std::max(band_width_, 1.0) + kAcquireSpanHz);
  if (!in_band(region_hz_)) {
    region_state_ = Region::rejected;
    region_off_band_ = true;
    fill_in_place_of(region_first_);
    return;
  }
  region_state_ = Region::accepted;
  last_evidence_m_ = static_cast<int64_t>(region_start_);
  // Noise can break a long sync in two: a pulse that starts where the last
  // one ended a moment ago is its rest.
  if (!pulses_.empty() && pulses_.back().out_end >= 0 &&
      region_start_ * d_ - (pulses_.back().out_end - kOutputDelaySeconds * fw_ * d_) < kRejoinSeconds * fw_ * d_) {
    pulses_.back().out_end = -1;
    open_ = true;
    // The flywheel's missing one, heard late after all: the train counts it.
    region_rejoined_ = fly_fills_ == 0;
    if (!region_rejoined_) flywheel_start(region_start_);
    return;
  }
  region_rejoined_ = false;
  open_pulse(flywheel_start(region_start_));
}

// A tone longer than a line sync, judged anew on its latest stretch.
void SyncDetector::monitor(int64_t m) {
  if (m < region_next_check_) return;
  region_next_check_ = m + std::max<int64_t>(1, static_cast<int64_t>(kMonitorStepSeconds * fw_));
  // A clean tone is told in 3 ms; in noise it takes 10 ms.
  const bool clean = region_peak_q_ >= kMonitorCleanQ;
  const double age = static_cast<double>(m - region_first_) / fw_;
  const int64_t len = static_cast<int64_t>(
      std::clamp(age, kMonitorShortest, clean ? kMonitorShortest : kMonitorLongest) * fw_);
  const int64_t b = m + half_window_, a = b - len;
  const double hz = tone_frequency(a, b, kSyncHz + offset_,
                                   kSyncToleranceHz * std::max(band_width_, 1.0) + kAcquireSpanHz);
  // One tone, not two side by side that a short window cannot tell apart
  // (at the change between two header bits, 1100 and 1300 Hz, they merge
  // into one peak at 1200 Hz).
  const double share = tone_ratio(a, b, hz);
  const bool inside = in_band(hz) && share >= (clean ? kMonitorCleanShare : r_high_);
  const bool open = region_state_ == Region::accepted;
  if (clean && open && tentative_checks_ > 0) {
    // A clean tone just taken up must stay 5 ms: the short window hears
    // the step between two header bits (1100 and 1300 Hz) as a moment at
    // 1200 Hz. Until then it is taken back unheard (no reading reaches that
    // far back so soon).
    if (inside) {
      if (++tentative_checks_ > kTentativeChecks) tentative_checks_ = 0;
      return;
    }
    if (!pulses_.empty() && pulses_.back().out_end < 0) pulses_.pop_back();
    open_ = false;
    tentative_checks_ = 0;
    region_state_ = region_was_;
    region_disagree_ = 0;
    return;
  }
  if (inside == open) {
    region_disagree_ = 0;
    return;
  }
  // The change took place about the middle of the first window that saw it.
  if (region_disagree_++ == 0) region_change_at_ = static_cast<double>(a + b) / 2;
  if (region_disagree_ < (clean ? 1 : 2)) return;
  region_disagree_ = 0;
  if (open) {
    close_pulse(region_change_at_);
    region_state_ = Region::paused;
  } else {
    region_was_ = region_state_;
    open_pulse(region_change_at_);
    region_state_ = Region::accepted;
    last_evidence_m_ = m;
    if (clean) tentative_checks_ = 1;
  }
}

void SyncDetector::open_pulse(double start) {
  const double delay = kOutputDelaySeconds * fw_;
  emit(start, -1);
  open_ = true;
  (void)delay;
}

void SyncDetector::close_pulse(double end) {
  if (!open_ || pulses_.empty()) return;
  pulses_.back().out_end = (end + kOutputDelaySeconds * fw_) * d_;
  if (pulses_.back().out_end <= pulses_.back().out_start) pulses_.pop_back();
  open_ = false;
}

void SyncDetector::close_region(int64_t m_end) {
  if (region_state_ == Region::pending) judge(m_end, true);
  const int n = 2 * half_window_ + 1;
  double rise, fall;
  pulse_edges(region_first_, m_end, true, rise, fall);
  const double end = fall + 0.207 * n;
  if (region_state_ == Region::accepted) close_pulse(end);
  // The whole pulse now: its start and its tone, measured better than at
  // the first judgement.
  const double start = rise - 0.207 * n;
  const double seconds = (end - start) / fw_;
  const bool line_sync = seconds >= kMinPulseSeconds && seconds <= kLineSyncMaxSeconds;
  if (line_sync && !region_long_) {
    const int64_t a = static_cast<int64_t>(std::ceil(start + 0.5e-3 * fw_));
    const int64_t b = static_cast<int64_t>(std::floor(end - 1.0e-3 * fw_));
    if (b - a >= static_cast<int64_t>(kMinPulseSeconds / 2 * fw_))
      region_hz_ = tone_frequency(a, b, kSyncHz + offset_,
                                  kSyncToleranceHz * std::max(band_width_, 1.0) + kAcquireSpanHz);
  }
  if (region_state_ == Region::accepted && line_sync && !region_long_ && !region_rejoined_) {
    flywheel_confirm(start, end - start);
    learn_offset_from_sync(region_hz_);
    measure_noise_in_sync(start, end, region_hz_);
  } else if (region_state_ == Region::rejected && region_off_band_ && line_sync && !region_long_ &&
             std::fabs(region_hz_ - kSyncHz) <= kAcquireSpanHz && !header_known_ &&
             static_cast<int64_t>(start) - last_evidence_m_ > static_cast<int64_t>(kSyncsHeardSeconds * fw_)) {
    // Strong pulses of a line sync's length, only off frequency, while no
    // sync is heard where the offset stands and no header gave it.
    acquire_offset(start, end, region_hz_);
  }
  in_region_ = false;
  open_ = false;
  region_q_.clear();
}

void SyncDetector::emit(double start, double end) {
  const double delay = kOutputDelaySeconds * fw_;
  const Pulse p{(start + delay) * d_, end >= 0 ? (end + delay) * d_ : -1.0};
  auto it = pulses_.end();
  while (it != pulses_.begin() && std::prev(it)->out_start > p.out_start) --it;
  pulses_.insert(it, p);
  if (pulses_.size() > kKeepPulses) pulses_.pop_front();
}

// Line syncs come at a steady rate: once four in a row agree on it, each
// new one is placed between where it was heard and where the rate puts it,
// which takes most of the noise out of its timing, and one that noise hid
// is put in where it belonged.
double SyncDetector::flywheel_start(double start) {
  const double tolerance = kFlywheelToleranceSeconds * fw_;
  region_in_step_ = false;
  if (!locked_) return start;
  const double k = std::round((start - fly_last_) / fly_period_);
  const double predicted = fly_last_ + k * fly_period_;
  if (k < 1 || k > 2 || std::fabs(start - predicted) > tolerance) return start;
  region_in_step_ = true;
  region_predicted_ = predicted;
  region_k_ = k;
  fly_fills_ = 0;
  const double placed = predicted + kPhaseGain * (start - predicted);
  sync_times_.push_back(static_cast<int64_t>(placed));
  return placed;
}

// At the end of a pulse accepted as a line sync: the train it belongs to.
void SyncDetector::flywheel_confirm(double start, double duration) {
  const double tolerance = kFlywheelToleranceSeconds * fw_;
  if (locked_) {
    if (region_in_step_) {
      // The train follows the start measured over the whole pulse.
      const double error = start - region_predicted_;
      fly_period_ += kPeriodGain * error / region_k_;
      fly_last_ = region_predicted_ + kPhaseGain * error;
      fly_duration_ = duration;
      fly_out_of_step_ = 0;
      return;
    }
    // Out of step: a pulse of the noise, or a new train when it goes on.
    if (++fly_out_of_step_ < 3) return;
    unlock_train(false);
  }
  raw_starts_.push_back(start);
  while (raw_starts_.size() > 4) raw_starts_.pop_front();
  sync_times_.push_back(static_cast<int64_t>(start));
  // A train lost for a few lines in noise comes back at the rate it had:
  // two syncs a whole number of its lines apart take it up again.
  if (raw_starts_.size() >= 2 && last_period_ > 0 && start - last_unlock_m_ < 10 * fw_) {
    const double gap = start - raw_starts_[raw_starts_.size() - 2];
    const double k = std::round(gap / last_period_);
    if (k >= 1 && k <= 3 && std::fabs(gap - k * last_period_) <= tolerance) {
      lock_train(last_period_, start, duration);
      return;
    }
  }
  if (raw_starts_.size() < 4) return;
  double gaps[3];
  for (int g = 0; g < 3; ++g) gaps[g] = raw_starts_[static_cast<size_t>(g + 1)] - raw_starts_[static_cast<size_t>(g)];
  double sorted[3] = {gaps[0], gaps[1], gaps[2]};
  std::sort(sorted, sorted + 3);
  const double period = sorted[1];
  if (period < kShortestLineSeconds * fw_ || period > kLongestLineSeconds * fw_) return;
  for (double g : gaps)
    if (std::fabs(g - period) > tolerance) return;
  lock_train(period, start, duration);
}

void SyncDetector::lock_train(double period, double start, double duration) {
  locked_ = true;
  fly_period_ = period;
  fly_last_ = start;
  fly_duration_ = duration;
  fly_out_of_step_ = 0;
  fly_fills_ = 0;
}

void SyncDetector::unlock_train(bool remember) {
  if (locked_ && remember) {
    last_period_ = fly_period_;
    last_unlock_m_ = next_m_;
  } else if (!remember) {
    last_period_ = 0;
  }
  locked_ = false;
  raw_starts_.clear();
}

void SyncDetector::fill_missing_sync(int64_t m, bool forced) {
  if (!locked_) return;
  const double predicted = fly_last_ + fly_period_;
  // By then a pulse there would have been heard; one heard but not judged
  // yet decides for itself (judge puts the missing one in when it turns
  // out no sync).
  const double decide_at = predicted + kFlywheelToleranceSeconds * fw_;
  if (static_cast<double>(m) < decide_at) return;
  if (!forced && in_region_ &&
      std::fabs(static_cast<double>(region_first_) - predicted) < 2 * kFlywheelToleranceSeconds * fw_)
    return;
  // After the end of a transmission only silence or noise is left where
  // the train wants its syncs: nothing is put in there.
  if (!signal_near(predicted)) {
    unlock_train(true);
    return;
  }
  if (fly_fills_ >= kMaxFills) {
    // So many in a row not heard: the train has ended (or noise hides it).
    unlock_train(true);
    return;
  }
  ++fly_fills_;
  fly_last_ = predicted;
  sync_times_.push_back(static_cast<int64_t>(predicted));
  emit(predicted, predicted + fly_duration_);
}

// A line sync is one steady tone: what of its energy lies off that tone is
// noise, whatever the picture around it holds. A share r on the tone means
// noise of (1 - r) / r against the tone in z, less what the noise itself
// leaves on the tone (extra_), which the band's width turns into a ratio in
// 3 kHz.
void SyncDetector::measure_noise_in_sync(double start, double end, double hz) {
  // Well inside: in noise the edges are known to half a millisecond, and a
  // window reaching the porch would count the porch as noise.
  const int64_t a = static_cast<int64_t>(std::ceil(start + 1.5e-3 * fw_));
  const int64_t b = static_cast<int64_t>(std::floor(end - 1.5e-3 * fw_));
  if (b - a < static_cast<int64_t>(1.5e-3 * fw_)) return;
  const double n = static_cast<double>(b - a + 1);
  const double r = tone_ratio(a, b, hz);
  // The shares of the latest syncs are averaged before the ratio is taken:
  // the ratio of one short sync in noise scatters widely, and its mean
  // would lean towards noise.
  sync_noise_.push_back({1 - r, r - tone_noise_share_ / n});
  while (sync_noise_.size() > kNoiseSyncs) sync_noise_.pop_front();
  double off = 0, on = 0;
  for (const auto& v : sync_noise_) {
    off += v.first;
    on += v.second;
  }
  const double noise_to_tone = std::max(off, 0.0) / std::max(on, 1e-9);
  const double snr = noise_to_tone > 0 ? 10 * std::log10(snr_scale_ / noise_to_tone) : 60.0;
  sync_snr_.push_back({static_cast<int64_t>(end), std::clamp(snr, -20.0, 60.0)});
  while (sync_snr_.size() > kKeepOffsets) sync_snr_.pop_front();
}

// A pulse heard where the train wants its next sync turned out no sync (or
// nothing much): the flywheel's missing one goes in after all.
// Whether the band holds a signal around a (decimated) time, not just noise.
bool SyncDetector::signal_near(double at) {
  const int64_t first = static_cast<int64_t>(at);
  const int n = std::max(4, static_cast<int>(std::lround(kSignalCheckSeconds * fw_)));
  const cfloat* z = bb_.get(first, static_cast<size_t>(n));
  double e = 0;
  for (int k = 0; k < n; ++k) e += std::norm(z[k]);
  e /= n;
  return e > 2 * kSilencePower && e > kSignalOverNoise * bb_.noise_power(noise_density_);
}

void SyncDetector::fill_in_place_of(int64_t first) {
  if (!locked_ || fly_fills_ > 0) return;
  const double predicted = fly_last_ + fly_period_;
  if (std::fabs(static_cast<double>(first) - predicted) >= 2 * kFlywheelToleranceSeconds * fw_) return;
  fill_missing_sync(static_cast<int64_t>(std::ceil(predicted + kFlywheelToleranceSeconds * fw_)) + 1, true);
}

void SyncDetector::learn_offset_from_sync(double hz) {
  // Without a header the syncs tell the offset: the median of many, since
  // a single 5 ms pulse in noise is measured to some 25 Hz only.
  sync_hz_.push_back(hz);
  while (sync_hz_.size() > kOffsetSyncs) sync_hz_.pop_front();
  if (header_known_) return;
  if (sync_hz_.size() < kOffsetSyncs / 2) return;
  std::vector<double> v(sync_hz_.begin(), sync_hz_.end());
  std::sort(v.begin(), v.end());
  const double median = v[v.size() / 2];
  const double spread = v[3 * v.size() / 4] - v[v.size() / 4];
  if (spread > 40) return;
  const double moved = median - kSyncHz;
  if (std::fabs(moved - offset_) > 8) set_offset(moved, next_m_);
}

void SyncDetector::acquire_offset(double start, double end, double hz) {
  // Line syncs the matched filter only half hears: the signal lies off
  // frequency and no header said so. Four that agree on their tone and come
  // at the steady spacing of lines set the offset; short tones of another
  // kind (beeps, a keyer) do not keep a line's rhythm.
  candidates_.push_back({static_cast<int64_t>(start), hz});
  while (candidates_.size() > 4) candidates_.pop_front();
  if (candidates_.size() < 4) return;
  double lo = 1e9, hi = -1e9, sum = 0;
  for (const Candidate& c : candidates_) {
    lo = std::min(lo, c.hz);
    hi = std::max(hi, c.hz);
    sum += c.hz;
  }
  if (hi - lo > kAcquireAgreeHz) return;
  double gaps[3];
  for (int g = 0; g < 3; ++g)
    gaps[g] = static_cast<double>(candidates_[static_cast<size_t>(g + 1)].m - candidates_[static_cast<size_t>(g)].m);
  double sorted[3] = {gaps[0], gaps[1], gaps[2]};
  std::sort(sorted, sorted + 3);
  const double period = sorted[1];
  if (period < kShortestLineSeconds * fw_ || period > kLongestLineSeconds * fw_) return;
  for (double g : gaps)
    if (std::fabs(g - period) > kFlywheelToleranceSeconds * fw_) return;
  set_offset(sum / 4 - kSyncHz, static_cast<int64_t>(end));
  last_evidence_m_ = static_cast<int64_t>(start);
  candidates_.clear();
}


void SyncDetector::track_leader(int64_t m) {
  // m is the centre of a 10 ms window that the newest values cover. The
  // strongest tone there, and how much of the window's energy it holds:
  // noise spreads its energy, a tone keeps most of it in one place.
  const int half = static_cast<int>(std::lround(kLeaderWindowSeconds / 2 * fw_));
  const int n = 2 * half + 1;
  if (leader_rotation_.empty()) {
    // Half the window's resolution apart; the peak's place between three.
    leader_step_hz_ = 0.5 * fw_ / n;
    leader_bins_ = 2 * static_cast<int>(std::ceil(kLeaderSpanHz / leader_step_hz_)) + 1;
    leader_first_hz_ = kLeaderHz - leader_step_hz_ * (leader_bins_ / 2);
    leader_rotation_.resize(leader_bins_, n);
    for (int b = 0; b < leader_bins_; ++b)
      for (int k = 0; k < n; ++k)
        leader_rotation_.set(
            b, k, cfloat(std::polar(1.0, -2 * kPi * (leader_first_hz_ + b * leader_step_hz_ - bb_.centre()) * k / fw_)));
  }
  const cfloat* z = bb_.get(m - half, static_cast<size_t>(n));
  double e = 0;
  for (int k = 0; k < n; ++k) e += std::norm(z[k]);
  const int best = grid_powers(z, leader_rotation_, leader_power_);
  double d = 0;
  if (best > 0 && best + 1 < leader_bins_)
    d = peak_offset(leader_power_[static_cast<size_t>(best - 1)], leader_power_[static_cast<size_t>(best)],
                    leader_power_[static_cast<size_t>(best + 1)], false);
  const double hz = leader_first_hz_ + (best + d) * leader_step_hz_;
  const double share = e > 0 ? leader_power_[static_cast<size_t>(best)] / (n * e) : 0;
  const bool steady = share >= kLeaderShare && std::fabs(hz - kLeaderHz) < kLeaderSpanHz &&
                      (leader_points_ == 0 || std::fabs(hz - leader_sum_ / leader_points_) <= kLeaderSteadyHz);
  if (steady) {
    if (leader_points_ == 0) leader_first_m_ = m;
    leader_last_m_ = m;
    leader_sum_ += hz;
    ++leader_points_;
    leader_misses_ = 0;
    return;
  }
  if (leader_points_ == 0) return;
  if (++leader_misses_ <= 1) return;  // noise can spoil a point
  const int64_t first = leader_first_m_, last = leader_last_m_;
  const double mean = leader_sum_ / leader_points_;
  leader_points_ = 0;
  leader_sum_ = 0;
  if (last - first < static_cast<int64_t>(kLeaderMinSeconds * fw_)) return;
  // The 1200 Hz break or start bit that must follow a leader: fax never goes
  // below 1500 Hz, so a long steady gray alone is not a header. Then the
  // leader's frequency over its middle.
  const double pulse_hz = mean - kBreakBelowLeaderHz;
  const int64_t len = static_cast<int64_t>(6e-3 * fw_), stride = std::max<int64_t>(1, static_cast<int64_t>(1e-3 * fw_));
  const int64_t from = last + half - static_cast<int64_t>(8e-3 * fw_), to = last + half + static_cast<int64_t>(20e-3 * fw_);
  double best_share = 0;
  int64_t at = from;
  for (int64_t s = from; s <= to; s += stride) {
    const double r = tone_ratio(s, s + len, pulse_hz);
    if (r > best_share) {
      best_share = r;
      at = s;
    }
  }
  if (best_share < kRHigh) return;
  const double found = tone_frequency(at, at + len, pulse_hz, 100);
  if (std::fabs(found - pulse_hz) > 60) return;
  const int64_t edge = static_cast<int64_t>(0.02 * fw_);
  const int64_t a = first + edge, b = std::min(last - edge, a + static_cast<int64_t>(0.3 * fw_));
  const double leader = b > a ? tone_frequency(a, b, mean, 2 * kLeaderSteadyHz) : mean;
  if (std::fabs(found - (leader - kBreakBelowLeaderHz)) > 50) return;
  const double offset = leader - kLeaderHz;
  if (std::fabs(offset) > kMaxOffsetHz) return;
  last_header_m_ = last_evidence_m_ = at;
  header_known_ = true;
  // A header: what follows is a new picture, in its own mode.
  unlock_train(false);
  sync_hz_.clear();
  set_offset(offset, at);
}

void SyncDetector::step(int64_t m) {
  const int h = half_window_, n = 2 * h + 1;
  const double mix = kSyncHz + offset_ - bb_.centre();
  if (sums_valid_from_ == INT64_MIN || mix != mix_hz_ || ++since_renorm_ >= 4096) {
    // (Re)start the running sums over the window around m.
    mix_hz_ = mix;
    since_renorm_ = 0;
    const cfloat* z = bb_.get(m - h, static_cast<size_t>(n));
    sum_ = 0;
    energy_ = 0;
    const double w = -2 * kPi * mix_hz_ / fw_;
    rotor_step_ = std::polar(1.0, w);
    // From the newest value's rotation back to the oldest one's.
    back_rot_ = std::polar(1.0, 2 * kPi * mix_hz_ * (n - 1) / fw_);
    for (int k = 0; k < n; ++k) {
      const double cycles = std::fmod(mix_hz_ * static_cast<double>(m - h + k) / fw_, 1.0);
      sum_ += cdouble(z[k]) * std::polar(1.0, -2 * kPi * cycles);
      energy_ += std::norm(z[k]);
    }
    const double cycles = std::fmod(mix_hz_ * static_cast<double>(m + h) / fw_, 1.0);
    rotor_ = std::polar(1.0, -2 * kPi * cycles);
    sums_valid_from_ = m;
  } else {
    // Slide by one: drop m - h - 1, add m + h.
    const cdouble dropped = bb_.value(m - h - 1);
    const cdouble added = bb_.value(m + h);
    const cdouble old_rot = mul(rotor_, back_rot_);
    rotor_ = mul(rotor_, rotor_step_);
    sum_ += mul(added, rotor_) - mul(dropped, old_rot);
    energy_ += std::norm(added) - std::norm(dropped);
    if (energy_ < 0) energy_ = 0;
  }
  if ((m & 63) == 0 || noise_density_ < 0) {
    noise_density_ = noise_.at(m * d_).n0;
  }
  const double s2 = std::norm(sum_);
  // What the noise alone leaves in it, taken off for the edge times.
  const double noise_energy = 2 * noise_density_ * fw_ * sync_gain2_ * n;
  // White noise of density n0 leaves 2 n0 fw g^2 per point in |sum|^2 / n,
  // g the filter's gain at the sync tone.
  const double floor = std::max(2 * noise_density_ * fw_ * sync_gain2_, 1e-15);
  const double q = s2 / n / floor;
  const double r = energy_ > 0 ? s2 / (n * energy_) : 0;

  const bool above = q > kQLow && r > r_low_ && energy_ / n > kSilencePower;
  const int gap_points = gap_points_;
  if (!in_region_) {
    if (above) {
      in_region_ = true;
      region_first_ = region_last_ = m;
      region_peak_q_ = q;
      region_peak_r_ = r;
      region_peak_s_ = s2 - noise_energy;
      region_q_.assign(1, static_cast<float>(s2 - noise_energy));
      region_state_ = Region::pending;
      tentative_checks_ = 0;
      region_long_ = false;
      region_rejoined_ = false;
      region_off_band_ = false;
      region_disagree_ = 0;
      region_next_check_ = m;
      gap_ = 0;
    }
  } else {
    region_q_.push_back(static_cast<float>(s2 - noise_energy));
    if (above) {
      region_last_ = m;
      gap_ = 0;
      region_peak_q_ = std::max(region_peak_q_, q);
      region_peak_r_ = std::max(region_peak_r_, r);
      region_peak_s_ = std::max(region_peak_s_, s2 - noise_energy);
    } else if (++gap_ > gap_points) {
      close_region(region_last_);
    }
  }
  if (in_region_) {
    if (region_state_ == Region::pending && m - region_first_ >= static_cast<int64_t>(kJudgeSeconds * fw_))
      judge(m, false);
    // The region outlasts its pulse by the matched filter's window, and by
    // the gap when noise draws it out.
    if (!region_long_ &&
        m - region_first_ > static_cast<int64_t>((kLineSyncMaxSeconds + kSyncWindowSeconds + kGapSeconds) * fw_)) {
      // Longer than any line sync (a header bit, a B/W frame sync, a test
      // tone): a new picture's lines keep a phase of their own.
      region_long_ = true;
      if (region_state_ == Region::accepted) unlock_train(false);
    }
    if (region_long_ && region_state_ != Region::pending) monitor(m);
  }

  if (m >= leader_next_m_) {
    leader_next_m_ = m + leader_step_;
    // Far enough back that the leader's window and the look for the break
    // after it stay inside what the matched filter has already read.
    track_leader(m - leader_lag_);
  }

  fill_missing_sync(m, false);
  if (m - last_evidence_m_ > static_cast<int64_t>(kOffsetTimeoutSeconds * fw_)) {
    // Nothing SSTV for a while: whatever comes next starts from nothing.
    header_known_ = false;
    sync_hz_.clear();
    if (offset_ != 0) set_offset(0, m);
  }
  while (!sync_times_.empty() && m - sync_times_.front() > static_cast<int64_t>(10 * fw_))
    sync_times_.pop_front();
}

void SyncDetector::process_further(int64_t m_end) {
  // Only as far as the audio has arrived: a live source's later samples
  // are not known yet, and they will not be zeros.
  if (bb_.live()) {
    // Each step reads the matched filter's half window ahead.
    const int64_t settled = (bb_.final_end() - bb_.half_length()) / d_ - half_window_ - 1;
    m_end = std::min(m_end, std::max<int64_t>(settled, 0));
  }
  while (next_m_ < m_end) step(next_m_++);
}

namespace {
int64_t decimated(int64_t i, int d) { return i >= 0 ? i / d : -((-i + d - 1) / d); }
}  // namespace

bool SyncDetector::present_at(int64_t i) {
  const int64_t m = decimated(i, d_);
  process_to(m + answer_points());
  if (i == asked_i_ && next_m_ == asked_next_m_) return asked_answer_;
  asked_i_ = i;
  asked_next_m_ = next_m_;
  const double x = static_cast<double>(i);
  asked_answer_ = false;
  for (auto it = pulses_.rbegin(); it != pulses_.rend(); ++it) {
    if (it->out_start > x) continue;
    asked_answer_ = it->out_end < 0 || x < it->out_end;
    break;
  }
  return asked_answer_;
}

double SyncDetector::offset_at(int64_t i) {
  const int64_t m = decimated(i, d_);
  process_to(m + answer_points());
  for (auto it = offsets_.rbegin(); it != offsets_.rend(); ++it)
    if (it->from_m <= m) return it->hz;
  return offsets_.front().hz;
}

double SyncDetector::snr_at(int64_t i) {
  if (!syncs_heard_at(i)) return kNoEstimate;
  // What was measured up to the point every answer about i may look at.
  const int64_t limit = decimated(i, d_) + answer_points();
  for (auto it = sync_snr_.rbegin(); it != sync_snr_.rend(); ++it)
    if (it->from_m <= limit) return it->hz;
  return kNoEstimate;
}

bool SyncDetector::syncs_heard_at(int64_t i) {
  const int64_t m = decimated(i, d_);
  process_to(m + answer_points());
  const int64_t since = m - static_cast<int64_t>(kSyncsHeardSeconds * fw_);
  for (auto it = sync_times_.rbegin(); it != sync_times_.rend(); ++it) {
    if (*it > m) continue;
    return *it > since;
  }
  return false;
}

// ---------------------------------------------------------------- FM

namespace {
// The shortest window: a 1500/2300 Hz edge is final 0.5 ms after it at every
// input rate, under a 0.45 ms pixel.
constexpr double kFmMinWindowSeconds = 0.5e-3;
constexpr double kFmMaxWindowSeconds = 6.5e-3;
// From this window on, the strongest tone in the window is the estimate.
constexpr double kToneEstimateFromSeconds = 1.2e-3;
// The band the strongest tone is looked for in: the picture band and the
// sync, with room for a receiver 100 Hz off.
constexpr double kToneLowHz = 1000, kToneHighHz = 2550;
// Read intervals a window may span: with line syncs heard, an SSTV picture
// whose smooth areas gain from long windows; without them one read, so that
// what the program samples twice a period (a fax start tone, phasing)
// keeps most of its swing.
constexpr double kSstvReads = 16, kPlainReads = 1;
// Without syncs the noise is judged on the signal's steady parts, which a
// clean signal with few of them (a start tone alternating black and white)
// does not show: below this a window is only taken when the meter says so
// clearly.
constexpr double kPlainCleanDb = 15;

// The window against the signal-to-noise ratio in 3 kHz, in steps measured
// on pictures with edges and smooth areas: noise at one level of the
// estimate costs as much as the detail the next longer window loses.
struct WindowStep {
  double snr_db, seconds;
};
constexpr WindowStep kWindowSteps[] = {{30, 0.5e-3}, {22, 0.8e-3}, {15, 1.4e-3}, {10, 2.2e-3},
                                       {5, 3.4e-3},  {2, 4.6e-3},  {0, 5.5e-3},  {-3, 6.5e-3}};
}  // namespace

double FmDiscriminator::window_for_snr(double snr_db) {
  constexpr size_t n = std::size(kWindowSteps);
  if (snr_db >= kWindowSteps[0].snr_db) return kWindowSteps[0].seconds;
  if (snr_db <= kWindowSteps[n - 1].snr_db) return kWindowSteps[n - 1].seconds;
  for (size_t k = 1; k < n; ++k) {
    if (snr_db < kWindowSteps[k].snr_db) continue;
    const WindowStep a = kWindowSteps[k - 1], b = kWindowSteps[k];
    const double u = (snr_db - b.snr_db) / (a.snr_db - b.snr_db);
    return std::exp(std::log(b.seconds) + u * (std::log(a.seconds) - std::log(b.seconds)));
  }
  return kWindowSteps[n - 1].seconds;
}

FmDiscriminator::FmDiscriminator(Baseband& baseband, ToneMeter& tones, SyncDetector& sync)
    : bb_(baseband), tones_(tones), sync_(sync) {}

int64_t FmDiscriminator::clean_lookahead() const {
  return (static_cast<int64_t>(std::ceil(kFmMinWindowSeconds / 2 * bb_.rate())) + 2) * bb_.decimation() +
         bb_.half_length();
}

int64_t FmDiscriminator::lookahead() const {
  return (static_cast<int64_t>(std::ceil(kFmMaxWindowSeconds / 2 * bb_.rate())) + 2) * bb_.decimation() +
         bb_.half_length();
}

// Weighted mean of the phase advance from one value to the next: the
// frequency where the window holds one tone, as it does on a clean signal.
double FmDiscriminator::phase_difference(int64_t i, double window_s, double power_floor) {
  const double fw = bb_.rate();
  const double pos = static_cast<double>(i) / bb_.decimation();
  // z[c] conj(z[c - 1]) belongs half a value before c.
  const int64_t c = round_nearest(pos + 0.5);
  const int h = std::max(1, static_cast<int>(round_nearest(window_s / 2 * fw)));
  const cfloat* z = bb_.get(c - h - 1, static_cast<size_t>(2 * h + 2));
  const std::vector<double>& w = weights_.get(h, pos - (static_cast<double>(c) - 0.5));
  cdouble acc = 0;
  double power = 0, weight = 0;
  for (int j = 0; j <= 2 * h; ++j) {
    const cdouble a = z[j + 1], b = z[j];
    acc += w[static_cast<size_t>(j)] * mul(a, std::conj(b));
    power += w[static_cast<size_t>(j)] * std::norm(a);
    weight += w[static_cast<size_t>(j)];
  }
  if (power / weight < power_floor) return 0;
  return bb_.centre() + std::arg(acc) * fw / (2 * kPi);
}

const FmDiscriminator::ToneGrid& FmDiscriminator::tone_grid(int half) {
  for (const auto& g : grids_)
    if (g.half == half) return g;
  const double fw = bb_.rate();
  ToneGrid g;
  g.half = half;
  const int n = 2 * half + 1;
  // A fraction of the window's resolution apart: the peak's shape between
  // three points then gives its place.
  g.step_hz = 0.3 * fw / n;
  g.first_hz = kToneLowHz;
  g.bins = static_cast<int>(std::ceil((kToneHighHz - kToneLowHz) / g.step_hz)) + 1;
  g.rotation.resize(g.bins, n);
  for (int b = 0; b < g.bins; ++b) {
    const double hz = g.first_hz + b * g.step_hz - bb_.centre();
    for (int j = -half; j <= half; ++j)
      g.rotation.set(b, j + half, cfloat(std::polar(1.0, -2 * kPi * hz * j / fw)));
  }
  grids_.push_back(std::move(g));
  return grids_.back();
}

// The strongest tone in the window: in noise the estimate that holds up
// longest, and across an edge it takes one side instead of a mix of both.
double FmDiscriminator::strongest_tone(int64_t i, double window_s, double power_floor) {
  const double fw = bb_.rate();
  const double pos = static_cast<double>(i) / bb_.decimation();
  const int64_t c = round_nearest(pos);
  const int h = std::max(2, static_cast<int>(round_nearest(window_s / 2 * fw)));
  const int n = 2 * h + 1;
  const cfloat* raw = bb_.get(c - h, static_cast<size_t>(n));
  const std::vector<double>& w = weights_.get(h, pos - static_cast<double>(c));
  weighted_.resize(static_cast<size_t>(n));
  double power = 0;
  for (int j = 0; j < n; ++j) {
    power += std::norm(raw[j]);
    weighted_[static_cast<size_t>(j)] = raw[j] * static_cast<float>(w[static_cast<size_t>(j)]);
  }
  if (power / n < power_floor) return 0;
  const cfloat* z = weighted_.data();
  const ToneGrid& g = tone_grid(h);
  std::vector<double>& p = powers_;
  const int best = grid_powers(z, g.rotation, p);
  double d = 0;
  if (best > 0 && best + 1 < g.bins)
    d = peak_offset(p[static_cast<size_t>(best - 1)], p[static_cast<size_t>(best)],
                    p[static_cast<size_t>(best + 1)], true);
  return g.first_hz + (best + d) * g.step_hz;
}

FmDiscriminator::Reading FmDiscriminator::at(int64_t i, double read_interval_s) {
  // Busy polls ask for the same sample many times over.
  if (i == last_.index && read_interval_s == last_.interval) return last_.reading;
  // Inside SSTV line syncs the noise is measured on a pure tone, whatever
  // the picture holds; without them, on the signal's own steadiest parts.
  const double in_syncs = sync_.snr_at(i);
  const bool sstv = in_syncs != SyncDetector::kNoEstimate;
  const double snr = sstv ? in_syncs : tones_.snr_at(i);
  if (snr != last_snr_ || sstv != last_sstv_) {
    last_snr_ = snr;
    last_sstv_ = sstv;
    last_window_ = sstv || snr < kPlainCleanDb ? window_for_snr(snr) : kFmMinWindowSeconds;
  }
  double w = last_window_;
  if (read_interval_s > 0) w = std::min(w, (sstv ? kSstvReads : kPlainReads) * read_interval_s);
  w = std::clamp(w, kFmMinWindowSeconds, kFmMaxWindowSeconds);
  const double floor = 2 * kSilencePower;
  const double hz = w < kToneEstimateFromSeconds ? phase_difference(i, w, floor) : strongest_tone(i, w, floor);
  last_ = {i, read_interval_s, {hz, w}};
  return last_.reading;
}

// ---------------------------------------------------------------- AM

namespace {
constexpr double kSubcarrierHz = 2400;
// Passes the subcarrier with its sidebands up to about 1.5 kHz (the 1040 Hz
// and 832 Hz sync trains of the satellites, the 2080 Hz words only in part).
constexpr double kAmCutoffHz = 1500;
constexpr double kAmFilterSeconds = 0.6e-3;
constexpr double kAmMinWindowSeconds = 0.3e-3;
constexpr double kAmMaxWindowSeconds = 4e-3;
// The carrier's phase comes from this much audio around the sample.
constexpr double kCarrierSeconds = 10e-3;
constexpr double kAmNoiseBlockSeconds = 20e-3;
constexpr size_t kAmNoiseBlocks = 8;
// The window spans at most this much of the program's read interval: a
// pattern read twice per period (a start tone, a sync train) keeps its
// swing.
constexpr double kAmReadShare = 0.75;
// The noise the estimate may keep: a tenth of a level in 31.
constexpr double kAmLevelNoise = 0.1 / 31;
}  // namespace

AmDetector::AmDetector(SampleCache& samples)
    : bb_(samples, kSubcarrierHz, kAmCutoffHz, kAmFilterSeconds, kAmBasebandRate, {kSubcarrierHz}),
      carrier_half_(static_cast<int>(std::lround(kCarrierSeconds / 2 * bb_.rate()))) {}

int64_t AmDetector::clean_lookahead() const {
  return (static_cast<int64_t>(std::ceil(kAmMinWindowSeconds / 2 * bb_.rate())) + 2) * bb_.decimation() +
         bb_.half_length();
}

int64_t AmDetector::lookahead() const {
  // The carrier's window and half the longest amplitude window; the noise
  // comes from blocks that end before the sample.
  return (carrier_half_ + static_cast<int64_t>(std::ceil(kAmMaxWindowSeconds / 2 * bb_.rate())) + 2) *
             bb_.decimation() +
         bb_.half_length();
}

namespace {
// Values from 2^-22 up to 2 are whole multiples of 2^-45 as floats; a sum of
// at most 128 of them stays below 2^8 and so is exact in a double, in any
// order, and equal to their sum in integers of 2^-45.
constexpr double kCarrierUnit = 0x1p45;
constexpr int kCarrierExactTerms = 128;
bool carrier_exact(float v) {
  const float a = std::fabs(v);
  return v == 0 || (a >= 0x1p-22f && a < 2.0f);
}
}  // namespace

void AmDetector::extend_carrier_sums(int64_t end) {
  const size_t mask = kCarrierRing - 1;
  const cfloat* z = bb_.get(sums_end_, static_cast<size_t>(end - sums_end_));
  const CarrierSum* last = &sums_[static_cast<size_t>(sums_end_) & mask];
  for (int64_t m = sums_end_; m < end; ++m) {
    const cfloat v = z[m - sums_end_];
    CarrierSum next = *last;
    if (carrier_exact(v.real()) && carrier_exact(v.imag())) {
      next.re += static_cast<uint64_t>(static_cast<int64_t>(static_cast<double>(v.real()) * kCarrierUnit));
      next.im += static_cast<uint64_t>(static_cast<int64_t>(static_cast<double>(v.imag()) * kCarrierUnit));
    } else {
      ++next.inexact;
    }
    CarrierSum& slot = sums_[static_cast<size_t>(m + 1) & mask];
    slot = next;
    last = &slot;
  }
  sums_end_ = end;
  sums_start_ = std::max(sums_start_, sums_end_ - static_cast<int64_t>(mask));
}

std::complex<double> AmDetector::carrier(int64_t m) {
  // The envelope of AM is never negative, so the sum of the subcarrier over
  // some cycles points the way its phase does.
  const int n = 2 * carrier_half_ + 1;
  const int64_t first = m - carrier_half_, end = first + n;
  // Every read moves the window on a little: running sums of the values
  // since sums_start_ give it by one difference, exactly as the sum term by
  // term would (values still waiting for their audio are not summed ahead).
  if (n <= kCarrierExactTerms && end <= bb_.settled_end()) {
    if (first < sums_start_ || first > sums_end_) {
      sums_start_ = sums_end_ = first;
      sums_[static_cast<size_t>(first) & (kCarrierRing - 1)] = CarrierSum{};
    }
    if (end > sums_end_) extend_carrier_sums(end);
    const CarrierSum& a = sums_[static_cast<size_t>(first) & (kCarrierRing - 1)];
    const CarrierSum& b = sums_[static_cast<size_t>(end) & (kCarrierRing - 1)];
    if (a.inexact == b.inexact)
      return {static_cast<double>(static_cast<int64_t>(b.re - a.re)) / kCarrierUnit,
              static_cast<double>(static_cast<int64_t>(b.im - a.im)) / kCarrierUnit};
  }
  const cfloat* z = bb_.get(first, static_cast<size_t>(n));
  cdouble acc = 0;
  for (int k = 0; k < n; ++k) acc += cdouble(z[k]);
  return acc;
}

void AmDetector::process_noise_to(int64_t m_end) {
  const int block = std::max(8, static_cast<int>(std::lround(kAmNoiseBlockSeconds * bb_.rate())));
  std::vector<double> q(static_cast<size_t>(block));
  while (next_block_m_ + block <= m_end) {
    const int64_t first = next_block_m_;
    next_block_m_ += block;
    const cdouble c = carrier(first + block / 2);
    if (std::abs(c) <= 0) continue;
    const cdouble turn = std::conj(c) / std::abs(c);
    const cfloat* z = bb_.get(first, static_cast<size_t>(block));
    for (int k = 0; k < block; ++k) {
      const double v = mul(cdouble(z[k]), turn).imag();
      q[static_cast<size_t>(k)] = v * v;
    }
    // Noise falls on both components alike; the signal on one, apart from
    // what a fast modulation folds below 0 Hz (the harmonics of a sync
    // train), which lasts a part of a block or a few blocks. Hence the
    // median of a block (0.455 of the mean for Gaussian noise) and the
    // smallest of the latest blocks.
    std::nth_element(q.begin(), q.begin() + block / 2, q.end());
    block_noise_.push_back(2 * q[static_cast<size_t>(block / 2)] / 0.455);
    while (block_noise_.size() > kAmNoiseBlocks) block_noise_.pop_front();
    const double noise = *std::min_element(block_noise_.begin(), block_noise_.end());
    steps_.push_back({next_block_m_, noise});
    if (steps_.size() > 256) steps_.pop_front();
  }
}

// The noise power in z at m (0 before anything was measured), from the
// blocks whose carrier windows end by m.
double AmDetector::snr_at(int64_t m) {
  process_noise_to(m - carrier_half_);
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
    if (it->end_m <= m) return it->snr;
  return 0;
}

double AmDetector::amplitude_at(int64_t i, double read_interval_s) {
  if (i == last_.index && read_interval_s == last_.interval) return last_.amplitude;
  const double fw = bb_.rate();
  const double pos = static_cast<double>(i) / bb_.decimation();
  const int64_t c = static_cast<int64_t>(std::llround(pos));
  // The window that brings the noise of the estimate down to kAmLevelNoise:
  // a Hann window of n values passes 0.75 / n of the noise power into one
  // component's mean.
  const double noise = snr_at(c);
  double w = 0.75 * noise / 2 / (kAmLevelNoise * kAmLevelNoise) / fw;
  if (read_interval_s > 0) w = std::min(w, kAmReadShare * read_interval_s);
  w = std::clamp(w, kAmMinWindowSeconds, kAmMaxWindowSeconds);
  const int h = std::max(1, static_cast<int>(std::lround(w / 2 * fw)));
  const cfloat* z = bb_.get(c - h, static_cast<size_t>(2 * h + 1));
  const std::vector<double>& weights = weights_.get(h, pos - static_cast<double>(c));
  cdouble acc = 0;
  double weight = 0;
  for (int j = 0; j <= 2 * h; ++j) {
    acc += weights[static_cast<size_t>(j)] * cdouble(z[j]);
    weight += weights[static_cast<size_t>(j)];
  }
  acc /= weight;
  const cdouble ref = carrier(c);
  double amplitude;
  if (std::abs(ref) > 1e-9) {
    amplitude = std::max(0.0, (acc * std::conj(ref) / std::abs(ref)).real());
  } else {
    amplitude = std::abs(acc);
  }
  last_ = {i, read_interval_s, amplitude};
  return amplitude;
}

// ---------------------------------------------------------------- comparator

namespace {
// The comparator's threshold follows the signal (a tenth of its recent peak)
// so that weak and strong audio switch alike, with a floor that keeps a
// silent or nearly silent line from chattering.
constexpr double kHysteresisFraction = 0.1;
constexpr double kHysteresisFloor = 2e-3;
constexpr double kPeakDecaySeconds = 5e-3;
constexpr int64_t kComparatorBlock = 1024;
constexpr size_t kKeepCrossings = 4096;
}  // namespace

ZeroCrossings::ZeroCrossings(SampleCache& samples) : samples_(samples), rate_(samples.rate()) {
  // Second-order band-pass around 1750 Hz, -3 dB near 1000 and 3000 Hz.
  const double w0 = 2 * kPi * 1750 / rate_;
  const double alpha = std::sin(w0) / (2 * 0.7);
  const double a0 = 1 + alpha;
  b0_ = alpha / a0;
  b2_ = -alpha / a0;
  a1_ = -2 * std::cos(w0) / a0;
  a2_ = (1 - alpha) / a0;
}

double ZeroCrossings::zero_position(int64_t z) const {
  // The sign changed between samples z-1 and z. Straight-line interpolation
  // is off by microseconds when a tone has only a few samples per cycle, so
  // the four samples around the change are taken as a piece of sine: its
  // frequency from y[n-1] + y[n+1] = 2 cos(w) y[n], its phase at z from the
  // last two samples.
  auto at = [this](int64_t n) { return history_[static_cast<size_t>(n) & kHistoryMask]; };
  const double y1 = at(z - 1), y2 = at(z);
  const double linear = static_cast<double>(z - 1) + y1 / (y1 - y2);
  if (z < 2 || z + 1 >= processed_) return linear;
  const double sign = y2 >= 0 ? 1 : -1;
  const double y0 = sign * at(z - 2), s1 = sign * y1, s2 = sign * y2, y3 = sign * at(z + 1);
  const double den = 2 * (s1 * s1 + s2 * s2);
  if (den <= 0) return linear;
  const double c = (s1 * (s2 + y0) + s2 * (y3 + s1)) / den;
  if (!(c > -1 && c < 1)) return linear;
  const double w = std::acos(c);
  const double theta = std::atan2(s2 * std::sin(w), s2 * c - s1);
  if (!(theta >= 0 && theta <= w)) return linear;
  return static_cast<double>(z) - theta / w;
}

void ZeroCrossings::record(int64_t zero_index, bool rising, int64_t now) {
  const double position = zero_index <= 0                ? static_cast<double>(now)
                          : zero_index == timed_zero_ ? timed_zero_position_
                                                      : zero_position(zero_index);
  const auto t = static_cast<int64_t>(
      std::llround(position * static_cast<double>(pc::kTicksPerSecond) / rate_));
  if (!times_.empty() && t <= times_.back()) {
    // Two switchings inside one tick cannot be told apart: they cancel.
    times_.pop_back();
    rising_.pop_back();
    return;
  }
  times_.push_back(t);
  rising_.push_back(rising);
}

void ZeroCrossings::advance() {
  const int64_t end = std::min(processed_ + kComparatorBlock, samples_.final_end());
  if (end <= processed_) {
    // The audio is over: a crossing still waiting for its next sample is
    // timed from what there is.
    if (pending_) {
      pending_ = false;
      record(pending_zero_, state_, processed_);
    }
    return;
  }
  const int64_t first = processed_;
  const float* x = samples_.get(first, static_cast<size_t>(end - first));
  const double decay = std::exp(-1.0 / (kPeakDecaySeconds * rate_));
  for (int64_t n = first; n < end; ++n) {
    const double in = x[n - first];
    const double v = b0_ * in + z1_;
    z1_ = -a1_ * v + z2_;
    z2_ = b2_ * in - a2_ * v;
    history_[static_cast<size_t>(n) & kHistoryMask] = v;
    processed_ = n + 1;
    if (last_zero_ > 0 && n == last_zero_ + 1) {
      timed_zero_ = last_zero_;
      timed_zero_position_ = zero_position(last_zero_);
    }
    if (pending_) {  // its sample after the sign change has come
      pending_ = false;
      record(pending_zero_, state_, n);
    }
    const double a = std::fabs(v);
    envelope_ = a > envelope_ ? a : envelope_ * decay;
    if (n > 0 && (prev_ < 0) != (v < 0)) last_zero_ = n;
    prev_ = v;
    const double h = std::max(kHysteresisFloor, kHysteresisFraction * envelope_);
    if (state_ ? v < -h : v > h) {
      state_ = !state_;
      if (last_zero_ == n) {
        pending_ = true;
        pending_zero_ = n;
      } else {
        record(last_zero_, state_, n);
      }
    }
  }
  if (times_.size() > 2 * kKeepCrossings) {
    const size_t drop = times_.size() - kKeepCrossings;
    times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(drop));
    rising_.erase(rising_.begin(), rising_.begin() + static_cast<std::ptrdiff_t>(drop));
    dropped_ += drop;
  }
}

int64_t ZeroCrossings::next_after(int64_t t) {
  for (;;) {
    auto it = std::upper_bound(times_.begin(), times_.end(), t);
    if (it != times_.end()) return *it;
    const int64_t before = processed_;
    advance();
    if (processed_ == before) return -1;
  }
}

bool ZeroCrossings::high_at(int64_t t) {
  // Crossings are timed up to a sample before the point where they are
  // recognised, so look one block beyond t.
  const auto ticks_per_sample = static_cast<double>(pc::kTicksPerSecond) / rate_;
  while (static_cast<double>(processed_ - 2) * ticks_per_sample <= static_cast<double>(t)) {
    const int64_t before = processed_;
    advance();
    if (processed_ == before) break;
  }
  auto it = std::upper_bound(times_.begin(), times_.end(), t);
  if (it == times_.begin()) return dropped_ > 0 ? !rising_.front() : false;
  return rising_[static_cast<size_t>(it - times_.begin()) - 1];
}

}  // namespace radio
