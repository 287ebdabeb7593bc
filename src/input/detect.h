// Finding where a picture line starts: fax start signals and phasing,
// weather-satellite start tones and line syncs, the SSTV sync pulse, and the
// automatic SSTV mode detection from the sync-to-sync interval.
//
// Every detector samples the interface at a rate of its own (a sample
// whenever read_timer div D changes: 2 × 1193182 / D samples a second),
// looks for its signal, and restarts the line clock when it finds it. A key
// ends the search and stays waiting for the screen.
//
// The fax and satellite detectors judge what they hear over many samples
// instead of matching a fixed run of bright and dark samples, so that noise
// neither starts a picture nor hides a real signal:
//   * start and stop tones by the share of the levels' variance that lies at
//     the tone's frequency, over blocks of a tenth of a second;
//   * phasing by the mean of many phasing lines, where the pulse stands out
//     of the noise (and its drift from line to line shows the sound card's
//     clock error, which the RX timer offset then takes up);
//   * the APT line sync by the energy of its two bursts, sync A (1040 Hz)
//     and sync B (832 pulses a second), half a line apart, folded over lines.
// All of them work on the levels 0..31 of any interface and any input level:
// nothing depends on black reading 0 or white reading 31.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorda {

struct DetectState {
  bool found = false;
  bool start_found = false;  // picture-start detectors (fax, geostationary)
  bool aborted = false;      // the search was ended by a key
  // Shared with the fax-like receive screens: passes of the sync column
  // still to go before the line clock is re-phased there.
  uint8_t resync_countdown = 0;
  uint16_t interval_count = 0;  // automatic mode detection: last sync-to-sync count
  uint8_t match_count = 0;      // consecutive intervals that matched a mode
  // The colour SSTV screen's choice between its two mode-key handlers: the
  // screen sets it before every receive loop, a successful detection clears it.
  bool switch_variant = false;
  // What the last phasing measured: the lines it took, and the change of the
  // RX timer offset it made for the drift of the pulse (0: none).
  uint16_t phasing_lines = 0;
  int16_t phasing_trim = 0;
  // read_pixel_mean: how often of late a pixel's reads disagreed (0..1).
  double pixel_spread = 0;
  uint8_t pixel_probe = 0;

  void reset() { *this = DetectState{}; }
};
extern DetectState detect;

// The scan code of the mode whose interval window holds count (strictly
// inside its bounds), 0 when none does.
uint8_t sstv_mode_for_count(uint16_t count);

// The sample divisor of a fax start tone; 0 when the tone cannot be
// detected (0 or negative in the table).
uint16_t start_tone_divisor(int16_t tone);

// Re-phasing with countdown 1: the line clock restarts now at the mode's
// receive reload, the picture position goes back to the top left.
void restart_line();

// "RX timeroffset: " and the mode's offset at the top left, and the line
// clock restarted with it (a new line starts at once).
void show_rx_timer_offset();
// The text alone.
void draw_rx_timer_offset();

void phasing();
void wait_geostat_sync();
void apt_start_selector();
void wait_line_sync();
void wait_geostat_start();
void wait_fax_start();
void wait_sync_pulse();
// The end of the sync-line routine, for a caller that stands at a sync
// pulse's leading edge already (a mode detection that just ended on one):
// the line clock starts 3 ms later with the screen's reload, the column,
// the tick count and the line index at 0.
void start_line_at_sync_edge(uint16_t screen_reload);
void detect_sstv_mode();

// The pixel sample (wait_pixel() and read_sample() in one) from `reads`
// reads spread over the pixel step: the box's reading of a single moment
// carries all the noise of its short window, while a fax or satellite pixel
// lasts several such windows. In noise (most pixels' reads disagree) the
// sample is their mean; on a clean signal it is the read at the pixel step,
// as before, which keeps sharp edges (text) where they are instead of half
// a pixel early and softened.
void read_pixel_mean(int reads);

// --- Building blocks, shared with the receive screens ---------------------------

