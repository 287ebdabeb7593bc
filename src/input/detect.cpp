// Sync and start-signal detectors.
#include "input/detect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <numbers>

#include "core/config.h"
#include "core/helpers.h"
#include "core/lineinput.h"
#include "core/modes.h"
#include "core/screen.h"
#include "core/state.h"
#include "input/sampling.h"
#include "input/tones.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/graph.h"

namespace vorda {

DetectState detect;

namespace {

constexpr const char* kPleaseWait = "PLEASE WAIT OR PRESS <Enter>";
constexpr double kTwoPi = 2.0 * std::numbers::pi;

void fill_box(int x1, int y1, int x2, int y2, uint16_t colour) {
  pc::graph::set_fill_style(1, RealFillColor(colour));
  pc::graph::bar(x1, y1, x2, y2);
}

// The two-line message the picture-start detectors show at the top right.
void top_message(const char* first) {
  const int w = W();
  fill_box(w - 420, 0, w, 20, kBlack);
  pc::graph::out_text_xy(w - 400, 0, first);
  pc::graph::out_text_xy(w - 400, 10, kPleaseWait);
}

void receiving_geostationary() {
  const int w = W();
  fill_box(w - 420, 0, w, 30, kBlack);
  pc::graph::set_colour(RealDrawColor(rgb15(15, 15, 15)));
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 2);
  pc::graph::out_text_xy(w - 400, 5, "RECEIVING GEOSTATIONARY");
  pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
}

// Waits for n line starts. The BIOS tick count is memory, so the key poll
// is also what lets clock time pass; a key ends the wait early.
void wait_line_starts(int n) {
  for (int i = 0; i < n; ++i) {
    if (key_before_line_tick()) return;
  }
}

// The end of a search that a key stopped: the screen's own line clock back.
void end_on_key(uint16_t screen_reload) {
  set_line_clock(screen_reload);
  detect.aborted = true;
}

// One sample of a search at divisor d: the pixel column follows the line
// clock while nothing is found yet.
double search_sample(uint16_t d) {
  wait_step(d);
  read_sample();
  if (line_tick()) core.pixel_column = 0;
  ++core.pixel_column;
  return std::min<uint16_t>(sampling.level, 31);
}

uint32_t reload_clocks(uint16_t reload) { return reload ? reload : 65536u; }

// --- Steady tones (fax, geostationary and METEOR start signals) ----------------

// Blocks of 25 ms: long enough that noise puts only a few per cent of a
// block's variance at any one frequency (about 2 / samples), short enough
// to take a tone a few per cent off (this program's own transmitter makes
// its 300 Hz from the timer's count and sends about 309 Hz, with a step of
// phase at every reload of the count) and to follow the end of a start
// signal closely.
constexpr double kToneBlockClocks = 0.025 * kTimerHz;
// Half a second of tone in a row starts a picture: nearly every block with
// a clear share of its variance at the tone, and a mean share that noise
// does not come near.
constexpr int kToneOnBlocks = 20;
constexpr int kToneWeakBlocks = 2;  // allowed below kToneBlockShare (a burst of noise)
constexpr double kToneBlockShare = 0.15;
constexpr double kToneMeanShare = 0.35;
// A tenth of a second without it ends the tone.
constexpr int kToneOffBlocks = 4;
constexpr double kToneOffShare = 0.15;
// A tone of less than this amplitude (levels) is the dither of a quiet input.
constexpr double kToneMinAmplitude = 1.5;

enum class ToneResult { key, found, found_then_key };

// Samples four times a period of `hz` (divisor d; at two samples a period
// the edges of the alternation can fall on the sampling instants, and the
// tone is never seen) until the tone has been on for half a second; with
// until_end, then on until it has gone.
ToneResult listen_for_tone(double hz, uint16_t d, bool until_end) {
  SampleTimes times;
  times.start(d, modes.reload_in_use);
  BlockToneMeter meter(hz);
  std::array<double, kToneOnBlocks> share{};
  std::array<double, kToneOnBlocks> amplitude{};
  int blocks = 0;
  double block_start = 0;
  bool on = false;
  for (;;) {
    if (pc::key_waiting()) return on ? ToneResult::found_then_key : ToneResult::key;
    const double level = search_sample(d);
    const double t = times.next();
    meter.add(t, level);
    if (t - block_start < kToneBlockClocks) continue;
    std::rotate(share.begin(), share.begin() + 1, share.end());
    std::rotate(amplitude.begin(), amplitude.begin() + 1, amplitude.end());
    share.back() = meter.ratio();
    amplitude.back() = meter.amplitude();
    meter.clear();
    block_start = t;
    ++blocks;
    if (!on) {
      if (blocks < kToneOnBlocks) continue;
      double mean = 0, amp = 0;
      int weak = 0;
      for (int i = 0; i < kToneOnBlocks; ++i) {
        mean += share[static_cast<size_t>(i)] / kToneOnBlocks;
        amp += amplitude[static_cast<size_t>(i)] / kToneOnBlocks;
        if (share[static_cast<size_t>(i)] < kToneBlockShare) ++weak;
      }
      if (weak <= kToneWeakBlocks && mean >= kToneMeanShare && amp >= kToneMinAmplitude) {
        on = true;
        if (!until_end) return ToneResult::found;
      }
    } else {
      double recent = 0;
      for (int i = kToneOnBlocks - kToneOffBlocks; i < kToneOnBlocks; ++i)
        recent += share[static_cast<size_t>(i)] / kToneOffBlocks;
      if (recent < kToneOffShare) return ToneResult::found;
    }
  }
}

// --- Phasing ------------------------------------------------------------------

// Phasing lines stack up for about 12 s (8 to 32 lines): enough for the
// pulse to stand out of any noise and for its drift to show, and well
// inside the 20 to 30 s of phasing that follow a start signal.
int phasing_target_lines() {
  const double line_s =
      static_cast<double>(std::max<uint8_t>(modes.ticks_per_line, 1)) *
      reload_clocks(modes.reload_in_use) / kTimerHz;
  return std::clamp(static_cast<int>(8.0 / line_s), 8, 32);
}
constexpr int kPhasingMinLines = 4;
// The RX timer offset follows the pulse's drift only when the drift is
// well measured, and never by more than this (about 1000 ppm).
constexpr int kMaxPhasingTrim = 60;

// Phasing reads the box about every 0.2 ms (four times a pixel step at
// 120 LPM, twice at 240): fine enough against the edges the interface
// makes that the pulse's drift of a few hundredths of a pixel a line shows,
// and the line restarts within a quarter of a pixel.
uint16_t phasing_divisor() {
  const uint16_t s = clocks.pixel_step ? clocks.pixel_step : 1;
  const int k = std::max(1, static_cast<int>(std::lround(s / 485.0)));
  return std::max<uint16_t>(static_cast<uint16_t>(s / k), std::min<uint16_t>(s, 150));
}

// The lines of a phasing, each as levels in bins of one sample step by
// time from the line start. (Counting samples instead would not do: the
// step after each reload of the timer can be too short for the poll to
// see, so a line has one sample more or less now and then.)
struct LineStack {
  std::deque<std::vector<uint8_t>> lines;
  int length = 0;  // bins a line
  double bin = 1;  // clocks a bin
  std::vector<uint8_t> current;
  std::vector<bool> filled;

