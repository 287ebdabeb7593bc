// Demodulators of the interface boxes, evaluated on demand at one sample index.
//
// The program reads the boxes a few thousand times per second of audio, far
// less often than the audio is sampled, so the picture detectors are finite
// windows around the sample that is asked for. What needs the audio's
// history (the noise estimate, the sync pulses, the frequency offset) runs
// forward over the audio in blocks, as far as the reads ask and no further,
// and depends on nothing but the audio: every answer is the same whichever
// way and however often the program asks.
//
// The windows are centred on the asked sample: a value at index i uses audio
// up to i + lookahead(). For a file that is free; for live audio the clock is
// held back by that much (the pacing limit).
//
// What each detector delivers (the figures are checked in tests/radio):
//
//   FmDiscriminator  the frequency of the 1000..2500 Hz audio at a sample.
//                    Clean audio is measured over 0.5 ms (an edge between
//                    two tones is final 0.5 ms after it). The window grows
//                    as the noise estimated outside the picture band grows,
//                    up to 6.5 ms at 0 dB SNR in 3 kHz; from 1.2 ms on the
//                    estimate is the strongest tone in the window, which
//                    keeps the edges of a picture where an average would
//                    smear them. Without SSTV line syncs in the audio the
//                    window stays within two of the program's read intervals,
//                    so that fax start tones and phasing keep their pattern
//                    at the rate the program samples them.
//   SyncDetector     1200 Hz pulses of 2 ms and longer: an energy detector
//                    matched to a 4.4 ms pulse, its energy compared with all
//                    the energy in the band and with the noise, and each
//                    pulse found checked for its frequency over its length,
//                    so that the 1100/1300 Hz bits of an SSTV header, black at
//                    1500 Hz and noise do not pass. The output is high from
//                    the pulse's estimated start to its end, both shifted by a
//                    fixed 0.5 ms. It also measures the frequency offset: from
//                    the 1900 Hz leader of an SSTV header followed by its
//                    1200 Hz break or start bit, and from the line syncs
//                    themselves; audio without such pulses (fax) leaves it 0.
//   AmDetector       the amplitude of the 2400 Hz subcarrier, detected
//                    coherently against the carrier's phase over 20 ms, so
//                    that noise adds no bias; the window grows from 0.4 ms
//                    with the noise (measured in the quadrature component) up
//                    to one of the program's read intervals.
#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "radio/audio.h"

namespace radio {

// std::llround without the library call: the hot paths round on every
// read of the box. Halves go away from zero, as llround's do.
inline int64_t round_nearest(double x) {
  return x >= 0 ? static_cast<int64_t>(x + 0.5) : -static_cast<int64_t>(0.5 - x);
}

// Hann weights for 2 * half + 1 points around a centre shift (-0.5..0.5)
// points from the middle one. Reads at a steady interval come back to the
// same few (half, shift) pairs, so the last ones are kept.
class HannWindows {
 public:
  const std::vector<double>& get(int half, double shift);

 private:
  struct Entry {
    int half = -1;
    double shift = 0;
    std::vector<double> w;
  };
  Entry entries_[4];
  int next_ = 0;
};

using cfloat = std::complex<float>;

// The rotations of a grid of tones over a window of n points, stored point
// by point with the bins side by side, so that all bins are summed at once
// in vector registers (each bin's sum still in the order of its points).
class GridRotations {
 public:
  static constexpr int kLanes = 4;
  void resize(int bins, int n);
  void set(int bin, int point, cfloat r) {
    const size_t at = static_cast<size_t>(point) * static_cast<size_t>(stride_) + static_cast<size_t>(bin);
    re_[at] = r.real();
    im_[at] = r.imag();
  }
  bool empty() const { return bins_ == 0; }
  int bins() const { return bins_; }
  int points() const { return n_; }
  int stride() const { return stride_; }  // bins rounded up to whole lanes
  const float* re() const { return re_.data(); }
  const float* im() const { return im_.data(); }

 private:
  int bins_ = 0, n_ = 0, stride_ = 0;
  std::vector<float> re_, im_;
};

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
  // A device still delivering (a file's silence past its end is final too).
  bool live() const { return source_->length() < 0; }

 private:
  AudioSource* source_;
  double rate_;
  std::vector<float> buffer_, zeros_;
  int64_t start_ = 0;
  int64_t settled_end_ = 0;  // samples below this will not change any more
};