// Timer input clocks per APT word (4160 words a second) and words per line.
inline constexpr double kAptWordClocks = 1193182.0 / 4160.0;
inline constexpr int kAptLineWords = 2080;

// When each sample of a wait_step loop was taken, in timer input clocks
// from the first one. Worked out from the quotient the wait keeps: channel 0
// counts down by 2 a clock from the reload, the quotient changes each time
// the count passes below a multiple of the divisor, and once more when the
// count reloads at the end of each half period.
class SampleTimes {
 public:
  void start(uint16_t divisor, uint16_t reload);
  // After each wait_step(divisor): the time of the sample just taken.
  double next();
  // The time of a count read in the same half period as the last sample
  // (or just after its end).
  double time_of_count(uint16_t count) const;
  double half_period() const { return half_; }

 private:
  double in_half(uint16_t q) const;
  double half_ = 32768;
  uint32_t reload_ = 65536;
  uint16_t divisor_ = 1;
  uint16_t top_ = 0;
  uint16_t last_q_ = 0;
  bool first_ = true;
  double halves_ = 0;
  double origin_ = 0;
};

// How much of a block of levels lies at one frequency: the tone's power
// over the block's variance (a pure sine 1, a black/white square wave about
// 0.8, noise about 2 / samples).
class ToneMeter {
 public:
  explicit ToneMeter(double hz = 0) : hz_(hz) {}
  void set_frequency(double hz) { hz_ = hz; }
  void add(double t_clocks, double level);
  // Takes back a sample added before (a sliding window).
  void remove(double t_clocks, double level);
  void clear();
  int count() const { return n_; }
  double ratio() const;
  // The tone's amplitude in levels (half the swing of a sine).
  double amplitude() const;

 protected:
  void accumulate(double c, double s, double level, int sign);
  double hz_;
  double zr_ = 0, zi_ = 0, er_ = 0, ei_ = 0, s1_ = 0, s2_ = 0;
  int n_ = 0;
};

// The same for blocks that only grow, at a fraction of the cost: the
// phasor turns from sample to sample, by the step between them (the pixel
// steps take only a few different lengths).
class BlockToneMeter : public ToneMeter {
 public:
  using ToneMeter::ToneMeter;
  void add(double t_clocks, double level) {
    if (n_ == 0 || !turn(t_clocks - t_last_)) start_phase(t_clocks);
    t_last_ = t_clocks;
    zr_ += level * pr_;
    zi_ -= level * pi_;
    er_ += pr_;
    ei_ -= pi_;
    s1_ += level;
    s2_ += level * level;
    ++n_;
  }

 private:
  // The phasor turned on by a step seen before (the pixel steps come in
  // two lengths: the one after each reload of the timer is shorter).
  bool turn(double step) {
    for (Turn& t : turns_) {
      if (t.step - step > 1e-6 || step - t.step > 1e-6) continue;
      const double r = pr_ * t.r - pi_ * t.i;
      pi_ = pr_ * t.i + pi_ * t.r;
      pr_ = r;
      return true;
    }
    learn(step);
    return false;
  }
  void learn(double step);
  void start_phase(double t_clocks);
  struct Turn {
    double step = -1, r = 1, i = 0;
  };
  double t_last_ = 0, pr_ = 1, pi_ = 0;
  Turn turns_[2];
};

// The phasing pulse found in a stack of lines: row after row of `length`
// levels, each the level at an even step of time from the line clock's
// line start.
struct PulseFit {
  bool found = false;
  bool bright = true;        // a white pulse on black (false: black on white)
  double edge = 0;           // leading edge, steps from the line start (mean line)
  double slope = 0;          // steps a line the pulse moves later
  double slope_error = 0;    // its standard error
  double z = 0;              // contrast over its noise
  double contrast = 0;       // pulse level minus the rest, in levels
  int consistent_lines = 0;  // lines that show the pulse where the mean has it
};
PulseFit fit_phasing_pulse(const std::vector<uint8_t>& lines, int count, int length);