  void begin_line(int bins, double bin_clocks) {
    if (bins != length) lines.clear();  // the line clock was changed under us
    length = bins;
    bin = bin_clocks;
    current.assign(static_cast<size_t>(bins), 0);
    filled.assign(static_cast<size_t>(bins), false);
  }
  void put(double t, uint8_t level) {
    const long k = static_cast<long>(t / bin + 0.5);
    if (k < 0 || k >= length) return;
    current[static_cast<size_t>(k)] = level;
    filled[static_cast<size_t>(k)] = true;
  }
  // The line is complete: a bin no sample fell into takes its neighbour's level.
  void end_line(int keep) {
    if (length == 0) return;
    const auto first = std::find(filled.begin(), filled.end(), true);
    if (first == filled.end()) return;
    uint8_t last = current[static_cast<size_t>(first - filled.begin())];
    for (int k = 0; k < length; ++k) {
      if (filled[static_cast<size_t>(k)]) last = current[static_cast<size_t>(k)];
      else current[static_cast<size_t>(k)] = last;
    }
    lines.push_back(current);
    if (static_cast<int>(lines.size()) > keep) lines.pop_front();
  }
  std::vector<uint8_t> flat(size_t count) const {
    std::vector<uint8_t> out;
    out.reserve(count * static_cast<size_t>(length));
    for (size_t i = 0; i < count; ++i) out.insert(out.end(), lines[i].begin(), lines[i].end());
    return out;
  }
};

// Restarts the line clock at the pulse's leading edge: waits, sampling on,
// for that point of the line that has just begun (`times` runs from its
// start). False on a key.
bool restart_on_pulse(const PulseFit& fit, int lines_seen, const LineStack& stack, uint16_t d,
                      SampleTimes& times, bool& key) {
  const double edge = fit.edge + fit.slope * (lines_seen - (lines_seen - 1) / 2.0);
  const double wrapped = std::fmod(std::fmod(edge, stack.length) + stack.length, stack.length);
  // The sample nearest to the edge: half a step early at most.
  const double target = (wrapped - 0.5) * stack.bin;
  for (double t = 0; t < target; t = times.next()) {
    key = pc::key_waiting();
    if (key) return false;
    wait_step(d);
    read_sample();
  }
  const uint16_t reload = modes.reload_in_use;
  detect.phasing_trim = 0;
  if (lines_seen >= 8 && std::abs(fit.slope) > 3.0 * fit.slope_error) {
    const long trim = std::lround(reload_clocks(reload) * fit.slope / stack.length);
    if (trim != 0 && std::abs(trim) <= kMaxPhasingTrim) detect.phasing_trim = static_cast<int16_t>(trim);
  }
  // The screens show a changed offset where it does not spoil a picture.
  modes.rx_offset = static_cast<int16_t>(modes.rx_offset + detect.phasing_trim);
  set_line_clock(receive_reload());
  pc::set_bios_ticks(0);
  return true;
}

// Phasing and the geostationary sync: the pulse of the phasing lines, white
// on black or black on white, found in the mean of many lines. True when the
// line clock was restarted on it.
bool stacked_phasing() {
  const int target = phasing_target_lines();
  const uint16_t d = phasing_divisor();
  LineStack stack;
  SampleTimes times;
  bool aligned = false;
  bool key = false;
  detect.phasing_lines = 0;
  detect.phasing_trim = 0;
  for (;;) {
    // One poll per sample: a poll per window would not fit between two
    // samples at the fast fax rates.
    if (pc::key_waiting()) break;
    wait_step(d);
    read_sample();
    const uint8_t level = static_cast<uint8_t>(std::min<uint16_t>(sampling.level, 31));
    if (line_tick()) {
      if (aligned) {
        stack.end_line(target);
        const int n = static_cast<int>(stack.lines.size());
        if (n >= kPhasingMinLines) {
          PulseFit fit = fit_phasing_pulse(stack.flat(static_cast<size_t>(n)), n, stack.length);
          int used = n;
          // Where the phasing has already given way to the picture, the
          // lines before it still tell where the line starts.
          if (fit.found && fit.consistent_lines < n && n > kPhasingMinLines + 2) {
            const PulseFit earlier = fit_phasing_pulse(stack.flat(static_cast<size_t>(n - 2)), n - 2, stack.length);
            if (earlier.found && earlier.consistent_lines == n - 2) {
              fit = earlier;
              used = n - 2;
            }
          }
          if (fit.found && (n >= target || used < n)) {
            detect.phasing_lines = static_cast<uint16_t>(n);
            fit.edge += fit.slope * (n - used) / 2.0;  // back to the mean of all n lines
            times.start(d, modes.reload_in_use);
            times.next();
            const bool restarted = restart_on_pulse(fit, n, stack, d, times, key);
            core.last_line_index = 0;
            return restarted;
          }
        }
      }
      aligned = true;
      const double line = static_cast<double>(std::max<uint8_t>(modes.ticks_per_line, 1)) *
                          reload_clocks(modes.reload_in_use);
      stack.begin_line(static_cast<int>(std::ceil(line / (d / 2.0))), d / 2.0);
      times.start(d, modes.reload_in_use);
    }
    if (aligned) stack.put(times.next(), level);
  }
  core.last_line_index = 0;
  return false;
}

// --- APT syncs (orbiting satellite, start selector) ---------------------------

// The orbiting satellite's search reads about one sample an APT word: four
// a cycle of sync A, five of sync B.
constexpr uint16_t kAptSearchDivisor = 574;
// The fold's peak against the spread of all positions (median and MAD):
// noise alone stays near 4, a sync a few lines long passes 8 easily.
constexpr double kAptLockZ = 8.0;

double wrap_words(double w) {
  w = std::fmod(w, static_cast<double>(kAptLineWords));
  return w < 0 ? w + kAptLineWords : w;
}

// Searches for the APT line sync and restarts the line clock `after_a`
// words after sync A begins. True when found, false on a key.
bool find_apt_sync(double after_a) {
  SampleTimes times;
  times.start(kAptSearchDivisor, modes.reload_in_use);
  AptSyncFold fold;
  double next_look = 1.0;
  while (!pc::key_waiting()) {
    const double level = search_sample(kAptSearchDivisor);
    const double t = times.next();
    fold.add(t, level);
    if (fold.lines() < next_look) continue;
    next_look += 1.0;
    if (!fold.locked()) continue;
    // The next time the line reaches that point.
    const double now = t / kAptWordClocks;
    const double target = now + wrap_words(fold.sync_a_word() + after_a - now);
    for (double w = now; w < target; w = times.next() / kAptWordClocks) {
      if (pc::key_waiting()) return false;
      search_sample(kAptSearchDivisor);
    }
    restart_line();
    return true;
  }
  return false;
}

}  // namespace