// The audio mixed down to a complex signal around centre_hz, low-passed and
// decimated to about rate_hz (every decimation-th input sample). Values are
// computed on first use and kept, so overlapping windows cost nothing twice.
class Baseband {
 public:
  Baseband(SampleCache& samples, double centre_hz, double cutoff_hz, double filter_seconds,
           double rate_hz, const std::vector<double>& mirror_zeros);
  int decimation() const { return decimation_; }
  double rate() const { return rate_; }     // of the decimated signal
  double centre() const { return centre_; }
  int half_length() const { return half_; }  // input samples each side of a value
  int64_t final_end() const { return samples_.final_end(); }
  bool live() const { return samples_.live(); }
  int64_t settled_end() const;  // values below this index are final and kept
  // z[m] for m = first .. first + count - 1 (m = input index / decimation).
  // The pointer stays valid until the next call.
  const cfloat* get(int64_t first, size_t count);
  cfloat value(int64_t m);
  // The mean |z|^2 that white noise of one-sided density n0 (per Hz of the
  // input) leaves in z.
  double noise_power(double n0) const { return n0 * input_rate_ / 2 * tap_energy_; }
  // What z keeps of a real tone at hz, as a share of its amplitude: white
  // noise near hz has a density of 2 n0 gain^2 in z.
  double gain_at(double hz) const;

 private:
  cfloat compute(int64_t m, const float* x);
  void store(int64_t m, cfloat z, bool keep);
  SampleCache& samples_;
  double input_rate_, centre_, rate_;
  int decimation_, half_;
  std::vector<float> taps_re_, taps_im_;
  double tap_energy_;
  static constexpr int kMixerBits = 10;
  double mixer_cycles_ = 0;  // turns of the centre frequency per value
  std::vector<cfloat> mixer_low_;
  int64_t mixer_high_ = INT64_MIN;
  cfloat mixer_turn_{1, 0};
  std::vector<int64_t> tag_;
  std::vector<cfloat> value_, out_;
};

// The noise of the audio, measured where no picture signal is: the power
// density between 350 and 950 Hz, against the signal power between 1050 and
// 2450 Hz. Above the picture band a receiver's filter often takes the noise
// away (most pass 300..2700 Hz), below it every one passes it. Blocks of
// about 23 ms, smoothed over about a second. A picture's finest detail leaves
// some of its energy there too, so on such a picture this meter reads
// 20 to 30 dB even without noise; inside SSTV line syncs the detector
// measures the noise itself (SyncDetector::snr_at).
class NoiseMeter {
 public:
  explicit NoiseMeter(SampleCache& samples);
  struct Estimate {
    double n0 = 0;           // noise density, per Hz, one-sided
    double snr_db = 60;      // signal against the noise in 3 kHz
  };
  // From the blocks that end at or before sample i.
  Estimate at(int64_t i);

 private:
  void process_block();
  SampleCache& samples_;
  double rate_;
  int block_;  // samples, a power of two
  std::vector<double> window_;
  double window_energy_ = 0;
  std::vector<std::complex<double>> spectrum_, twiddles_;
  int noise_first_ = 0, noise_last_ = 0, signal_first_ = 0, signal_last_ = 0;  // bins
  std::vector<double> band_;
  int64_t next_block_ = 0;  // start of the next block to measure
  bool primed_ = false;
  double n0_ = 0, signal_ = 0;
  struct Step {
    int64_t end;
    Estimate estimate;
  };
  std::deque<Step> steps_;
};

// The noise against a signal that holds one tone now and then (the white
// of a fax chart, a picture's smooth areas, its porches): in 2 ms windows
// the share of the window's energy that its strongest tone holds, and of
// the last half second's windows the one a fifth from the top stands for
// the steady parts, where what is not on the tone is noise. This does not
// mistake a picture's sidebands for noise, as a measurement beside the band
// would; FM sidebands are everywhere.
class ToneMeter {
 public:
  explicit ToneMeter(Baseband& baseband);
  // dB in 3 kHz, from the windows that end at or before sample i (60 before
  // any were measured).
  double snr_at(int64_t i);

 private:
  void process_window();
  Baseband& bb_;
  int n_;  // values per window
  int bins_;
  GridRotations rotation_;
  std::vector<double> power_;
  int64_t next_m_ = 0;
  std::deque<float> shares_;
  // The same shares in order, so that the quantile is read off, not
  // selected anew; NaNs have no place in an order and are counted instead.
  std::vector<float> sorted_shares_;
  size_t nan_shares_ = 0;
  void add_share(float v);
  void drop_oldest_share();
  int since_estimate_ = 0;
  double snr_scale_ = 0, noise_share_ = 0;
  struct Step {
    int64_t end_m;
    double snr;
  };
  std::deque<Step> steps_;
};

