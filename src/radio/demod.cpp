#include "radio/demod.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pc/clock.h"

namespace radio {

namespace {

constexpr double kPi = std::numbers::pi;

// How far behind the newest request the cache keeps audio; reads are
// normally forward, this covers the windows and a re-read of the last pixels.
constexpr int64_t kHistorySamples = 8192;
constexpr size_t kFillSamples = 16384;

double blackman(double u) {  // u in -0.5..0.5
  const double a = 2 * kPi * (u + 0.5);
  return 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a);
}
double hann(double u) { return 0.5 + 0.5 * std::cos(2 * kPi * u); }

int odd_length(double seconds, double rate) {
  return 2 * static_cast<int>(std::lround(seconds * rate / 2)) + 1;
}

// Windowed-sinc band-pass, centred, unit gain at centre_hz.
std::vector<float> band_pass(double rate, double low_hz, double high_hz, double seconds,
                             double centre_hz) {
  const int n = odd_length(seconds, rate);
  const int half = n / 2;
  std::vector<double> h(static_cast<size_t>(n));
  auto low_pass = [&](double fc, double t) {
    return t == 0 ? 2 * fc / rate : std::sin(2 * kPi * fc * t) / (kPi * t) / rate;
  };
  double gain = 0;
  for (int k = 0; k < n; ++k) {
    const double t = (k - half) / rate;
    const double u = static_cast<double>(k - half) / (n + 1);
    h[static_cast<size_t>(k)] = (low_pass(high_hz, t) - low_pass(low_hz, t)) * blackman(u);
    gain += h[static_cast<size_t>(k)] * std::cos(2 * kPi * centre_hz * t);
  }
  std::vector<float> taps(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) taps[static_cast<size_t>(k)] = static_cast<float>(h[static_cast<size_t>(k)] / gain);
  return taps;
}

// Hann weights at every stride-th sample of a window of the given length.
std::vector<double> hann_window(double seconds, double rate, int stride) {
  const int half = odd_length(seconds, rate) / 2;
  const int points = half / stride;
  std::vector<double> w;
  for (int j = -points; j <= points; ++j) w.push_back(hann(static_cast<double>(j * stride) / (2 * half + 2)));
  return w;
}

// The identities below hold for a sine sampled at any rate, so above about
// 11 kHz only every stride-th band-passed sample needs to be computed; the
// band-passed signal is so much oversampled that the estimates barely change.
int stride_for(double rate) { return std::max(1, static_cast<int>(rate / 11025)); }

// Below this mean square the band holds no signal worth measuring (about
// -67 dBFS): digital silence, a disconnected input.
constexpr double kSilencePower = 1e-7;

}  // namespace

// ---------------------------------------------------------------- samples

SampleCache::SampleCache(AudioSource* source) : source_(source), rate_(source->sample_rate()) {}