// The APT sync bursts, folded over lines: each sample feeds a sliding
// 1040 Hz meter (sync A, 28 words) and an 832 Hz meter (sync B, 35 words);
// their tone ratios are added up by position in the half-second line, so
// that after a few lines the line start stands out however noisy each line is.
class AptSyncFold {
 public:
  AptSyncFold();
  void add(double t_clocks, double level);
  // Lines fed so far (whole half seconds).
  double lines() const { return t_last_ / (kAptLineWords * kAptWordClocks); }
  // Looks at the fold; true once the line start stands out clearly.
  bool locked();
  // Where sync A begins, in words of the fold's time (0..2079).
  double sync_a_word() const { return sync_a_word_; }
  double peak_z() const { return peak_z_; }

 private:
  struct Burst {
    double hz, words, offset;  // tone, window length, its end within the line
    std::vector<double> t, x;  // the samples in the window
    size_t first = 0;
    ToneMeter meter;           // exact: samples leave the window again
  };
  void feed(Burst& b, double t, double x);
  Burst a_, b_;
  std::vector<double> sum_;
  std::vector<uint32_t> count_;
  double t_last_ = 0;
  double sync_a_word_ = 0, peak_z_ = 0, last_peak_ = -1;
  int stable_ = 0;
};

// Following the APT line sync line by line on the orbiting-satellite screen.
// Around the place where sync A should be, the screen reads the box between
// its pixel steps as well (oversample); at the end of each line the tracker
// matches sync A's shape against the samples of the last lines and plans
// the next line: started a sample or so late or early where the line start
// has moved, and the RX timer offset changed where it keeps moving one way.
class AptLineTracker {
 public:
  // Sync A begins this many words after the line start (the line starts
  // where sync B ends).
  static constexpr double kSyncAWord = 2080 - 1079;
  struct Plan {
    bool restart = false;    // restart the line clock at the first sample at or after...
    double at_clocks = 0;    // ...this time from the line start
    bool same_line = false;  // the line begins again (else the next line begins early)
    int16_t trim = 0;        // change of the RX timer offset, at this line start
  };
  void reset();
  // Whether this line is one the tracker reads (every fourth): only then
  // does it want the pixel samples and their times.
  bool measuring() const { return lines_ % 4 == 0; }
  // Columns (samples since the line start) in which to oversample, for
  // `samples` samples a line (on the lines it measures).
  bool in_window(uint16_t column, uint16_t samples) const;
  // Instead of wait_pixel() inside the window: reads the box between the
  // pixel steps and returns when the pixel step is due.
  void oversample(SampleTimes& times);
  // Every pixel sample of the line, with its time from the line start.
  void pixel(double t_clocks, double level);
  // At the end of each line (`line_clocks` long at `reload`): the plan for
  // the line that begins.
  Plan line_done(double line_clocks, uint16_t reload);
  // The screen restarted the line clock `t_clocks` after the start of a
  // line planned `plan`.
  void restarted(const Plan& plan, double t_clocks, double line_clocks);
  // The line start's error in words the last measurement gave (positive:
  // sync A came late), and whether there was one.
  bool last_error(double& words) const;
  int lines_tracked() const { return lines_; }

 private:
  struct Sample {
    double w, x;  // words from the line start, level
  };
  struct Line {
    std::vector<Sample> samples;
    std::vector<double> curve;  // sync A's fit, shift by shift
  };
  static std::vector<double> curve_of(const std::vector<Sample>& samples);
  bool measure(double& error_words) const;
  std::vector<Sample> current_;
  std::vector<Line> recent_;
  std::vector<double> drift_lines_, drift_words_;  // line number, absolute offset
  double shifted_words_ = 0;  // all the restarts' shifts so far
  double last_error_ = 0;
  bool have_error_ = false;
  int lines_ = 0;
  int since_restart_ = 0;
};

}  // namespace vorda
