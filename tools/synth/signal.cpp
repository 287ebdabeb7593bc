#include "synth/signal.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace synth {

void Timeline::hold(double value, double dur) {
    if (dur <= 0) return;
    segs_.push_back({t_, dur, pool_.size(), 1});
    pool_.push_back(static_cast<float>(value));
    t_ += dur;
}

void Timeline::scan(const float* values, std::size_t n, double dur) {
    if (dur <= 0 || n == 0) return;
    segs_.push_back({t_, dur, pool_.size(), n});
    pool_.insert(pool_.end(), values, values + n);
    t_ += dur;
}

void Timeline::scan(const std::vector<float>& values, double dur) { scan(values.data(), values.size(), dur); }

void Timeline::alternate(double a, double b, double rate_hz, double dur) {
    // Whole half-periods, so the pattern keeps its rate exactly.
    const std::size_t halves = static_cast<std::size_t>(std::llround(dur * rate_hz * 2.0));
    std::vector<float> v(halves);
    for (std::size_t i = 0; i < halves; ++i) v[i] = static_cast<float>(i % 2 ? b : a);
    scan(v, halves / (rate_hz * 2.0));
}

void Timeline::silence(double dur) {
    if (dur <= 0) return;
    segs_.push_back({t_, dur, 0, 0});
    t_ += dur;
}

std::vector<float> noise_only(double seconds, double sample_rate, double rms, bool speech_band, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::vector<float> out(static_cast<size_t>(seconds * sample_rate));
  const double low = std::exp(-2 * std::numbers::pi * 3000 / sample_rate);
  const double high = std::exp(-2 * std::numbers::pi * 300 / sample_rate);
  double lp = 0, hp_in = 0, hp = 0;
  for (float& x : out) {
    double v = gauss(rng);
    if (speech_band) {
      lp = (1 - low) * v + low * lp;
      hp = high * (hp + lp - hp_in);
      hp_in = lp;
      v = hp * 2.2;  // back to about the white noise's RMS
    }
    x = static_cast<float>(std::clamp(v * rms, -0.98, 0.98));
  }
  return out;
}

double noise_variance(double signal_power, double snr_db, double sample_rate) {
    // White noise spreads its power evenly over 0 .. rate/2.
    return signal_power / std::pow(10.0, snr_db / 10.0) * (sample_rate / 2.0) / 3000.0;
}

std::vector<float> render(const Timeline& tl, const Options& opt) {
    if (opt.sample_rate < 1000) throw std::runtime_error("sample rate too low");
    // The real rate at which the (imperfect) sound card takes samples.
    const double fs = opt.sample_rate * (1.0 + opt.rate_error_ppm * 1e-6);
    const double total = opt.lead_silence_s + tl.duration() + opt.trail_silence_s;
    const std::size_t n = static_cast<std::size_t>(std::ceil(total * fs));
    std::vector<float> out(n, 0.0f);

    const auto& segs = tl.segments();
    const auto& pool = tl.pool();
    const double two_pi = 2.0 * std::numbers::pi;
    const bool am = tl.modulation() == Modulation::AM;
    const double m = tl.depth();
    double phase = 0.0;
    std::size_t si = 0;
    double sig_power = 0.0;
    std::size_t sig_count = 0;

    for (std::size_t i = 0; i < n; ++i) {
        // Time from the sample index, never accumulated, so nothing drifts.
        const double t = static_cast<double>(i) / fs - opt.lead_silence_s;
        if (t < 0.0 || t >= tl.duration()) continue;
        while (si + 1 < segs.size() && t >= segs[si].start + segs[si].dur) ++si;
        const auto& s = segs[si];
        if (s.count == 0) continue;  // silence within the signal
        std::size_t k = 0;
        if (s.count > 1) {
            k = static_cast<std::size_t>((t - s.start) / s.dur * static_cast<double>(s.count));
            if (k >= s.count) k = s.count - 1;
        }
        const double v = pool[s.first + k];
        double y;
        if (am) {
            // Standard AM envelope 1 + m*x with x in -1..1, scaled so white is 1.
            const double bright = std::clamp(v, 0.0, 1.0);
            const double env = (1.0 + m * (2.0 * bright - 1.0)) / (1.0 + m);
            y = opt.amplitude * env * std::sin(phase);
            phase += two_pi * (tl.carrier() + opt.freq_offset_hz) / fs;
        } else {
            y = opt.amplitude * std::sin(phase);
            phase += two_pi * (v + opt.freq_offset_hz) / fs;
        }
        if (phase > two_pi) phase = std::fmod(phase, two_pi);
        out[i] = static_cast<float>(y);
        sig_power += y * y;
        ++sig_count;
    }

    if (opt.snr_db && sig_count > 0) {
        sig_power /= static_cast<double>(sig_count);
        const double sigma = std::sqrt(noise_variance(sig_power, *opt.snr_db, opt.sample_rate));
        std::mt19937_64 rng(opt.noise_seed);
        std::normal_distribution<double> gauss(0.0, sigma);
        for (auto& x : out) x = static_cast<float>(x + gauss(rng));
    }
    return out;
}

void write_wav(const std::string& path, const std::vector<float>& samples, double sample_rate, bool float_format) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(sample_rate));
    info.channels = 1;
    info.format = SF_FORMAT_WAV | (float_format ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw std::runtime_error("cannot create " + path + ": " + sf_strerror(nullptr));
    if (!float_format) sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t n = static_cast<sf_count_t>(samples.size());
    const sf_count_t w = sf_write_float(f, samples.data(), n);
    sf_close(f);
    if (w != n) throw std::runtime_error("cannot write " + path);
}

std::vector<float> read_wav(const std::string& path, double& rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) throw std::runtime_error("cannot open " + path + ": " + sf_strerror(nullptr));
    std::vector<float> all(static_cast<std::size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_float(f, all.data(), info.frames);
    sf_close(f);
    std::vector<float> mono(static_cast<std::size_t>(got));
    for (sf_count_t i = 0; i < got; ++i) mono[i] = all[static_cast<std::size_t>(i) * info.channels];
    rate = info.samplerate;
    return mono;
}

}  // namespace synth
