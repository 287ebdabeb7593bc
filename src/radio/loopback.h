// The computer's tone output wired back into the box's signal input, as the
// adjustment program wants it: the tone is added to whatever else reaches
// the input (a recording, live audio, or nothing).
//
// The tone reaches the box late by a fixed delay. The box's detectors look
// a little past the sample they are asked about; with the delay at least
// that long, every sample they look at was sounded before the clock time
// of the reading, so no reading depends on a tone the program has not set
// yet (a real box's filters are late in the same way).
#pragma once
#include <cstdint>
#include <deque>

#include "pc/clock.h"
#include "radio/audio.h"

namespace radio {

class Loopback : public AudioSource {
 public:
  // other: the audio the tone is added to (null: none). Sample 0 sounds at
  // clock time origin. Without other the rate is rate_without_other.
  Loopback(AudioSource* other, pc::ticks_t origin, double rate_without_other = 11025.0);

  // Delay of the tone in samples (the detectors' look-ahead, or more).
  void set_delay(int64_t samples) { delay_ = samples; }
  // The tone output changed to hz (0: silent) at clock time t (not before
  // the last change).
  void tone_changed(double hz, pc::ticks_t t);


  double sample_rate() const override { return rate_; }
  void read(int64_t first, size_t count, float* out) override;
  // Open-ended: the tone can start again at any time.
  int64_t length() const override { return -1; }
  // Samples that can no longer change: those the clock has passed, plus
  // the delay.
  int64_t available() const override;

 private:
  struct Piece {
    pc::ticks_t start;  // clock time the tone was set
    double hz;
    double phase;       // cycles at start
  };
  double seconds_since_origin(int64_t index) const;
  void forget_before(pc::ticks_t t);
  float tone_sample(int64_t index);
  AudioSource* other_;
  pc::ticks_t origin_;
  double rate_;
  int64_t delay_ = 0;
  std::deque<Piece> pieces_;  // in time order; the first covers everything before it
  size_t cursor_ = 0;         // where the last lookup ended
  // The tone's samples that can no longer change, from index cached_first_:
  // the box reads the same stretch again and again as the clock moves on.
  std::deque<float> cached_;
  int64_t cached_first_ = 0;
};

}  // namespace radio
