#include "radio/boxes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace radio {

// ---------------------------------------------------------------- conversions

int level_for_frequency(double hz) {
  // Black at 1500 Hz, white at 2300 Hz, the 32 levels spread evenly over
  // the 800 Hz between them as other stations' encoders send them, and
  // rounded: each level's tone reads right with 12.9 Hz to spare either way.
  const double k = std::floor((hz - 1500.0) * 31.0 / 800.0 + 0.5);
  return static_cast<int>(std::clamp(k, 0.0, 31.0));
}

int viewport_value_for_frequency(double hz) {
  // Piecewise linear through the points the program's reader is built on:
  // the picture band 1500..2300 Hz gives 152..250 (about 8 Hz per count).
  // Black sits two counts above the reader's 149/150 edge, where the level
  // jumps from 0 to 11, and the curve keeps the picture band's slope below
  // black down to 1450 Hz: a black tone some hertz low must not flicker
  // between 0 and 11, or every fax phasing would fire on black. The sync
  // band 10 < v < 40 spans 1120..1280 Hz (1200 Hz gives 25; the header bits
  // at 1100 and 1300 Hz fall outside), and the
  // stretch between them (no picture, no sync for the program) joins the two.
  struct Point {
    double hz, value;
  };
  static constexpr Point kCurve[] = {{1120, 10}, {1280, 40}, {1450, 145}, {1500, 152}, {2300, 250}};
  double v;
  if (hz <= kCurve[0].hz) {
    v = kCurve[0].value + (hz - kCurve[0].hz) * (kCurve[1].value - kCurve[0].value) /
                              (kCurve[1].hz - kCurve[0].hz);
  } else if (hz >= kCurve[4].hz) {
    v = kCurve[4].value + (hz - kCurve[4].hz) * (kCurve[4].value - kCurve[3].value) /
                              (kCurve[4].hz - kCurve[3].hz);
  } else {
    size_t i = 0;
    while (hz > kCurve[i + 1].hz) ++i;
    const Point a = kCurve[i], b = kCurve[i + 1];
    v = a.value + (hz - a.hz) * (b.value - a.value) / (b.hz - a.hz);
  }
  return static_cast<int>(std::clamp(std::lround(v), 0L, 255L));
}

int level_for_amplitude(double amplitude) {
  return static_cast<int>(std::clamp(std::lround(31.0 * amplitude), 0L, 31L));
}

uint8_t vorda_status_for_level(int level) {
  // The program inverts the five bits, so the lines carry level XOR 31.
  const unsigned v = static_cast<unsigned>(level ^ 31) & 31u;
  unsigned s = 0x07;  // bits 0..2: lines the box does not drive read high
  s |= (v & 1u) << 7;
  s |= ((v >> 1) & 1u) << 3;
  s |= ((v >> 2) & 1u) << 4;
  s |= ((v >> 3) & 1u) << 5;
  s |= ((v >> 4) & 1u) << 6;
  return static_cast<uint8_t>(s);
}

// ---------------------------------------------------------------- inputs

namespace {
AudioSource* or_silence(AudioSource* source, std::unique_ptr<AudioSource>& holder) {
  if (source) return source;
  holder = std::make_unique<MemorySource>(8000.0, std::vector<float>{});
  return holder.get();
}
}  // namespace

namespace {
// The FM band around its middle, a little wider than the picture band and
// the sync with a receiver 100 Hz off.
constexpr double kFmCentreHz = 1750, kFmCutoffHz = 1000, kFmFilterSeconds = 0.8e-3;
constexpr double kFmBasebandHz = 5512.5;
// Tones whose mirror images the FM band's filter nulls: the sync and the
// middle of the picture band.
constexpr double kMirrorZerosHz[] = {1200, 1900};
// Reads further apart than this are not a pixel rate (a pause, a key).
constexpr double kLongestReadInterval = 0.05;
}  // namespace

ReceiveInputs::ReceiveInputs(AudioSource* source, pc::ticks_t origin, std::vector<int> am_inputs)
    : source_(or_silence(source, silence_)),
      origin_(origin),
      am_inputs_(std::move(am_inputs)),
      samples_(source_),
      fm_band_(samples_, kFmCentreHz, kFmCutoffHz, kFmFilterSeconds, kFmBasebandHz, {kMirrorZerosHz[0], kMirrorZerosHz[1]}),
      noise_(samples_),
      tones_(fm_band_),
      sync_(fm_band_, noise_),
      fm_(fm_band_, tones_, sync_),
      am_(samples_),
      crossings_(samples_) {}

int64_t ReceiveInputs::index_at(pc::ticks_t t) const {
  return round_nearest(static_cast<double>(t - origin_) * samples_.rate() /
                       static_cast<double>(pc::kTicksPerSecond));
}

