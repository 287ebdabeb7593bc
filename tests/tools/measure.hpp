// Measurements on produced audio, independent of how the synthesizer builds it.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace measure {

// Frequency of a pure sinusoid from samples n-1 .. n+2: x[k-1] + x[k+1] =
// 2 cos(w) x[k] holds exactly while the frequency is constant, so the value
// is exact for samples whose three phase steps n-1, n, n+1 share one tone.
inline double local_freq(const std::vector<float>& x, std::size_t n, double fs) {
    double num = 0, den = 0;
    for (std::size_t k = n; k <= n + 1; ++k) {
        num += static_cast<double>(x[k]) * (static_cast<double>(x[k - 1]) + x[k + 1]);
        den += 2.0 * static_cast<double>(x[k]) * x[k];
    }
    if (den <= 0) return 0;
    const double c = std::clamp(num / den, -1.0, 1.0);
    return std::acos(c) * fs / (2.0 * std::numbers::pi);
}

// Runs of samples whose local frequency is within tol of f.
struct Run {
    std::size_t start, length;  // in estimator positions (sample n uses n-1 .. n+2)
};
inline std::vector<Run> tone_runs(const std::vector<float>& x, double fs, double f, double tol, std::size_t from = 1,
                                  std::size_t to = 0, std::size_t min_len = 3) {
    if (to == 0 || to > x.size() - 2) to = x.size() - 2;
    std::vector<Run> runs;
    std::size_t start = 0, len = 0;
    for (std::size_t n = std::max<std::size_t>(from, 1); n < to; ++n) {
        const bool in = std::abs(local_freq(x, n, fs) - f) < tol;
        if (in) {
            if (len == 0) start = n;
            ++len;
        } else if (len) {
            if (len >= min_len) runs.push_back({start, len});
            len = 0;
        }
    }
    if (len >= min_len) runs.push_back({start, len});
    return runs;
}

// Mean frequency over [a, b) from positive-going zero crossings, each placed
// by linear interpolation between the samples around it.
inline double zero_crossing_freq(const std::vector<float>& x, std::size_t a, std::size_t b, double fs) {
    double first = -1, last = -1;
    int count = 0;
    for (std::size_t n = a + 1; n < b; ++n) {
        if (x[n - 1] < 0 && x[n] >= 0) {
            const double t = (n - 1) + x[n - 1] / (static_cast<double>(x[n - 1]) - x[n]);
            if (first < 0) first = t;
            last = t;
            ++count;
        }
    }
    if (count < 2) return 0;
    return (count - 1) * fs / (last - first);
}

// Envelope of an AM signal on a carrier of known frequency, exact while the
// envelope is constant over n-1 .. n+1.
inline double envelope(const std::vector<float>& x, std::size_t n, double carrier, double fs) {
    const double w = 2.0 * std::numbers::pi * carrier / fs;
    const double e2 = (static_cast<double>(x[n]) * x[n] - static_cast<double>(x[n - 1]) * x[n + 1]) / (std::sin(w) * std::sin(w));
    return std::sqrt(std::max(0.0, e2));
}

inline void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> wl = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Mean power of x that falls between f0 and f1 Hz, averaged over blocks of
// 2^16 samples (Parseval over the bins of the band, both signs of frequency).
inline double band_power(const std::vector<float>& x, double fs, double f0, double f1) {
    const std::size_t n = 1 << 16;
    double acc = 0;
    int blocks = 0;
    for (std::size_t at = 0; at + n <= x.size(); at += n, ++blocks) {
        std::vector<std::complex<double>> a(n);
        for (std::size_t i = 0; i < n; ++i) a[i] = x[at + i];
        fft(a);
        double p = 0;
        for (std::size_t k = 1; k < n / 2; ++k) {
            const double f = k * fs / n;
            if (f >= f0 && f < f1) p += 2.0 * std::norm(a[k]);
        }
        acc += p / (static_cast<double>(n) * n);
    }
    return blocks ? acc / blocks : 0.0;
}

}  // namespace measure