// --- Building blocks ------------------------------------------------------------

void SampleTimes::start(uint16_t divisor, uint16_t reload) {
  divisor_ = divisor ? divisor : 1;
  reload_ = reload_clocks(reload);
  half_ = reload_ / 2.0;
  top_ = static_cast<uint16_t>(std::min<uint32_t>(reload_ / divisor_, 0xFFFF));
  first_ = true;
  halves_ = 0;
  origin_ = 0;
}

double SampleTimes::in_half(uint16_t q) const {
  // The quotient became q when the count passed below (q + 1) × divisor,
  // or, for the top quotient, when the count reloaded.
  if (q >= top_) return 0;
  return (static_cast<double>(reload_) - (q + 1.0) * divisor_) / 2.0;
}

double SampleTimes::next() {
  const uint16_t q = clocks.last_pixel_quotient;
  if (first_) {
    first_ = false;
    last_q_ = q;
    origin_ = in_half(q);
    return 0;
  }
  if (q > last_q_) halves_ += 1;  // the count reloaded
  last_q_ = q;
  return halves_ * half_ + in_half(q) - origin_;
}

double SampleTimes::time_of_count(uint16_t count) const {
  double h = halves_;
  if (count / divisor_ > last_q_) h += 1;
  return h * half_ + (static_cast<double>(reload_) - count) / 2.0 - origin_;
}

namespace {

double phase_of(double hz, double t_clocks) {
  const double cycles = hz * t_clocks / kTimerHz;
  return kTwoPi * (cycles - std::floor(cycles));
}

}  // namespace

void ToneMeter::add(double t_clocks, double level) {
  const double phase = phase_of(hz_, t_clocks);
  accumulate(std::cos(phase), std::sin(phase), level, 1);
}

void ToneMeter::remove(double t_clocks, double level) {
  const double phase = phase_of(hz_, t_clocks);
  accumulate(std::cos(phase), std::sin(phase), level, -1);
}

void ToneMeter::accumulate(double c, double s, double level, int sign) {
  zr_ += sign * level * c;
  zi_ -= sign * level * s;
  er_ += sign * c;
  ei_ -= sign * s;
  s1_ += sign * level;
  s2_ += sign * level * level;
  n_ += sign;
}

void BlockToneMeter::learn(double step) {
  turns_[1] = turns_[0];
  turns_[0].step = step;
  const double angle = phase_of(hz_, step);
  turns_[0].r = std::cos(angle);
  turns_[0].i = std::sin(angle);
}

void BlockToneMeter::start_phase(double t_clocks) {
  const double phase = phase_of(hz_, t_clocks);
  pr_ = std::cos(phase);
  pi_ = std::sin(phase);
}

void ToneMeter::clear() {
  zr_ = zi_ = er_ = ei_ = s1_ = s2_ = 0;
  n_ = 0;
}

double ToneMeter::amplitude() const {
  if (n_ < 4) return 0;
  const double mean = s1_ / n_;
  const double re = zr_ - mean * er_, im = zi_ - mean * ei_;
  return 2.0 * std::sqrt(re * re + im * im) / n_;
}

double ToneMeter::ratio() const {
  if (n_ < 4) return 0;
  const double mean = s1_ / n_;
  const double variance = s2_ / n_ - mean * mean;
  if (variance < 1e-6) return 0;
  const double a = amplitude();
  return std::min(1.0, a * a / 2.0 / variance);
}

namespace {

// Where the mean profile m crosses `mid` going into (entering) or out of the
// pulse, nearest to `near` within ±reach samples; NaN when it does not.
double crossing(const std::vector<double>& m, double mid, bool bright, bool entering, double near,
                int reach) {
  const int n = static_cast<int>(m.size());
  auto inside = [&](double v) { return bright ? v > mid : v < mid; };
  double best = std::numeric_limits<double>::quiet_NaN();
  double best_distance = reach + 1.0;
  const int centre = static_cast<int>(std::lround(near));
  for (int d = -reach; d <= reach; ++d) {
    const int k = centre + d;
    const double a = m[static_cast<size_t>(((k - 1) % n + n) % n)];
    const double b = m[static_cast<size_t>((k % n + n) % n)];
    if (inside(b) == inside(a) || inside(b) != entering) continue;
    const double where = (k - 1) + (mid - a) / (b - a);
    const double distance = std::abs(where - near);
    if (distance < best_distance) {
      best_distance = distance;
      best = where;
    }
  }
  return best;
}

double wrap_half(double d, int length) {
  while (d > length / 2.0) d -= length;
  while (d <= -length / 2.0) d += length;
  return d;
}

}  // namespace