// The SSTV line syncs and the frequency offset, worked out forward over the
// audio (see the top of this file).
class SyncDetector {
 public:
  explicit SyncDetector(Baseband& baseband, NoiseMeter& noise);
  bool present_at(int64_t i);
  // Hz the audio lies above its nominal frequencies at sample i.
  double offset_at(int64_t i);
  // Whether line syncs were heard in the 3 s before sample i.
  bool syncs_heard_at(int64_t i);
  // The signal-to-noise ratio (dB in 3 kHz) measured inside the latest line
  // syncs, or kNoEstimate without syncs.
  static constexpr double kNoEstimate = -1000;
  double snr_at(int64_t i);
  int64_t lookahead() const;  // input samples
  // The sync potentiometer: the band about 1200 Hz a pulse's frequency must
  // lie in, as a share of its factory width (0 or less: nothing passes).
  void set_band_width(double share);

 private:
  // Decimated index. Most calls (the sync polls) find nothing to do.
  void process_to(int64_t m_end) {
    if (next_m_ < m_end) process_further(m_end);
  }
  void process_further(int64_t m_end);
  void step(int64_t m);
  void close_region(int64_t m_end);
  static double answer_delay_seconds();
  int64_t answer_points() const;  // how far past a sample its answers wait, decimated
  bool in_band(double hz) const;
  void judge(int64_t m, bool ended);
  void monitor(int64_t m);
  void open_pulse(double start);
  void close_pulse(double end);
  void pulse_edges(int64_t first, int64_t last, bool ended, double& rise, double& fall) const;
  void emit(double start, double end);  // decimated; end < 0: still going
  double flywheel_start(double start);
  void lock_train(double period, double start, double duration);
  void unlock_train(bool remember);
  void flywheel_confirm(double start, double duration);
  void fill_missing_sync(int64_t m, bool forced);
  void fill_in_place_of(int64_t first);
  bool signal_near(double at);
  void learn_offset_from_sync(double hz);
  void measure_noise_in_sync(double start, double end, double hz);
  void acquire_offset(double start, double end, double hz);
  void track_leader(int64_t m);
  void set_offset(double hz, int64_t from_m);
  double tone_frequency(int64_t first, int64_t last, double centre_hz, double span_hz);
  double tone_ratio(int64_t first, int64_t last, double hz);

  Baseband& bb_;
  NoiseMeter& noise_;
  double fw_;
  int d_;
  double band_width_ = 1;
  double r_high_, r_low_;  // the share thresholds for that band
  int half_window_;   // of the matched filter, decimated samples
  int gap_points_ = 0;
  int64_t leader_step_ = 1, leader_lag_ = 0;
  int64_t next_m_ = 0;
  // The program polls the sync line many times a sample: the last answer
  // holds while nothing new has been processed.
  int64_t asked_i_ = INT64_MIN, asked_next_m_ = INT64_MIN;
  bool asked_answer_ = false;
  // Matched filter: running sums over the window around the newest point.
  std::complex<double> sum_;
  double energy_ = 0;
  std::complex<double> rotor_{1, 0}, rotor_step_{1, 0}, back_rot_{1, 0};
  double noise_density_ = -1;  // from the noise meter, refreshed now and then
  double mix_hz_ = 0;
  int64_t sums_valid_from_ = INT64_MIN;
  int since_renorm_ = 0;
  // The region above the low thresholds around the newest point.
  bool in_region_ = false;
  int64_t region_first_ = 0, region_last_ = 0;
  double region_peak_q_ = 0, region_peak_r_ = 0, region_peak_s_ = 0;
  enum class Region { pending, accepted, paused, rejected } region_state_ = Region::pending;
  double region_start_ = 0, region_hz_ = 0, region_change_at_ = 0;
  double region_predicted_ = 0, region_k_ = 1;  // where the flywheel put it
  bool region_long_ = false, region_in_step_ = false, open_ = false, region_rejoined_ = false;
  bool region_off_band_ = false;  // strong enough, but not at the sync tone
  int region_disagree_ = 0;
  int tentative_checks_ = 0;  // of a clean tone taken up, while it may be taken back
  Region region_was_ = Region::pending;
  int64_t region_next_check_ = 0;
  std::vector<float> region_q_;  // the window's energy over the region, for the edge times
  int gap_ = 0;
  // Pulses accepted as syncs, in input samples (out_end < 0: still going).
  struct Pulse {
    double out_start, out_end;
  };
  std::deque<Pulse> pulses_;
  std::deque<int64_t> sync_times_;  // pulse starts, decimated
  // Frequency offset: piecewise constant, from decimated index on.
  struct OffsetStep {
    int64_t from_m;
    double hz;
  };
  std::deque<OffsetStep> offsets_;
  double offset_ = 0;
  int64_t last_evidence_m_ = INT64_MIN / 2;
  int64_t last_header_m_ = INT64_MIN / 2;
  bool header_known_ = false;  // the offset came from a header
  struct Candidate {
    int64_t m;
    double hz;
  };
  std::deque<Candidate> candidates_;
  static constexpr size_t kOffsetSyncs = 24;
  std::deque<double> sync_hz_;  // frequencies of the latest line syncs
  static constexpr size_t kNoiseSyncs = 8;
  std::deque<std::pair<double, double>> sync_noise_;  // off and on the tone, inside the latest syncs
  std::deque<OffsetStep> sync_snr_;  // (from, dB) as measured
  double tone_noise_share_ = 0, snr_scale_ = 0, sync_gain2_ = 1;
  // The flywheel over the line syncs (decimated units).
  bool locked_ = false;
  double fly_period_ = 0, fly_last_ = 0, fly_duration_ = 0;
  int fly_out_of_step_ = 0;
  int fly_fills_ = 0;  // put in since the last one heard
  double last_period_ = 0;  // of a train lost lately
  int64_t last_unlock_m_ = 0;
  std::deque<double> raw_starts_;
  // Leader tracking: a steady tone near 1900 Hz, 5 ms steps.
  int64_t leader_next_m_ = 0;
  int64_t leader_first_m_ = -1, leader_last_m_ = -1;
  double leader_sum_ = 0;
  int leader_points_ = 0, leader_misses_ = 0;
  GridRotations leader_rotation_;
  std::vector<double> leader_power_;
  double leader_first_hz_ = 0, leader_step_hz_ = 0;
  int leader_bins_ = 0;
};