bool ReceiveInputs::is_am(int input) const {
  return std::find(am_inputs_.begin(), am_inputs_.end(), input) != am_inputs_.end();
}

double ReceiveInputs::read_interval(pc::ticks_t t) {
  if (last_read_ >= 0 && t > last_read_) {
    const pc::ticks_t gap = t - last_read_;
    if (gap < pc::seconds_to_ticks(kLongestReadInterval)) {
      intervals_[interval_count_ % kIntervals] = gap;
      // The median of the latest, now and then: the program's loops take a
      // shorter step at a timer reload and a longer one at a line start.
      if (++interval_count_ % kIntervals == 0) {
        pc::ticks_t v[kIntervals];
        std::copy(intervals_, intervals_ + kIntervals, v);
        std::nth_element(v, v + kIntervals / 2, v + kIntervals);
        interval_s_ = pc::ticks_to_seconds(v[kIntervals / 2]);
      }
    }
  }
  last_read_ = t;
  return interval_s_;
}

double ReceiveInputs::fm_frequency(int64_t i, double interval) {
  const double hz = fm_.at(i, interval).freq_hz;
  return hz > 0 ? hz - sync_.offset_at(i) : 0;
}

int ReceiveInputs::level(int input, pc::ticks_t t) {
  if (input < 1 && signal_input_ == SignalInput::none) return 0;
  const double interval = read_interval(t);
  const int64_t i = index_at(t);
  if (input < 1 ? signal_input_ == SignalInput::am : is_am(input))
    return level_for_amplitude(am_.amplitude_at(i, interval));
  const double hz = fm_frequency(i, interval);
  return hz > 0 ? level_for_frequency(fm_converter_hz(hz, trimmers_)) : 0;
}

bool ReceiveInputs::sync(int input, pc::ticks_t t) {
  if (input < 1 && signal_input_ == SignalInput::none) return false;
  return sync_.present_at(index_at(t));
}

int ReceiveInputs::viewport_value(pc::ticks_t t) {
  const double hz = fm_frequency(index_at(t), read_interval(t));
  return hz > 0 ? viewport_value_for_frequency(viewport_converter_hz(hz, trimmers_)) : 0;
}

pc::ticks_t ReceiveInputs::next_crossing_after(pc::ticks_t t) {
  const int64_t c = crossings_.next_after(t - origin_);
  return c < 0 ? INT64_MAX : c + origin_;
}

bool ReceiveInputs::comparator_high(pc::ticks_t t) { return crossings_.high_at(t - origin_); }

int64_t ReceiveInputs::lookahead() const {
  return std::max({fm_.lookahead(), sync_.lookahead(), am_.lookahead()});
}

int64_t ReceiveInputs::level_lookahead() const {
  return std::max(fm_.clean_lookahead(), am_.clean_lookahead());
}

// ---------------------------------------------------------------- tones

ToneRenderer::ToneRenderer(AudioSink* sink, pc::ticks_t origin, double amplitude)
    : sink_(sink),
      rate_(std::lround(sink->sample_rate())),
      origin_(origin),
      amplitude_(amplitude),
      segment_start_(origin),
      buffer_(4096) {}

void ToneRenderer::render_to(pc::ticks_t t) {
  if (t <= origin_) return;
  // Sample k sounds at origin + k / rate; every sample before t is due.
  const int64_t end = ((t - origin_) * rate_ + pc::kTicksPerSecond - 1) / pc::kTicksPerSecond;
  const double start_offset =
      static_cast<double>(segment_start_ - origin_) / static_cast<double>(pc::kTicksPerSecond);
  while (next_sample_ < end) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(end - next_sample_, 4096));
    for (size_t i = 0; i < n; ++i) {
      if (freq_ <= 0) {
        buffer_[i] = 0;
        continue;
      }
      const double dt =
          static_cast<double>(next_sample_ + static_cast<int64_t>(i)) / static_cast<double>(rate_) -
          start_offset;
      double cycles = segment_phase_ + freq_ * dt;
      cycles -= std::floor(cycles);
      buffer_[i] = static_cast<float>(amplitude_ * std::sin(2 * std::numbers::pi * cycles));
    }
    sink_->write(buffer_.data(), n);
    next_sample_ += static_cast<int64_t>(n);
  }
}

void ToneRenderer::set_frequency(double hz, pc::ticks_t t) {
  if (t < segment_start_) t = segment_start_;  // the clock never runs back; be safe
  render_to(t);
  double cycles = segment_phase_ + freq_ * static_cast<double>(t - segment_start_) /
                                       static_cast<double>(pc::kTicksPerSecond);
  segment_phase_ = cycles - std::floor(cycles);
  segment_start_ = t;
  freq_ = hz;
}