PulseFit fit_phasing_pulse(const std::vector<uint8_t>& lines, int count, int length) {
  PulseFit f;
  const int n = count, len = length;
  if (len < 20 || n < 2 || lines.size() < static_cast<size_t>(n) * static_cast<size_t>(len)) return f;
  auto at = [&](int i, int c) { return static_cast<double>(lines[static_cast<size_t>(i) * len + c]); };
  std::vector<double> m(static_cast<size_t>(len), 0.0);
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < len; ++c) m[static_cast<size_t>(c)] += at(i, c) / n;

  // The pulse is 5 % of the line (±1 % in the published practice).
  const int w = std::max(2, static_cast<int>(std::lround(0.05 * len)));
  double total = 0;
  for (double v : m) total += v;
  double window = 0;
  for (int k = 0; k < w; ++k) window += m[static_cast<size_t>(k)];
  double high = -1e9, low = 1e9;
  int high_at = 0, low_at = 0;
  for (int c = 0; c < len; ++c) {
    const double contrast = window / w - (total - window) / (len - w);
    if (contrast > high) high = contrast, high_at = c;
    if (contrast < low) low = contrast, low_at = c;
    window += m[static_cast<size_t>((c + w) % len)] - m[static_cast<size_t>(c)];
  }
  f.bright = high >= -low;
  f.contrast = f.bright ? high : low;
  const int start = f.bright ? high_at : low_at;

  double residual = 0;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < len; ++c) {
      const double d = at(i, c) - m[static_cast<size_t>(c)];
      residual += d * d;
    }
  const double sigma = std::sqrt(residual / (static_cast<double>(n - 1) * len));
  const double noise = sigma * std::sqrt(1.0 / (n * w) + 1.0 / (n * (len - w)));
  f.z = std::abs(f.contrast) / std::max(noise, 1e-6);

  // Every line should show the pulse there, not just their mean.
  const double sign = f.bright ? 1.0 : -1.0;
  for (int i = 0; i < n; ++i) {
    double in = 0, all = 0;
    for (int c = 0; c < len; ++c) all += at(i, c);
    for (int k = 0; k < w; ++k) in += at(i, (start + k) % len);
    const double contrast = in / w - (all - in) / (len - w);
    if (sign * contrast >= std::abs(f.contrast) / 2) ++f.consistent_lines;
  }

  const double pulse_level = f.contrast + (total - f.contrast * w) / len;
  const double rest_level = pulse_level - f.contrast;
  const double mid = (pulse_level + rest_level) / 2;
  const double lead = crossing(m, mid, f.bright, true, start, w / 2 + 1);
  const double trail = crossing(m, mid, f.bright, false, start + w, w / 2 + 1);
  if (std::isnan(lead) || std::isnan(trail)) return f;
  f.edge = std::fmod(lead + len, static_cast<double>(len));
  f.found = f.z >= 10.0 && std::abs(f.contrast) >= 2.0 && f.consistent_lines * 4 >= n * 3;

  // The drift: the pulse's centre in groups of consecutive lines.
  f.slope_error = std::numeric_limits<double>::infinity();
  const int groups = std::min(4, n / 3);
  if (groups < 3) return f;
  const double centre = lead + wrap_half(trail - lead, len) / 2;
  std::vector<double> xs, ys;
  for (int g = 0; g < groups; ++g) {
    const int first = g * n / groups, last = (g + 1) * n / groups;
    std::vector<double> mg(static_cast<size_t>(len), 0.0);
    for (int i = first; i < last; ++i)
      for (int c = 0; c < len; ++c) mg[static_cast<size_t>(c)] += at(i, c) / (last - first);
    const double gl = crossing(mg, mid, f.bright, true, lead, w / 2 + 1);
    const double gt = crossing(mg, mid, f.bright, false, trail, w / 2 + 1);
    if (std::isnan(gl) || std::isnan(gt)) continue;
    const double gc = gl + wrap_half(gt - gl, len) / 2;
    xs.push_back((first + last - 1) / 2.0);
    ys.push_back(wrap_half(gc - centre, len));
  }
  if (xs.size() < 3) return f;
  double mx = 0, my = 0;
  for (size_t i = 0; i < xs.size(); ++i) mx += xs[i] / xs.size(), my += ys[i] / xs.size();
  double sxx = 0, sxy = 0;
  for (size_t i = 0; i < xs.size(); ++i) sxx += (xs[i] - mx) * (xs[i] - mx), sxy += (xs[i] - mx) * (ys[i] - my);
  f.slope = sxy / sxx;
  double rss = 0;
  for (size_t i = 0; i < xs.size(); ++i) {
    const double r = ys[i] - my - f.slope * (xs[i] - mx);
    rss += r * r;
  }
  // A floor for groups that agree to the last digit: the crossings are
  // interpolated, not exact to better than a few hundredths of a sample.
  const double spread = std::max(rss / (xs.size() - 2), 0.02 * 0.02);
  f.slope_error = std::sqrt(spread / sxx);
  return f;
}

// --- APT sync fold ----------------------------------------------------------------

AptSyncFold::AptSyncFold()
    : sum_(kAptLineWords, 0.0), count_(kAptLineWords, 0) {
  // Sync A: 4 black words, 7 cycles of 1040 Hz (words 4..31), 7 black.
  // Sync B: 4 black words, 7 pulses at 832 a second (words 1044..1078).
  a_.hz = 1040;
  a_.words = 28;
  a_.offset = 32;
  b_.hz = 832;
  b_.words = 35;
  b_.offset = 1079;
  a_.meter.set_frequency(a_.hz);
  b_.meter.set_frequency(b_.hz);
}

void AptSyncFold::feed(Burst& b, double t, double x) {
  b.t.push_back(t);
  b.x.push_back(x);
  b.meter.add(t, x);
  const double span = b.words * kAptWordClocks;
  if (t - b.t[b.first] < span) return;
  while (t - b.t[b.first] > span) {
    b.meter.remove(b.t[b.first], b.x[b.first]);
    ++b.first;
  }
  if (b.first > 4096) {
    b.t.erase(b.t.begin(), b.t.begin() + static_cast<long>(b.first));
    b.x.erase(b.x.begin(), b.x.begin() + static_cast<long>(b.first));
    b.first = 0;
  }
  const double word = t / kAptWordClocks - b.offset;
  const auto bin = static_cast<size_t>(wrap_words(std::floor(word)));
  sum_[bin] += b.meter.ratio();
  ++count_[bin];
}

void AptSyncFold::add(double t_clocks, double level) {
  t_last_ = t_clocks;
  feed(a_, t_clocks, level);
  feed(b_, t_clocks, level);
}