// FM discriminator for 1000..2500 Hz audio (see the top of this file).
class FmDiscriminator {
 public:
  FmDiscriminator(Baseband& baseband, ToneMeter& tones, SyncDetector& sync);
  struct Reading {
    double freq_hz;     // 0 when there is no signal
    double window_s;    // the window the estimate was taken over
  };
  // read_interval_s: how far apart the program's reads come (0: unknown).
  Reading at(int64_t i, double read_interval_s);
  int64_t lookahead() const;
  int64_t clean_lookahead() const;  // with the shortest window
  // The window for a signal-to-noise ratio (dB in 3 kHz), before any limit.
  static double window_for_snr(double snr_db);

 private:
  // Rotations of one window length on the tone grid.
  struct ToneGrid {
    int half = 0;
    double first_hz = 0, step_hz = 0;
    int bins = 0;
    GridRotations rotation;  // over 2 half + 1 points
  };
  const ToneGrid& tone_grid(int half);
  double phase_difference(int64_t i, double window_s, double power_floor);
  double strongest_tone(int64_t i, double window_s, double power_floor);
  Baseband& bb_;
  ToneMeter& tones_;
  SyncDetector& sync_;
  HannWindows weights_;
  std::vector<double> powers_;
  std::vector<cfloat> weighted_;
  std::deque<ToneGrid> grids_;
  double last_snr_ = 1e9, last_window_ = 0;
  bool last_sstv_ = false;
  struct Last {
    int64_t index = INT64_MIN;
    double interval = -1;
    Reading reading{};
  } last_;
};

// Amplitude of the 2400 Hz subcarrier (APT, WEFAX), see the top of this file.
class AmDetector {
 public:
  explicit AmDetector(SampleCache& samples);
  // Peak amplitude of the subcarrier, 1 = full scale.
  double amplitude_at(int64_t i, double read_interval_s);
  int64_t lookahead() const;
  int64_t clean_lookahead() const;  // the carrier's window aside: with the shortest window

 private:
  std::complex<double> carrier(int64_t m);
  void extend_carrier_sums(int64_t end);
  void process_noise_to(int64_t m_end);
  double snr_at(int64_t m);
  Baseband bb_;
  int carrier_half_;
  // Sums of the values from sums_start_ up to each index to sums_end_, in
  // units of 2^-45 (wrapping: only differences are read), and how many
  // values were too small or large to be counted so.
  struct CarrierSum {
    uint64_t re = 0, im = 0;
    int64_t inexact = 0;
  };
  static constexpr size_t kCarrierRing = 4096;  // a power of two
  std::vector<CarrierSum> sums_ = std::vector<CarrierSum>(kCarrierRing);
  int64_t sums_start_ = INT64_MAX, sums_end_ = INT64_MIN;
  // Noise of the quadrature component, in blocks.
  int64_t next_block_m_ = 0;
  std::deque<double> block_noise_;
  struct Step {
    int64_t end_m;
    double snr;
  };
  std::deque<Step> steps_;
  HannWindows weights_;
  struct Last {
    int64_t index = INT64_MIN;
    double interval = -1;
    double amplitude = 0;
  } last_;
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
