// Measurements on transmitted audio: the frequency of every sample of a
// phase-continuous sine, and the runs of steady tone it falls into.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace transmit_test {

// The frequency at every sample from x[n-1] + x[n+1] = 2 cos(w) x[n], exact
// for a pure sine; NaN where the sample is too near a zero crossing for the
// ratio to be trusted, and 0 in silence.
inline std::vector<float> sample_frequencies(const std::vector<float>& x, double rate) {
  std::vector<float> f(x.size(), 0.f);
  float peak = 0;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  for (size_t n = 1; n + 1 < x.size(); ++n) {
    const float a = std::fabs(x[n - 1]) + std::fabs(x[n]) + std::fabs(x[n + 1]);
    if (a < 1e-4f) continue;  // silence
    const double c = std::clamp((x[n - 1] + x[n + 1]) / (2.0 * x[n]), -1.0, 1.0);
    const double hz = std::acos(c) * rate / (2 * M_PI);
    // The ratio's error grows as the phase step shrinks: low tones need a
    // sample further from the crossing to be read to a few hertz.
    const float trusted = hz > 900 ? 0.15f : 0.4f;
    f[n] = std::fabs(x[n]) < trusted * peak || std::fabs(c) >= 1.0 ? NAN : static_cast<float>(hz);
  }
  return f;
}

struct ToneRun {
  double start = 0, end = 0;  // seconds
  double hz = 0;              // 0: silence
  double length() const { return end - start; }
};

// Consecutive samples within `tolerance` Hz of the run's running mean form
// one run. The untrusted samples between two runs are shared out between
// them, so a change of tone is placed to within a sample or two.
inline std::vector<ToneRun> tone_runs(const std::vector<float>& f, double rate, double tolerance = 25) {
  std::vector<ToneRun> runs;
  bool have = false, silent = false;
  size_t start = 0, last = 0, count = 0;
  double sum = 0;
  auto close = [&](size_t end) {
    runs.push_back({static_cast<double>(start) / rate, static_cast<double>(end) / rate,
                    silent ? 0.0 : sum / static_cast<double>(count)});
  };
  for (size_t n = 0; n < f.size(); ++n) {
    const float v = f[n];
    if (std::isnan(v)) continue;
    const bool s = v == 0.f;
    if (have) {
      const bool same = s ? silent : !silent && std::fabs(v - sum / static_cast<double>(count)) <= tolerance;
      if (!same) {
        const size_t edge = (last + 1 + n) / 2;
        close(edge);
        start = edge;
        sum = 0;
        count = 0;
        have = false;
      }
    }
    if (!have) {
      have = true;
      silent = s;
    }
    if (!s) {
      sum += v;
      ++count;
    }
    last = n;
  }
  if (have) close(f.size());
  return runs;
}

// Runs of at least `min_seconds` whose frequency is within `tolerance` of hz.
inline std::vector<ToneRun> runs_of(const std::vector<ToneRun>& runs, double hz, double min_seconds,
                                double tolerance = 20) {
  std::vector<ToneRun> out;
  for (const ToneRun& r : runs)
    if (r.length() >= min_seconds && std::fabs(r.hz - hz) <= tolerance) out.push_back(r);
  return out;
}

// The run holding time t (nullptr outside the recording).
inline const ToneRun* run_at(const std::vector<ToneRun>& runs, double t) {
  auto it = std::upper_bound(runs.begin(), runs.end(), t, [](double v, const ToneRun& r) { return v < r.end; });
  return it != runs.end() && it->start <= t ? &*it : nullptr;
}

inline double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The speaker timer's frequency for a requested tone (1193181 div f as divisor).
inline double speaker_hz(double f) { return 1193182.0 / std::floor(1193181.0 / f); }
// The ViewPort generator's: the data byte 256 - (250000 div f).
inline double viewport_hz(double f) { return 250000.0 / std::floor(250000.0 / f); }

}  // namespace transmit_test