bool AptSyncFold::locked() {
  std::vector<double> f(kAptLineWords, 0.0);
  for (int k = 0; k < kAptLineWords; ++k)
    if (count_[static_cast<size_t>(k)]) f[static_cast<size_t>(k)] = sum_[static_cast<size_t>(k)] / count_[static_cast<size_t>(k)];
  std::vector<double> sorted = f;
  std::nth_element(sorted.begin(), sorted.begin() + kAptLineWords / 2, sorted.end());
  const double median = sorted[kAptLineWords / 2];
  for (double& v : sorted) v = std::abs(v - median);
  std::nth_element(sorted.begin(), sorted.begin() + kAptLineWords / 2, sorted.end());
  const double spread = 1.4826 * sorted[kAptLineWords / 2] + 1e-9;
  const auto peak = static_cast<int>(std::max_element(f.begin(), f.end()) - f.begin());
  peak_z_ = (f[static_cast<size_t>(peak)] - median) / spread;
  // The centre of the peak's upper half, for a position finer than a word.
  const double half = median + (f[static_cast<size_t>(peak)] - median) / 2;
  double weight = 0, moment = 0;
  for (int d = -24; d <= 24; ++d) {
    const double v = f[static_cast<size_t>(wrap_words(peak + d))] - half;
    if (v <= 0) continue;
    weight += v;
    moment += v * d;
  }
  const double position = wrap_words(peak + (weight > 0 ? moment / weight : 0.0) + 0.5);
  const bool strong = peak_z_ >= kAptLockZ && lines() >= 1.0;
  const bool same = last_peak_ >= 0 && std::abs(wrap_words(position - last_peak_ + kAptLineWords / 2) -
                                                kAptLineWords / 2) <= 4.0;
  stable_ = strong && same ? stable_ + 1 : 0;
  last_peak_ = strong ? position : -1;
  sync_a_word_ = position;
  return stable_ >= 1;
}

// --- APT line tracker -------------------------------------------------------------

namespace {

// Sync A as the samples see it: 4 black words, 7 cycles of two white and
// two black words, 7 black; 0 outside, and without its mean inside.
struct SyncAShape {
  double word[39];
  SyncAShape() {
    constexpr double kMean = -11.0 / 39.0;
    for (int k = 0; k < 39; ++k) word[k] = ((k >= 4 && k < 32 && (k - 4) % 4 < 2) ? 1.0 : -1.0) - kMean;
  }
  double operator()(double u) const { return u < 0 || u >= 39 ? 0.0 : word[static_cast<int>(u)]; }
};
const SyncAShape sync_a_shape;

// The tracker's search: ±10 words in half words, over the last lines (the
// lock leaves the line start within a few words, and the tracker keeps it
// within half a sample).
constexpr double kTrackReach = 10.0;
constexpr double kTrackStep = 0.5;
constexpr size_t kTrackLines = 4;  // of those read between the pixel steps, every fourth
constexpr double kTrackMinFit = 0.3;
constexpr double kTrackMaxSide = 0.95;
// Sync A's window: a few words either side of the search.
constexpr double kWindowFrom = AptLineTracker::kSyncAWord - kTrackReach - 4;
constexpr double kWindowTo = AptLineTracker::kSyncAWord + 39 + kTrackReach + 4;

}  // namespace

void AptLineTracker::reset() { *this = AptLineTracker{}; }

bool AptLineTracker::in_window(uint16_t column, uint16_t samples) const {
  // Every fourth line: the sync moves far less than a word from one line to
  // the next, and the reads cost time.
  if (!measuring()) return false;
  const double w = column * (static_cast<double>(kAptLineWords) / std::max<uint16_t>(samples, 1));
  return w >= kWindowFrom - 6 && w <= kWindowTo + 6;
}

namespace {

// The step of the extra reads: a divisor of the pixel step, so that the
// pixel steps fall on its boundaries and are taken on time, of about half
// a word (287 counts) or less; the pixel step itself when it has no such
// divisor. A read is taken at every second boundary or so, about one a word.
uint16_t extra_read_divisor(uint16_t pixel_step) {
  uint16_t best = pixel_step;
  for (uint16_t k = 2; k <= 32; ++k) {
    if (pixel_step % k != 0) continue;
    const uint16_t d = static_cast<uint16_t>(pixel_step / k);
    if (d < 200) break;
    best = d;
  }
  return best;
}

}  // namespace

void read_pixel_mean(int reads) {
  const uint16_t step = clocks.pixel_step ? clocks.pixel_step : 1;
  const uint16_t sub = static_cast<uint16_t>((step + reads - 1) / std::max(reads, 1));
  // The HAMCOM comparator's reading is already a mean of the periods since
  // the last read; reads closer than some 0.1 ms only repeat each other.
  // On a clean signal only every 32nd pixel is read more than once, to
  // notice noise coming up (some twenty times a line): the box's reads
  // cost more than the rest of the pixel's work.
  const bool noisy = detect.pixel_spread > 0.5;
  const bool probe = ++detect.pixel_probe % 32 == 0;
  if (reads <= 1 || config.modemtype == 3 || sub < 200 || (!noisy && !probe)) {
    wait_pixel();
    read_sample();
    return;
  }
  const uint16_t pixel_q = clocks.last_pixel_quotient;
  uint32_t sum = 0;
  int n = 0;
  uint16_t low = 31, high = 0;
  for (uint16_t count = read_timer(); count / step == pixel_q;) {
    // Only a finer step that ends before the pixel step does: the pixel
    // sample stays on time.
    if ((count / sub) * sub <= (count / step) * step) break;
    clocks.last_pixel_quotient = static_cast<uint16_t>(count / sub);
    wait_step(sub);
    read_sample();
    const uint16_t v = std::min<uint16_t>(sampling.level, 31);
    sum += v;
    low = std::min(low, v);
    high = std::max(high, v);
    ++n;
    count = read_timer();
  }
  clocks.last_pixel_quotient = pixel_q;
  wait_pixel();
  read_sample();
  if (n == 0) return;
  const uint16_t v = std::min<uint16_t>(sampling.level, 31);
  sum += v;
  low = std::min(low, v);
  high = std::max(high, v);
  ++n;
  // A clean picture's reads agree within a pixel but at its edges; noise
  // makes them differ nearly everywhere. Some 300 pixels decide (or the
  // last dozen probes).
  const double weight = noisy ? 1.0 / 300 : 1.0 / 12;
  detect.pixel_spread += ((high - low > 1 ? 1.0 : 0.0) - detect.pixel_spread) * weight;
  if (detect.pixel_spread > 0.5) sampling.level = static_cast<uint16_t>((sum + n / 2) / n);
}