namespace {
// Half of full scale: loud enough for a transmitter's line input, with room
// for the level controls of whatever plays it.
constexpr double kToneAmplitude = 0.5;
}  // namespace

ToneOutputs::ToneOutputs(AudioSink* tx, AudioSink* speaker, pc::ticks_t origin,
                         bool generator_transmits)
    : generator_transmits_(generator_transmits) {
  if (tx) tx_ = std::make_unique<ToneRenderer>(tx, origin, kToneAmplitude);
  if (speaker) speaker_ = std::make_unique<ToneRenderer>(speaker, origin, kToneAmplitude);
}

void ToneOutputs::route(pc::ticks_t t) {
  double tx_hz, speaker_hz;
  if (generator_transmits_) {
    tx_hz = transmitting_ ? generator_hz_ : 0;
    speaker_hz = speaker_hz_;
  } else {
    tx_hz = transmitting_ ? speaker_hz_ : 0;
    speaker_hz = transmitting_ ? 0 : speaker_hz_;
  }
  if (tx_) tx_->set_frequency(tx_hz, t);
  if (speaker_) speaker_->set_frequency(speaker_hz, t);
}

void ToneOutputs::speaker_changed(double hz, pc::ticks_t t) {
  speaker_hz_ = hz;
  route(t);
}

void ToneOutputs::generator_changed(double hz, pc::ticks_t t) {
  generator_hz_ = hz;
  if (generator_tap) generator_tap(hz, t);
  route(t);
}

void ToneOutputs::set_transmitting(bool on, pc::ticks_t t) {
  if (on == transmitting_) return;
  transmitting_ = on;
  route(t);
}

void ToneOutputs::render_to(pc::ticks_t t) {
  if (tx_) tx_->render_to(t);
  if (speaker_) speaker_->render_to(t);
}

// ---------------------------------------------------------------- VORDA box

VordaBox::VordaBox(ReceiveInputs& inputs, ToneOutputs& outputs, bool variant)
    : inputs_(inputs), outputs_(outputs), variant_(variant) {}

int VordaBox::selected_input() const {
  if (variant_) return 1;  // its single input; the reader writes no select bits
  for (int input = 1; input <= 4; ++input)
    if (data_ & (0x40 >> input)) return input;  // bit 5 = input 1 .. bit 2 = input 4
  return 0;
}

void VordaBox::data_written(uint8_t data, pc::ticks_t t) {
  data_ = data;
  if (data & 0x01) {
    armed_ = true;
  } else if (armed_ && (data & 0x02)) {
    armed_ = false;
    latched_level_ = inputs_.level(selected_input(), t);
  }
  if (!variant_) outputs_.set_transmitting((data & 0x80) != 0, t);
}

uint8_t VordaBox::control_driven_bits(pc::ticks_t t) {
  return inputs_.sync(selected_input(), t) ? 0x00 : 0x02;
}

// ---------------------------------------------------------------- ViewPort box

namespace {
// Pulses on control bit 1 that switch the modem to transmit; the program
// sends nine, the adjustment program ten.
constexpr int kTransmitPulses = 8;
}  // namespace

ViewportBox::ViewportBox(ReceiveInputs& inputs, ToneOutputs& outputs)
    : inputs_(inputs), outputs_(outputs) {}

void ViewportBox::data_written(uint8_t data, pc::ticks_t t) {
  data_ = data;
  if (data >= 0xC0) {
    armed_ = false;
    pulses_ = 0;
    outputs_.set_transmitting(false, t);
    outputs_.generator_changed(0, t);
    return;
  }
  if (outputs_.transmitting()) {
    outputs_.generator_changed(generator_hz(data), t);
  } else {
    armed_ = true;
    pulses_ = 0;
  }
}

void ViewportBox::control_written(uint8_t control, pc::ticks_t t) {
  const uint8_t falling = control_ & static_cast<uint8_t>(~control);
  control_ = control;
  if (falling & 0x01) latched_ = inputs_.viewport_value(t);
  if ((falling & 0x02) && armed_ && !outputs_.transmitting()) {
    if (++pulses_ >= kTransmitPulses) {
      armed_ = false;
      outputs_.generator_changed(generator_hz(data_), t);
      outputs_.set_transmitting(true, t);
    }
  }
}

uint8_t ViewportBox::status(pc::ticks_t t) {
  const int v = latched_ >= 0 ? latched_ : inputs_.viewport_value(t);
  const int nibble = (control_ & 0x04) ? (v & 0x0F) : (v >> 4);
  return static_cast<uint8_t>((nibble << 4) | 0x0F);
}

}  // namespace radio