const float* SampleCache::get(int64_t first, size_t count) {
  const int64_t end = first + static_cast<int64_t>(count);
  if (first >= start_ && end <= settled_end_) return buffer_.data() + (first - start_);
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

FilteredCache::FilteredCache(SampleCache& samples, std::vector<float> taps)
    : samples_(samples), taps_(std::move(taps)), half_(static_cast<int>(taps_.size() / 2)),
      tag_(1024, INT64_MIN), value_(1024) {}

double FilteredCache::compute(int64_t, const float* x) const {
  // x points at the first input sample of the window (n - half). Eight
  // running sums let the compiler use vector registers without reordering
  // one sum.
  float acc[8] = {};
  const size_t n = taps_.size(), blocks = n / 8 * 8;
  for (size_t k = 0; k < blocks; k += 8)
    for (size_t j = 0; j < 8; ++j) acc[j] += taps_[k + j] * x[k + j];
  float total = 0;
  for (size_t k = blocks; k < n; ++k) total += taps_[k] * x[k];
  for (float a : acc) total += a;
  return total;
}

const double* FilteredCache::get(int64_t first, size_t count, int stride) {
  out_.resize(count);
  const float* x = samples_.get(first - half_, (count - 1) * static_cast<size_t>(stride) + taps_.size());
  const size_t mask = tag_.size() - 1;
  for (size_t i = 0; i < count; ++i) {
    const int64_t n = first + static_cast<int64_t>(i) * stride;
    const size_t slot = static_cast<size_t>(n) & mask;
    if (tag_[slot] != n) {
      tag_[slot] = n;
      value_[slot] = compute(n, x + i * static_cast<size_t>(stride));
    }
    out_[i] = value_[slot];
  }
  return out_.data();
}

// ---------------------------------------------------------------- FM

namespace {
// Band and windows of the discriminator. A 1500/2300 Hz edge settles to
// within one level in about 0.36 ms at 8..96 kHz (under one 0.45 ms pixel);
// longer windows would suppress more noise but smear the pixels.
constexpr double kFmLowHz = 900, kFmHighHz = 2600, kFmCentreHz = 1750;
constexpr double kFmFilterSeconds = 0.8e-3;
constexpr double kFmWindowSeconds = 0.6e-3;
// The sync tone lasts 5 ms or more, so its detector can afford to average
// longer and ride out noise.
constexpr double kSyncWindowSeconds = 1.5e-3;
}  // namespace

FmDiscriminator::FmDiscriminator(SampleCache& samples)
    : filtered_(samples,
                band_pass(samples.rate(), kFmLowHz, kFmHighHz, kFmFilterSeconds, kFmCentreHz)),
      rate_(samples.rate()),
      stride_(stride_for(samples.rate())),
      // About 0.1 ms at every rate, a whole number of strides: the angle
      // 2 pi f L / fs stays well inside 0..pi over the band, where it is
      // measured best, and noise looks alike at every rate.
      lag_(stride_ * std::max(1, static_cast<int>(std::lround(samples.rate() / (10000.0 * stride_))))),
      picture_window_(hann_window(kFmWindowSeconds, samples.rate(), stride_)),
      sync_window_(hann_window(kSyncWindowSeconds, samples.rate(), stride_)) {}

int64_t FmDiscriminator::lookahead() const {
  return filtered_.half_length() + lag_ +
         static_cast<int64_t>(sync_window_.size() / 2) * stride_;
}

FmDiscriminator::Reading FmDiscriminator::estimate(int64_t i, const std::vector<double>& w) {
  // Band-passed samples on the grid i + k * stride, covering the window and
  // the lag on both sides of it.
  const size_t half = w.size() / 2, lag_steps = static_cast<size_t>(lag_ / stride_);
  const int64_t first = i - static_cast<int64_t>(half + lag_steps) * stride_;
  const double* y = filtered_.get(first, w.size() + 2 * lag_steps, stride_);
  double num = 0, den = 0, weight = 0, pair = 0, side = 0;
  for (size_t k = 0; k < w.size(); ++k) {
    const double yn = y[k + lag_steps], before = y[k], after = y[k + 2 * lag_steps];
    num += w[k] * yn * (before + after);
    den += w[k] * yn * yn;
    pair += w[k] * (before + after) * (before + after);
    side += w[k] * (before * before + after * after);
    weight += w[k];
  }
  const double power = den / weight;
  if (power < kSilencePower) return {0, power, 1};
  const double c = std::clamp(num / (2 * den), -1.0, 1.0);
  // What the best sine leaves unexplained: the least-squares residual
  // pair - num^2 / den, relative to the energy it was fitted to.
  const double misfit = side > 0 ? std::max(0.0, pair - num * num / den) / side : 1;
  return {std::acos(c) * rate_ / (2 * kPi * lag_), power, misfit};
}

// Busy polls ask for the same sample many times over (a port access is 1 us,
// a sample 10..125 us), so the last answer of each kind is kept.
FmDiscriminator::Reading FmDiscriminator::at(int64_t i) {
  if (i != picture_last_.index) picture_last_ = {i, estimate(i, picture_window_)};
  return picture_last_.reading;
}
FmDiscriminator::Reading FmDiscriminator::sync_at(int64_t i) {
  if (i != sync_last_.index) sync_last_ = {i, estimate(i, sync_window_)};
  return sync_last_.reading;
}

// ---------------------------------------------------------------- AM

namespace {
constexpr double kSubcarrierHz = 2400;
// Passes the subcarrier with its sidebands up to about 1.4 kHz (the 1040 Hz
// and 832 Hz sync trains of the satellites), still inside 4 kHz at 8 kHz.
constexpr double kAmLowHz = 1000, kAmHighHz = 3800;
constexpr double kAmFilterSeconds = 0.6e-3;
constexpr double kAmWindowSeconds = 0.4e-3;
}  // namespace

AmDetector::AmDetector(SampleCache& samples)
    : filtered_(samples,
                band_pass(samples.rate(), kAmLowHz, kAmHighHz, kAmFilterSeconds, kSubcarrierHz)),
      stride_(stride_for(samples.rate())),
      // About a quarter period of the subcarrier, where the identity is most
      // sensitive; a whole number of strides.
      lag_(stride_ * std::max(1, static_cast<int>(std::lround(samples.rate() /
                                                             (4 * kSubcarrierHz * stride_))))),
      window_(hann_window(kAmWindowSeconds, samples.rate(), stride_)) {
  const double s = std::sin(2 * kPi * kSubcarrierHz * lag_ / samples.rate());
  scale_ = 1 / (s * s);
}

int64_t AmDetector::lookahead() const {
  return filtered_.half_length() + lag_ + static_cast<int64_t>(window_.size() / 2) * stride_;
}

double AmDetector::amplitude_at(int64_t i) {
  if (i == last_index_) return last_amplitude_;
  last_index_ = i;
  const size_t half = window_.size() / 2, lag_steps = static_cast<size_t>(lag_ / stride_);
  const int64_t first = i - static_cast<int64_t>(half + lag_steps) * stride_;
  const double* y = filtered_.get(first, window_.size() + 2 * lag_steps, stride_);
  double e = 0, weight = 0;
  for (size_t k = 0; k < window_.size(); ++k) {
    const double yn = y[k + lag_steps];
    e += window_[k] * (yn * yn - y[k] * y[k + 2 * lag_steps]);
    weight += window_[k];
  }
  last_amplitude_ = std::sqrt(std::max(0.0, e / weight * scale_));
  return last_amplitude_;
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