void AptLineTracker::oversample(SampleTimes& times) {
  const uint16_t step = clocks.pixel_step ? clocks.pixel_step : 1;
  const uint16_t sub = extra_read_divisor(step);
  if (sub == step) {
    wait_pixel();
    return;
  }
  const uint16_t pixel_q = clocks.last_pixel_quotient;
  uint16_t count = read_timer();
  double next_read = 0;
  for (;;) {
    if (count / step != pixel_q) {
      clocks.last_pixel_quotient = static_cast<uint16_t>(count / step);
      return;
    }
    // The next boundary of the finer steps (which every pixel step is one of).
    clocks.last_pixel_quotient = static_cast<uint16_t>(count / sub);
    wait_step(sub);
    const uint16_t q = clocks.last_pixel_quotient;
    const uint32_t reload = modes.reload_in_use ? modes.reload_in_use : 65536u;
    // The count has just passed below (q + 1) × sub, or has just reloaded.
    count = static_cast<uint16_t>(std::min<uint32_t>(q >= reload / sub ? reload - 1 : (q + 1u) * sub - 1u, 0xFFFF));
    if (count / step != pixel_q) continue;
    const double t = times.time_of_count(count);
    if (t < next_read) continue;
    next_read = t + 0.9 * kAptWordClocks;
    read_sample();
    const double w = t / kAptWordClocks;
    if (w >= kWindowFrom && w <= kWindowTo)
      current_.push_back({w, static_cast<double>(std::min<uint16_t>(sampling.level, 31))});
  }
}

void AptLineTracker::pixel(double t_clocks, double level) {
  const double w = t_clocks / kAptWordClocks;
  if (w >= kWindowFrom && w <= kWindowTo) current_.push_back({w, level});
}

bool AptLineTracker::last_error(double& words) const {
  words = last_error_;
  return have_error_;
}

std::vector<double> AptLineTracker::curve_of(const std::vector<Sample>& samples) {
  const int steps = static_cast<int>(2 * kTrackReach / kTrackStep) + 1;
  std::vector<double> curve(static_cast<size_t>(steps), 0.0);
  double mean = 0;
  for (const Sample& s : samples) mean += s.x / samples.size();
  for (const Sample& s : samples) {
    const double x = s.x - mean;
    const double u0 = s.w - kSyncAWord + kTrackReach;  // u at the first shift
    for (int i = 0; i < steps; ++i) curve[static_cast<size_t>(i)] += x * sync_a_shape(u0 - i * kTrackStep);
  }
  return curve;
}

bool AptLineTracker::measure(double& error_words) const {
  if (recent_.size() < 3) return false;
  const int steps = static_cast<int>(2 * kTrackReach / kTrackStep) + 1;
  std::vector<double> curve(static_cast<size_t>(steps), 0.0);
  for (const Line& line : recent_)
    for (int i = 0; i < steps; ++i) curve[static_cast<size_t>(i)] += line.curve[static_cast<size_t>(i)];
  const auto best = static_cast<int>(std::max_element(curve.begin(), curve.end()) - curve.begin());
  if (best == 0 || best == steps - 1) return false;  // at the edge of the search: not a peak
  // How well sync A's shape fits there (a correlation coefficient: noise
  // alone stays near 0.1 over eight lines of samples), and that the cycle
  // next to it, four words away, fits clearly less.
  const double tau = -kTrackReach + best * kTrackStep;
  double xg = 0, xx = 0, gg = 0;
  for (const Line& line : recent_) {
    double mean = 0;
    for (const Sample& s : line.samples) mean += s.x / line.samples.size();
    for (const Sample& s : line.samples) {
      const double g = sync_a_shape(s.w - kSyncAWord - tau);
      if (g == 0) continue;
      xg += (s.x - mean) * g;
      xx += (s.x - mean) * (s.x - mean);
      gg += g * g;
    }
  }
  const double fit = xg / std::sqrt(std::max(xx * gg, 1e-9));
  double side = -1e300;
  for (int i = 0; i < steps; ++i)
    if (std::abs(i - best) * kTrackStep >= 3.0) side = std::max(side, curve[static_cast<size_t>(i)]);
  if (fit < kTrackMinFit || side > kTrackMaxSide * curve[static_cast<size_t>(best)]) return false;
  const double l = curve[static_cast<size_t>(best - 1)], c = curve[static_cast<size_t>(best)],
               r = curve[static_cast<size_t>(best + 1)];
  const double denominator = l - 2 * c + r;
  const double fine = denominator < 0 ? 0.5 * (l - r) / denominator : 0.0;
  error_words = -kTrackReach + (best + fine) * kTrackStep;
  return true;
}

namespace {

// A line start more than about half a sample (4.7 words) off moves; its
// drift goes into the offset once twelve measurements over 48 lines or
// more (of the last 40, every fourth line) have shown it.
constexpr double kMoveWords = 2.6;
constexpr int kLinesBetweenMoves = 2;
constexpr size_t kDriftMinPoints = 12;
constexpr double kDriftMinLines = 48;
constexpr size_t kDriftPoints = 40;

}  // namespace

AptLineTracker::Plan AptLineTracker::line_done(double line_clocks, uint16_t reload) {
  Plan plan;
  // Only the lines read between the pixel steps as well count: the pixel
  // steps alone hold too little of sync A.
  const bool read_more = current_.size() >= 32;
  if (read_more) {
    recent_.push_back({current_, curve_of(current_)});
    if (recent_.size() > kTrackLines) recent_.erase(recent_.begin());
  }
  current_.clear();
  ++lines_;
  ++since_restart_;
  if (!read_more) return plan;
  have_error_ = measure(last_error_);
  if (!have_error_) return plan;

  drift_lines_.push_back(lines_);
  drift_words_.push_back(last_error_ + shifted_words_);
  if (drift_lines_.size() > kDriftPoints) {
    drift_lines_.erase(drift_lines_.begin());
    drift_words_.erase(drift_words_.begin());
  }
  const size_t n = drift_lines_.size();
  if (n >= kDriftMinPoints && drift_lines_.back() - drift_lines_.front() >= kDriftMinLines && n % 4 == 0) {
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) mx += drift_lines_[i] / n, my += drift_words_[i] / n;
    double sxx = 0, sxy = 0;
    for (size_t i = 0; i < n; ++i)
      sxx += (drift_lines_[i] - mx) * (drift_lines_[i] - mx), sxy += (drift_lines_[i] - mx) * (drift_words_[i] - my);
    const double slope = sxy / sxx;
    double rss = 0;
    for (size_t i = 0; i < n; ++i) {
      const double r = drift_words_[i] - my - slope * (drift_lines_[i] - mx);
      rss += r * r;
    }
    const double error = std::sqrt(rss / (n - 2) / sxx);
    const long trim = std::lround((reload ? reload : 65536u) * slope / kAptLineWords);
    if (trim != 0 && std::abs(slope) > 3 * error && std::abs(trim) <= 60) {
      plan.trim = static_cast<int16_t>(trim);
      drift_lines_.clear();
      drift_words_.clear();
    }
  }
  if (std::abs(last_error_) > kMoveWords && since_restart_ > kLinesBetweenMoves) {
    plan.restart = true;
    plan.same_line = last_error_ > 0;
    // Half a pixel step early, so that the nearest sample is taken.
    const double half_step = (clocks.pixel_step ? clocks.pixel_step : 1) / 4.0;
    plan.at_clocks = (plan.same_line ? 0.0 : line_clocks) + last_error_ * kAptWordClocks - half_step;
  }
  return plan;
}

