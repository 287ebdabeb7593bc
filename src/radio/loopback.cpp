#include "radio/loopback.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace radio {

namespace {
// As loud as the transmit path renders its tones.
constexpr double kAmplitude = 0.5;
// How far back tone changes are kept. The box's sample cache looks back a
// few thousand samples from the newest reading; this is well beyond that at
// every rate.
constexpr double kKeepSeconds = 4.0;
// Samples of the tone kept ready; more than the box's cache looks back.
constexpr size_t kCachedSamples = 1 << 16;
}  // namespace

Loopback::Loopback(AudioSource* other, pc::ticks_t origin, double rate_without_other)
    : other_(other), origin_(origin), rate_(other ? other->sample_rate() : rate_without_other) {
  pieces_.push_back({origin, 0.0, 0.0});
}

double Loopback::seconds_since_origin(int64_t index) const {
  return static_cast<double>(index - delay_) / rate_;
}

void Loopback::tone_changed(double hz, pc::ticks_t t) {
  Piece& last = pieces_.back();
  if (t < last.start) t = last.start;  // the clock never runs back
  if (hz == last.hz) return;
  double cycles = last.phase + last.hz * pc::ticks_to_seconds(t - last.start);
  cycles -= std::floor(cycles);
  if (t == last.start) {
    last.hz = hz;  // two changes at one instant: the second one counts
  } else {
    pieces_.push_back({t, hz, cycles});
  }
  forget_before(t);
}

void Loopback::forget_before(pc::ticks_t t) {
  // What no reading can reach any more.
  const pc::ticks_t horizon = t - pc::seconds_to_ticks(kKeepSeconds + delay_ / rate_);
  while (pieces_.size() > 2 && pieces_[1].start < horizon) {
    pieces_.pop_front();
    if (cursor_ > 0) --cursor_;
  }
}

float Loopback::tone_sample(int64_t index) {
  const double t = seconds_since_origin(index);  // when this sample left the computer
  auto start_of = [this](size_t k) { return pc::ticks_to_seconds(pieces_[k].start - origin_); };
  if (cursor_ >= pieces_.size()) cursor_ = pieces_.size() - 1;
  while (cursor_ > 0 && start_of(cursor_) > t) --cursor_;
  while (cursor_ + 1 < pieces_.size() && start_of(cursor_ + 1) <= t) ++cursor_;
  const Piece& p = pieces_[cursor_];
  if (p.hz <= 0) return 0.0f;
  double cycles = p.phase + p.hz * (t - start_of(cursor_));
  cycles -= std::floor(cycles);
  return static_cast<float>(kAmplitude * std::sin(2 * std::numbers::pi * cycles));
}

int64_t Loopback::available() const {
  const double x = pc::ticks_to_seconds(pc::now() - origin_) * rate_;
  int64_t own = static_cast<int64_t>(std::ceil(x)) + delay_;
  if (other_ && other_->length() < 0) own = std::min(own, other_->available());
  return own;
}

void Loopback::read(int64_t first, size_t count, float* out) {
  if (other_) {
    other_->read(first, count, out);
  } else {
    std::fill(out, out + count, 0.0f);
  }
  // Only what has sounded is added; the rest is read again once it has.
  const int64_t end = std::min(first + static_cast<int64_t>(count), available());
  if (end <= first) return;
  const int64_t cached_end = cached_first_ + static_cast<int64_t>(cached_.size());
  if (first < cached_first_ || first > cached_end) {
    cached_.clear();  // a jump: start the cache afresh here
    cached_first_ = first;
  }
  while (cached_first_ + static_cast<int64_t>(cached_.size()) < end)
    cached_.push_back(tone_sample(cached_first_ + static_cast<int64_t>(cached_.size())));
  for (int64_t i = first; i < end; ++i) out[i - first] += cached_[static_cast<size_t>(i - cached_first_)];
  while (cached_.size() > kCachedSamples && cached_first_ < first) {
    cached_.pop_front();
    ++cached_first_;
  }
}

}  // namespace radio
