// Reference SSTV and radiofax decoding from the published figures.
#include "refdecode/refdecode.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <numeric>

namespace refdecode {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCentreHz = 1900;  // the VIS leader; 1100..2300 Hz lie within +-800 of it

// Mean of a per-sample series over time spans, from prefix sums.
class Means {
 public:
  Means(const std::vector<float>& v, double rate) : rate_(rate), sum_(v.size() + 1, 0.0) {
    for (size_t i = 0; i < v.size(); ++i) sum_[i + 1] = sum_[i] + v[i];
  }
  double over(double t0, double t1) const {
    const long n = static_cast<long>(sum_.size()) - 1;
    long a = std::clamp(static_cast<long>(std::floor(t0 * rate_)), 0L, n);
    long b = std::clamp(static_cast<long>(std::floor(t1 * rate_)), 0L, n);
    if (b <= a) b = std::min(a + 1, n);
    if (b <= a) return 0;
    return (sum_[static_cast<size_t>(b)] - sum_[static_cast<size_t>(a)]) / static_cast<double>(b - a);
  }
  double seconds() const { return static_cast<double>(sum_.size() - 1) / rate_; }

 private:
  double rate_;
  std::vector<double> sum_;
};

uint8_t level(double hz) {
  const double v = (hz - 1500.0) / 800.0 * 255.0;
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

bool near(double v, double target, double tolerance) { return std::fabs(v - target) <= tolerance; }

// Runs of samples below the sync threshold, as (start, length) in seconds,
// short breaks bridged.
std::vector<std::pair<double, double>> sync_pulses(const std::vector<float>& freq, double rate,
                                                   double threshold, double from_s, double to_s) {
  std::vector<std::pair<double, double>> pulses;
  const size_t first = static_cast<size_t>(std::max(0.0, from_s * rate));
  const size_t last = std::min(freq.size(), static_cast<size_t>(std::max(0.0, to_s * rate)));
  const size_t bridge = static_cast<size_t>(0.0006 * rate) + 1;
  size_t i = first;
  while (i < last) {
    while (i < last && freq[i] >= threshold) ++i;
    if (i >= last) break;
    const size_t start = i;
    size_t end = i, gap = 0;
    for (; i < last; ++i) {
      if (freq[i] < threshold) {
        end = i + 1;
        gap = 0;
      } else if (++gap > bridge) {
        break;
      }
    }
    pulses.emplace_back(static_cast<double>(start) / rate, static_cast<double>(end - start) / rate);
  }
  return pulses;
}

// Least-squares line t = a + b k through the points.
void fit_line(const std::vector<std::pair<double, double>>& kt, double& a, double& b) {
  double sk = 0, st = 0, skk = 0, skt = 0;
  const double n = static_cast<double>(kt.size());
  for (const auto& [k, t] : kt) {
    sk += k;
    st += t;
    skk += k * k;
    skt += k * t;
  }
  const double d = n * skk - sk * sk;
  b = d != 0 ? (n * skt - sk * st) / d : b;
  a = (st - b * sk) / n;
}

// The distance from the picture start (the end of the VIS stop bit) to the
// start of line 0's sync, as each standard lays its first line out.
double first_sync_offset(const SstvStandard& s) {
  if (s.layout != Layout::scottie) return 0;
  // A starting sync, then the green and blue scans before the line's own sync.
  return s.sync_s + 2 * (s.separator_s + s.width * s.pixel_s);
}

const std::vector<SstvStandard>& standards() {
  // Figures: J. L. Barber N7CXI, Dayton SSTV forum 2000 (Martin, Scottie,
  // Wraase SC2-180); D. Jones KB4YZ 1998/99 mode lists (SC2-120: VIS 63,
  // 475.53 ms, RGB scans as SC2-180); the classic 8-second B/W standard
  // (120 lines at 15 lines a second, 5 ms sync). No 32-second B/W standard
  // is published: 256 lines at 8 lines a second is assumed (tools/synth).
  static const std::vector<SstvStandard> list = {
      {"m1", 44, Layout::martin, 320, 256, 0.446446, 0.004862, 0.000572, 0.000572, 0.0004576},
      {"s1", 60, Layout::scottie, 320, 256, 0.428220, 0.009000, 0.001500, 0.001500, 0.000432},
      {"sdx", 76, Layout::scottie, 320, 256, 1.050300, 0.009000, 0.001500, 0.001500, 0.001080},
      {"sc2-180", 55, Layout::wraase, 320, 256, 0.7110225, 0.0055225, 0.0005, 0, 0.000734375},
      {"sc2-120", 63, Layout::wraase, 320, 256, 0.475530, 0.0055225, 0.0005, 0, 0.000489039},
      {"bw8", 2, Layout::bw, 160, 120, 1.0 / 15, 0.005, 0, 0, 0},
      {"bw32", 0, Layout::bw, 320, 256, 0.125, 0.005, 0, 0, 0},
  };
  return list;
}

}  // namespace

const SstvStandard* sstv_standard(const std::string& name) {
  for (const auto& s : standards())
    if (s.name == name) return &s;
  return nullptr;
}

std::vector<std::string> sstv_standard_names() {
  std::vector<std::string> names;
  for (const auto& s : standards()) names.push_back(s.name);
  return names;
}

std::vector<float> fm_demodulate(const std::vector<float>& audio, double rate) {
  // Blackman-windowed low-pass of 1300 Hz over 4 ms: wide enough for the
  // finest pixels, narrow enough to keep the mirror image of the band out.
  int taps = static_cast<int>(std::lround(rate * 0.004)) | 1;
  taps = std::max(taps, 9);
  const int half = taps / 2;
  const double cutoff = 1300.0 / rate;
  std::vector<double> h(static_cast<size_t>(taps));
  double total = 0;
  for (int k = 0; k < taps; ++k) {
    const double m = k - half;
    const double sinc = m == 0 ? 2 * cutoff : std::sin(2 * kPi * cutoff * m) / (kPi * m);
    const double w = 0.42 - 0.5 * std::cos(2 * kPi * k / (taps - 1)) + 0.08 * std::cos(4 * kPi * k / (taps - 1));
    h[static_cast<size_t>(k)] = sinc * w;
    total += sinc * w;
  }
  for (double& v : h) v /= total;

  const size_t n = audio.size();
  std::vector<std::complex<double>> mixed(n);
  const double step = 2 * kPi * kCentreHz / rate;
  for (size_t i = 0; i < n; ++i) mixed[i] = std::polar(static_cast<double>(audio[i]), -step * static_cast<double>(i));

  std::vector<float> freq(n, static_cast<float>(kCentreHz));
  std::complex<double> previous{0, 0};
  for (size_t i = 0; i < n; ++i) {
    std::complex<double> z{0, 0};
    for (int k = 0; k < taps; ++k) {
      const long j = static_cast<long>(i) + half - k;
      if (j >= 0 && j < static_cast<long>(n)) z += h[static_cast<size_t>(k)] * mixed[static_cast<size_t>(j)];
    }
    const std::complex<double> d = z * std::conj(previous);
    if (std::abs(z) > 1e-6 && std::abs(previous) > 1e-6)
      freq[i] = static_cast<float>(kCentreHz + std::arg(d) * rate / (2 * kPi));
    else
      freq[i] = 0;  // silence: below every tone, reads as sync and black
    previous = z;
  }
  return freq;
}

Vis find_vis(const std::vector<float>& freq, double rate, double from_s) {
  Vis v;
  const Means m(freq, rate);
  const double end = m.seconds() - 0.32;
  for (double t = std::max(from_s, 0.0) + 0.25; t < end; t += 0.001) {
    // The leader: 1900 Hz in every 50 ms of the 200 ms before the start bit.
    const double leader = m.over(t - 0.22, t - 0.02);
    if (!near(leader, 1900, 150)) continue;
    bool steady = true;
    for (int k = 0; k < 4 && steady; ++k) steady = near(m.over(t - 0.22 + 0.05 * k, t - 0.17 + 0.05 * k), leader, 60);
    if (!steady) continue;
    const double offset = leader - 1900;
    if (!near(m.over(t + 0.005, t + 0.025), 1200 + offset, 70)) continue;
    // The edge to the millisecond: where 2 ms means fall through 1550 Hz.
    double edge = t;
    for (double s = t - 0.012; s < t + 0.012; s += 1.0 / rate) {
      if (m.over(s - 0.001, s + 0.001) < 1550 + offset) {
        edge = s;
        break;
      }
    }
    int code = 0;
    bool clean = true;
    for (int bit = 0; bit < 8 && clean; ++bit) {
      const double c = edge + 0.030 * (bit + 1.5);
      const double f = m.over(c - 0.008, c + 0.008) - offset;
      if (near(f, 1100, 70)) code |= 1 << bit;
      else if (!near(f, 1300, 70)) clean = false;
    }
    const double stop = m.over(edge + 0.285 - 0.008, edge + 0.285 + 0.008) - offset;
    if (!clean || !near(stop, 1200, 70)) continue;
    v.found = true;
    v.code = code;
    v.parity_ok = (std::popcount(static_cast<unsigned>(code & 0x7F)) & 1) == ((code >> 7) & 1);
    v.start_bit_s = edge;
    v.picture_s = edge + 0.300;
    v.offset_hz = offset;
    return v;
  }
  return v;
}

SstvPicture decode_sstv(const std::vector<float>& audio, double rate, const SstvStandard& s,
                        double from_s) {
  SstvPicture out;
  std::vector<float> freq = fm_demodulate(audio, rate);
  out.vis = find_vis(freq, rate, from_s);
  if (!out.vis.found) return out;
  for (float& f : freq) f = static_cast<float>(f - out.vis.offset_hz);
  const Means m(freq, rate);

  // Sync pulses of about the standard's length over the whole picture.
  // Standard receivers follow them: a line period off by a fraction of a per
  // cent (a sound card's clock) or by a few per cent (the B/W modes, where
  // monitors simply swept between syncs) still gives a straight picture.
  const bool bw = s.layout == Layout::bw;
  const double tolerance = bw ? 0.06 : 0.01;
  const double span = (s.lines + 2) * s.line_s * (1 + tolerance);
  std::vector<float> smooth(freq.size());
  const size_t w = std::max<size_t>(1, static_cast<size_t>(0.0005 * rate));
  for (size_t i = 0; i < freq.size(); ++i)
    smooth[i] = static_cast<float>(m.over(static_cast<double>(i) / rate - 0.5 * w / rate,
                                          static_cast<double>(i) / rate + 0.5 * w / rate));
  auto pulses = sync_pulses(smooth, rate, 1350, out.vis.picture_s - 0.05, out.vis.picture_s + span);
  std::vector<double> starts;
  for (const auto& [t, len] : pulses)
    // A sync may run on into a line's unused end: its leading edge still
    // marks the line; only the VIS stop bit and longer gaps are left out.
    if (len > 0.5 * s.sync_s && len < 4.0 * s.sync_s) starts.push_back(t);
  if (starts.size() < 3) return out;

  // Period: the median spacing of neighbouring pulses one line apart; phase:
  // a least-squares line through the pulses that agree with it.
  std::vector<double> spacing;
  for (size_t i = 1; i < starts.size(); ++i) {
    const double d = starts[i] - starts[i - 1];
    if (std::fabs(d / s.line_s - 1) < tolerance) spacing.push_back(d);
  }
  double period = s.line_s;
  if (!spacing.empty()) {
    std::nth_element(spacing.begin(), spacing.begin() + static_cast<long>(spacing.size() / 2), spacing.end());
    period = spacing[spacing.size() / 2];
  }
  double phase = starts[starts.size() / 2];
  std::vector<std::pair<double, double>> kt;
  for (int round = 0; round < 4; ++round) {
    kt.clear();
    const double limit = round == 0 ? 0.004 : 0.0015;
    for (double t : starts) {
      const double k = std::round((t - phase) / period);
      if (std::fabs(t - (phase + k * period)) < limit) kt.emplace_back(k, t);
    }
    if (kt.size() < 2) break;
    fit_line(kt, phase, period);
  }
  out.line_s = period;
  out.syncs_used = static_cast<int>(kt.size());
  const double k0 = std::round((out.vis.picture_s + first_sync_offset(s) - phase) / period);
  out.first_sync_s = phase + k0 * period;

  // Every intra-line figure stretched as the line period is, so that a
  // recording made with a clock error stays in step.
  const double r = period / s.line_s;
  out.picture = synth::Picture(s.width, s.lines);
  for (int y = 0; y < s.lines; ++y) {
    const double sync = out.first_sync_s + y * period;
    for (int x = 0; x < s.width; ++x) {
      auto at = [&](double offset) {
        const double t = sync + r * (offset + x * s.pixel_s);
        return level(m.over(t, t + r * s.pixel_s));
      };
      const double scan = s.width * s.pixel_s;
      uint8_t red = 0, green = 0, blue = 0;
      switch (s.layout) {
        case Layout::martin: {
          const double g0 = s.sync_s + s.porch_s;
          green = at(g0);
          blue = at(g0 + scan + s.separator_s);
          red = at(g0 + 2 * (scan + s.separator_s));
          break;
        }
        case Layout::scottie:
          green = at(-(2 * scan + s.separator_s));
          blue = at(-scan);
          red = at(s.sync_s + s.porch_s);
          break;
        case Layout::wraase: {
          const double r0 = s.sync_s + s.porch_s;
          red = at(r0);
          green = at(r0 + scan);
          blue = at(r0 + 2 * scan);
          break;
        }
        case Layout::bw: {
          const double video = period - r * s.sync_s;
          const double px = video / s.width;
          const double t = sync + r * s.sync_s + x * px;
          red = green = blue = level(m.over(t, t + px));
          break;
        }
      }
      out.picture.set(x, y, red, green, blue);
    }
  }
  return out;
}

FaxPicture decode_fax(const std::vector<float>& audio, double rate, const FaxOptions& o) {
  FaxPicture out;
  const std::vector<float> freq = fm_demodulate(audio, rate);
  const Means m(freq, rate);
  const double seconds = m.seconds();
  const double line = 60.0 / o.lpm;

  // Start (300 Hz for IOC 576, 675 Hz for IOC 288) and stop (450 Hz)
  // signals: black and white alternating, two crossings of mid-grey a cycle.
  std::vector<float> white(freq.size());
  for (size_t i = 0; i < freq.size(); ++i) white[i] = freq[i] > 1900 ? 1.f : 0.f;
  const Means mw(white, rate);
  auto crossings_per_s = [&](double t0, double t1) {
    const size_t a = static_cast<size_t>(std::max(0.0, t0 * rate));
    const size_t b = std::min(white.size(), static_cast<size_t>(t1 * rate));
    int n = 0;
    for (size_t i = a + 1; i < b; ++i) n += white[i] != white[i - 1];
    return n / (t1 - t0);
  };
  const double start_hz = o.ioc == 288 ? 675 : 300;
  auto is_alternation = [&](double t, double hz) {
    const double c = crossings_per_s(t, t + 0.05);
    return std::fabs(c / (2 * hz) - 1) < 0.2 && near(mw.over(t, t + 0.05), 0.5, 0.25);
  };
  // The start signal: the first run of at least half a second.
  double run_start = -1;
  for (double t = 0; t + 0.05 < seconds; t += 0.01) {
    if (is_alternation(t, start_hz)) {
      if (run_start < 0) run_start = t;
    } else {
      if (run_start >= 0 && t - run_start >= 0.5) {
        out.start_found = true;
        out.start_end_s = t + 0.04;
        break;
      }
      run_start = -1;
    }
  }
  if (!out.start_found) return out;
  out.stop_s = seconds;
  run_start = -1;
  for (double t = out.start_end_s; t + 0.05 < seconds; t += 0.01) {
    if (is_alternation(t, 450)) {
      if (run_start < 0) run_start = t;
      if (t - run_start >= 1.0) {
        out.stop_s = run_start;
        break;
      }
    } else {
      run_start = -1;
    }
  }

  // Phasing: line-long windows that are black but for a short white pulse.
  // Folded over the line period, the pulses show where a line starts.
  const int bins = 1000;
  std::vector<double> fold(bins, 0.0);
  int folded = 0;
  for (double w0 = out.start_end_s; w0 + line < out.stop_s; w0 += line) {
    const double wf = mw.over(w0, w0 + line);
    if (wf > 0.02 && wf < 0.15) {
      ++folded;
      for (int b = 0; b < bins; ++b) fold[b] += mw.over(w0 + line * b / bins, w0 + line * (b + 1) / bins);
    } else if (folded > 0) {
      break;
    }
  }
  if (folded == 0) return out;
  const int pulse = bins / 20;
  int best = 0;
  double best_sum = -1;
  for (int b = 0; b < bins; ++b) {
    double sum = 0;
    for (int k = 0; k < pulse; ++k) sum += fold[(b + k) % bins];
    if (sum > best_sum) {
      best_sum = sum;
      best = b;
    }
  }
  out.line_phase_s = out.start_end_s + line * best / bins;
  // The lines themselves now, each from its start: phasing lines are black
  // but for the pulse at their start; the picture is every line after the
  // last of them.
  double first = out.line_phase_s;
  while (first < out.start_end_s) first += line;
  auto phasing_line = [&](double t) {
    const double wf = mw.over(t, t + line);
    const double pulse_part = mw.over(t, t + 0.08 * line) * 0.08;
    return wf > 0.02 && wf < 0.15 && pulse_part > 0.6 * wf;
  };
  while (first + line < out.stop_s && !phasing_line(first)) first += line;
  out.phasing_lines = 0;
  while (first + line < out.stop_s && phasing_line(first)) {
    ++out.phasing_lines;
    first += line;
  }

  const int width = static_cast<int>(std::lround(kPi * o.ioc));
  const int lines = std::max(0, static_cast<int>((out.stop_s - first) / line));
  const int per_row = o.colour ? 3 : 1;
  out.picture = synth::Picture(width, lines / per_row);
  for (int y = 0; y < out.picture.height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t c[3];
      for (int k = 0; k < per_row; ++k) {
        const double t0 = first + (y * per_row + k) * line + line * x / width;
        c[k] = level(m.over(t0, t0 + line / width));
      }
      if (per_row == 1) c[1] = c[2] = c[0];
      out.picture.set(x, y, c[0], c[1], c[2]);
    }
  }
  return out;
}

}  // namespace refdecode