void AptLineTracker::restarted(const Plan& plan, double t_clocks, double line_clocks) {
  const double words = (plan.same_line ? t_clocks : t_clocks - line_clocks) / kAptWordClocks;
  for (Line& line : recent_) {
    for (Sample& s : line.samples) s.w -= words;
    line.curve = curve_of(line.samples);
  }
  shifted_words_ += words;
  since_restart_ = 0;
}

// --- The detectors ----------------------------------------------------------------

uint8_t sstv_mode_for_count(uint16_t count) {
  struct Window {
    uint16_t low, high;
    uint8_t scan_code;
  };
  // The B/W windows reach up to the published line times of other stations'
  // 8 s (66.7 ms, about 160 counts) and 32 s (125 ms, about 301 counts)
  // pictures as well as this station's own slightly shorter lines. The
  // colour windows hold the published line times (M1 446.446 ms, about
  // 1073 counts; S1 428.22 ms, 1029; SC2-180 711.04 ms, 1709; DX 1050.3 ms,
  // 2524) with a sound card 1000 ppm off and 4 counts (1.7 ms) of edge
  // jitter on either side: a noisy signal's intervals scatter by that much,
  // and a window that ends 2 counts below the line time misses every other one.
  static constexpr Window kWindows[] = {
      {1066, 1080, scan::F7},     {1023, 1046, scan::F8}, {1702, 1716, scan::CtrlF6},
      {2517, 2532, scan::CtrlF5}, {151, 164, scan::F5},   {294, 305, scan::F6},
  };
  for (const Window& w : kWindows)
    if (count > w.low && count < w.high) return w.scan_code;
  return 0;
}

uint16_t start_tone_divisor(int16_t tone) {
  if (tone <= 0) return 0;
  // One less than the timer frequency, as this detector always used. Tones
  // below 19 Hz would need a divisor beyond the 16-bit count.
  return static_cast<uint16_t>(std::min<uint32_t>(1193181u / static_cast<uint32_t>(tone), 0xFFFF));
}

void restart_line() {
  detect.resync_countdown = 1;
  if (detect.resync_countdown == 1) {
    set_line_clock(receive_reload());
    pc::set_bios_ticks(0);
    core.pixel_column = 0;
    core.pixel_row = 0;
    core.last_line_index = 0;
  }
  --detect.resync_countdown;
}

void draw_rx_timer_offset() {
  fill_box(0, 0, 200, 15, kBlack);
  char text[32];
  std::snprintf(text, sizeof text, "RX timeroffset: %5d", modes.rx_offset);
  pc::graph::set_colour(RealDrawColor(kWhite));
  pc::graph::out_text_xy(0, 1, text);
}

void show_rx_timer_offset() {
  draw_rx_timer_offset();
  set_line_clock(receive_reload());
}

void phasing() { stacked_phasing(); }

void wait_geostat_sync() {
  const int w = W();
  fill_box(w - 420, 0, w, 20, kBlack);
  pc::graph::out_text_xy(w - 400, 0, "WAITING FOR SYNC");
  pc::graph::out_text_xy(w - 400, 10, kPleaseWait);

  // The geostationary phasing lines are white with a black pulse; the
  // stacked phasing finds a pulse of either kind.
  if (stacked_phasing() && core.geo_beep) {
    beep(1000, 25);
    pc::delay(200);
    beep(2000, 25);
  }

  detect.start_found = false;
  if (is_geostationary(core.mode)) receiving_geostationary();
}

void apt_start_selector() {
  if (core.mode != 3 && core.mode != 4) return;
  const uint16_t screen_reload = modes.reload_in_use;

  pc::graph::clear_device();
  pc::graph::set_colour(RealDrawColor(kWhite));
  pc::graph::out_text_xy(200, 200, "I: NOAA IR  840Hz");
  pc::graph::out_text_xy(200, 220, "V: NOAA VIS 1040Hz");
  pc::graph::out_text_xy(200, 240, "M: METEOR 300");
  pc::graph::out_text_xy(200, 260, "G: GEOSTATIONARY");

  // I and G listen for NOAA's 832 Hz sync B (the "840 Hz" of the menu), V for
  // the 1040 Hz sync A, each where it ends; M and N for METEOR's steady
  // start tones of 300 and 250 Hz.
  uint16_t d = 0;
  double after_sync_a = -1;
  for (;;) {
    read_key();
    const uint8_t c = upcase_char(core.key_ch);
    if (c == 'Q' || c == 27) {
      pc::graph::clear_device();
      return;
    }
    if (c == 'I') after_sync_a = 1079;
    else if (c == 'V') after_sync_a = 32;
    else if (c == 'M') d = 3977;
    else if (c == 'N') d = 4772;
    else if (c == 'G') {
      after_sync_a = 1079;
      core.display_direction = 2;
      core.interlace = 3;
    }
    if (d != 0 || after_sync_a >= 0) break;
  }

  pc::graph::out_text_xy(150, 350, kPleaseWait);
  detect.found = false;
  core.pixel_column = 0;
  detect.resync_countdown = 0;

  set_line_clock(static_cast<uint16_t>(screen_reload + 50));
  wait_line_starts(2);

  if (after_sync_a >= 0) {
    detect.found = find_apt_sync(after_sync_a);
  } else if (!pc::key_waiting()) {
    const double hz = static_cast<double>(1193181u / d);
    if (listen_for_tone(hz, static_cast<uint16_t>(d / 2), false) == ToneResult::found) {
      restart_line();
      detect.found = true;
    }
  }
  if (detect.found && core.geo_beep) beep(1000, 25);
  if (!detect.found) end_on_key(screen_reload);
  pc::graph::clear_device();
}

