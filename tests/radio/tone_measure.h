// Measurements on rendered audio: frequency from interpolated zero
// crossings, and where one sine hands over to the next from least-squares
// phase fits on either side.
#pragma once
#include <cmath>
#include <vector>

namespace radio_test {

// Frequency of a steady sine between t0 and t1 (seconds), from the
// identity x[n-1] + x[n+1] = 2 cos(2 pi f / rate) x[n], in the least-squares
// sense: exact for a sine whatever its samples per cycle.
inline double sine_frequency(const std::vector<float>& x, double rate, double t0, double t1) {
  const size_t a = static_cast<size_t>(t0 * rate) + 1, b = static_cast<size_t>(t1 * rate);
  double num = 0, den = 0;
  for (size_t n = a; n + 1 < b && n + 1 < x.size(); ++n) {
    num += x[n] * (x[n - 1] + x[n + 1]);
    den += 2.0 * x[n] * x[n];
  }
  return den > 0 ? std::acos(num / den) * rate / (2 * M_PI) : 0;
}

// Mean frequency of the crossings between t0 and t1 (seconds), with the
// crossings interpolated linearly: good to well under 0.5 Hz from ten
// samples per cycle on.
inline double crossing_frequency(const std::vector<float>& x, double rate, double t0, double t1) {
  const size_t a = static_cast<size_t>(t0 * rate), b = static_cast<size_t>(t1 * rate);
  double first = -1, last = -1;
  int count = 0;
  for (size_t n = a + 1; n < b && n < x.size(); ++n) {
    if ((x[n - 1] < 0) == (x[n] < 0)) continue;
    const double t = (static_cast<double>(n - 1) + x[n - 1] / (x[n - 1] - x[n])) / rate;
    if (first < 0) first = t;
    last = t;
    ++count;
  }
  return count > 1 ? (count - 1) / 2.0 / (last - first) : 0;
}

struct SineFit {
  double amplitude, phase, rms_error;  // x(t) ~ amplitude cos(2 pi f t + phase)
};

inline SineFit fit_sine(const std::vector<float>& x, double rate, double hz, double t0, double t1) {
  double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
  const size_t a = static_cast<size_t>(std::ceil(t0 * rate)), b = static_cast<size_t>(t1 * rate);
  for (size_t n = a; n < b; ++n) {
    const double w = 2 * M_PI * hz * n / rate, c = std::cos(w), s = std::sin(w);
    cc += c * c, ss += s * s, cs += c * s, xc += x[n] * c, xs += x[n] * s;
  }
  const double det = cc * ss - cs * cs;
  const double p = (xc * ss - xs * cs) / det, q = (xs * cc - xc * cs) / det;
  double e = 0;
  for (size_t n = a; n < b; ++n) {
    const double w = 2 * M_PI * hz * n / rate;
    e += std::pow(x[n] - (p * std::cos(w) + q * std::sin(w)), 2);
  }
  return {std::hypot(p, q), std::atan2(-q, p), std::sqrt(e / static_cast<double>(b - a))};
}

// The time near `guess` where a phase-continuous sine changes from fa to fb.
inline double handover_time(const std::vector<float>& x, double rate, double fa, double fb,
                            double guess) {
  const SineFit a = fit_sine(x, rate, fa, guess - 0.008, guess - 0.0003);
  const SineFit b = fit_sine(x, rate, fb, guess + 0.0003, guess + 0.008);
  // 2 pi fa T + phase_a = 2 pi fb T + phase_b  (mod 2 pi)
  const double period = 1 / std::fabs(fa - fb);
  double t = (b.phase - a.phase) / (2 * M_PI * (fa - fb));
  t += std::round((guess - t) / period) * period;
  return t;
}

}  // namespace radio_test