void wait_line_sync() {
  const uint16_t screen_reload = modes.reload_in_use;
  const int w = W();
  const int h = H();
  const bool geostationary = is_geostationary(core.mode);
  const char* message = "WAITING FOR LINE SYNC";
  const int bottom_x = w - 8 - pc::graph::text_width(message);
  if (geostationary) {
    top_message(message);
  } else {
    pc::graph::out_text_xy(bottom_x, h - 10, message);
  }

  detect.found = false;
  core.pixel_column = 0;
  set_line_clock(static_cast<uint16_t>(screen_reload + 50));
  wait_line_starts(2);

  // The line starts where sync B ends (word 1079 of the APT line), as the
  // orbiting-satellite strip has always been laid out.
  if (find_apt_sync(1079)) {
    detect.found = true;
    if (core.geo_beep) beep(1000, 25);
  }
  if (!detect.found) end_on_key(screen_reload);

  if (geostationary) {
    receiving_geostationary();
  } else {
    fill_box(bottom_x, h - 10, w, h, kBlack);
  }
}

void wait_geostat_start() {
  const uint16_t screen_reload = modes.reload_in_use;
  detect.start_found = false;
  top_message("WAITING FOR PICTURE START SIGNAL");

  set_line_clock(static_cast<uint16_t>(screen_reload + 50));
  detect.found = false;
  core.pixel_column = 0;
  wait_line_starts(2);

  // 300 Hz, sampled four times a period.
  if (!pc::key_waiting() && listen_for_tone(300.0, 3978 / 2, false) == ToneResult::found) {
    restart_line();
    detect.found = true;
    if (core.geo_beep) beep(500, 100);
    detect.start_found = true;
  }
  core.autosave_done = false;
  if (!detect.found) end_on_key(screen_reload);
}

void wait_fax_start() {
  const uint8_t m = core.mode;
  int16_t start_tone = 0;
  if (!is_fax(m)) return;
  const ModeRow* row = mode_row(m);
  start_tone = config.delay(row->tone_column, row->timer_row);
  if (pc::key_waiting()) read_key();

  // Without a start tone there is nothing to listen for (and the divisor
  // would divide by zero): no start found, the screen runs free. The same
  // holds for a tone so low that its divisor reaches the line clock's
  // reload value: the count never gets to one divisor, so the quotient
  // never changes and the sample wait (which polls no key) would never end.
  const uint16_t screen_reload = modes.reload_in_use;
  const uint32_t count_reach = screen_reload ? screen_reload : 0x10000u;
  const uint16_t d = start_tone_divisor(start_tone);
  if (d == 0 || d >= count_reach) {
    detect.found = false;
    detect.start_found = false;
    return;
  }

  detect.start_found = false;
  top_message("WAITING FOR PICTURE START SIGNAL");

  set_line_clock(screen_reload);
  detect.found = false;
  core.pixel_column = 0;
  wait_line_starts(2);

  // The start signal is on for half a second, then the picture starts
  // where it ends.
  const ToneResult heard = pc::key_waiting()
                               ? ToneResult::key
                               : listen_for_tone(start_tone, std::max<uint16_t>(1, d / 2), true);
  if (heard != ToneResult::key) {
    restart_line();
    detect.found = true;
    if (core.geo_beep) beep(500, 100);
    detect.start_found = true;
  }
  core.autosave_done = false;
  if (heard != ToneResult::found) end_on_key(screen_reload);
}

void wait_sync_pulse() {
  const bool hamcom_interface = config.modemtype == 3;
  const uint16_t screen_reload = modes.reload_in_use;
  if (hamcom_interface) show_tuning_indicator();

  set_line_clock(1024);
  core.key_ch = 0;
  core.key_scan = 0;

  auto wait_while = [](bool present) {
    while (sync_present() == present) {
      if (pc::key_waiting()) return;
    }
  };
  wait_while(false);
  wait_while(true);
  wait_while(false);
  if (hamcom_interface) {
    // The averaged periods lag: one more pulse for a clean edge.
    wait_while(true);
    wait_while(false);
  }
  core.pixel_row = 0;
  start_line_at_sync_edge(screen_reload);

  if (hamcom_interface) {
    clear_tuning_indicator();
    fill_box(W() - 64, 139, W(), 155, kBlack);
  }
}

void start_line_at_sync_edge(uint16_t screen_reload) {
  pc::delay(3);
  set_line_clock(screen_reload);
  pc::set_bios_ticks(0);
  core.pixel_column = 0;
  core.last_line_index = 0;
}

void detect_sstv_mode() {
  const uint8_t m = core.mode;
  if (is_beyond_mode_menu(m)) return;
  detect.found = false;
  detect.match_count = 0;
  set_line_clock(0xFFFF);
  pc::graph::set_colour(RealDrawColor(31));
  if (is_bw_sstv(m)) {
    pc::graph::out_text_xy(200, H() - 30, "AUTOMODE ON");
  } else {
    pc::graph::out_text_xy(590, 145, "ON");
  }

  // Counts the changes of read_timer div 1000 while the sync indication
  // stays as it is; about 2403 a second at the standard rate.
  auto count_while = [](bool present, uint16_t& count) {
    uint16_t q = static_cast<uint16_t>(read_timer() / 1000);
    while (sync_present() == present) {
      if (pc::key_waiting()) return;
      const uint16_t now = static_cast<uint16_t>(read_timer() / 1000);
      if (now != q) {
        q = now;
        ++count;
      }
    }
  };

  do {
    detect.found = false;
    while (!sync_present()) {
      if (pc::key_waiting()) break;
    }
    uint16_t count = 0;
    count_while(true, count);
    count_while(false, count);
    detect.interval_count = count;

    if (const uint8_t code = sstv_mode_for_count(count); code != 0) {
      detect.found = true;
      core.key_ch = 0;
      core.key_scan = code;
    }
    detect.match_count = detect.found ? static_cast<uint8_t>(detect.match_count + 1) : 0;
    if (!is_bw_sstv(m)) fill_box(610, 145, 616, 151, detect.found ? 0x03E0 : 0x7C00);
  } while (!(detect.found && detect.match_count >= 4) && !pc::key_waiting());

  if (detect.found) {
    detect.switch_variant = false;
    pc::graph::set_fill_style(1, RealFillColor(kBlack));
    if (m > 16 && config.modemtype != 3) fill_box(590, 145, W(), 155, kBlack);
  }
}

}  // namespace vorda
