// The synthesizer's recordings measured against the published figures,
// from the produced samples alone.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "synth/modes.hpp"
#include "synth/test_pictures.hpp"
#include "tools/measure.hpp"

using namespace synth;

namespace {

constexpr double kTol = 0.1;  // Hz, for the exact local frequency estimate
// One sample, plus room for the rounding of segment times summed in double.
constexpr double kOneSample = 1.0 + 1e-6;

std::vector<float> make(const char* mode, const Options& opt, const ModeOptions& mo = {},
                        const Picture& pic = photo_like(320, 256)) {
    return synthesize(*parse_mode(mode), pic, opt, mo);
}

// A run of estimator positions covers the segment's samples but the first and last.
std::size_t run_first_sample(const measure::Run& r) { return r.start - 1; }
std::size_t run_samples(const measure::Run& r) { return r.length + 2; }
// Samples of a segment that starts after silence at sample `first`: a tone
// begins at phase zero, which the estimator cannot tell from the silence.
std::size_t samples_from(std::size_t first, const measure::Run& r) { return r.start + r.length - first + 1; }
std::size_t first_nonzero(const std::vector<float>& x, std::size_t from = 0) {
    while (from < x.size() && x[from] == 0.0f) ++from;
    return from;
}

// Decodes the VIS bits from the start bit on by zero-crossing frequency.
struct Vis {
    int code = 0;
    int parity = 0;
    double stop_freq = 0;
};
Vis decode_vis(const std::vector<float>& x, double fs, std::size_t start_bit) {
    Vis v;
    auto bit_freq = [&](int k) {
        const double t0 = start_bit + fs * (0.030 * k + 0.005);
        return measure::zero_crossing_freq(x, static_cast<std::size_t>(t0), static_cast<std::size_t>(t0 + fs * 0.020), fs);
    };
    for (int k = 1; k <= 7; ++k) {
        const double f = bit_freq(k);
        EXPECT_TRUE(std::abs(f - 1100) < 10 || std::abs(f - 1300) < 10) << "bit " << k << " at " << f << " Hz";
        if (f < 1200) v.code |= 1 << (k - 1);
    }
    v.parity = bit_freq(8) < 1200 ? 1 : 0;
    v.stop_freq = bit_freq(9);
    return v;
}

}  // namespace

TEST(SstvHeader, VisCodesDecodeBackForEveryMode) {
    struct Case {
        const char* mode;
        int vis;
    };
    const Case cases[] = {{"m1", 44}, {"s1", 60}, {"sc2-180", 55}, {"sdx", 76}, {"bw8", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Options opt;
        opt.lead_silence_s = 0.2;
        const double fs = opt.sample_rate;
        const auto x = make(c.mode, opt, {}, gray_ramp(64, 64));
        // Leader 300 ms at 1900 Hz, break 10 ms at 1200 Hz, leader again, start bit.
        const auto lead = measure::tone_runs(x, fs, 1900, kTol, 1, static_cast<std::size_t>(fs * 1.0));
        ASSERT_GE(lead.size(), 2u);
        const std::size_t begin = first_nonzero(x) - 1;  // the first sample, at phase zero
        EXPECT_NEAR(begin, 0.2 * fs, kOneSample);
        EXPECT_NEAR(samples_from(begin, lead[0]), 0.300 * fs, kOneSample);
        EXPECT_NEAR(run_samples(lead[1]), 0.300 * fs, kOneSample);
        const auto sync = measure::tone_runs(x, fs, 1200, kTol, 1, static_cast<std::size_t>(fs * 1.2));
        ASSERT_GE(sync.size(), 3u);
        EXPECT_NEAR(run_first_sample(sync[0]), (0.2 + 0.300) * fs, kOneSample);
        EXPECT_NEAR(run_samples(sync[0]), 0.010 * fs, kOneSample);
        EXPECT_NEAR(run_samples(sync[1]), 0.030 * fs, kOneSample);
        const std::size_t start_bit = run_first_sample(sync[1]);
        EXPECT_NEAR(start_bit, (0.2 + 0.610) * fs, kOneSample);
        const Vis v = decode_vis(x, fs, start_bit);
        EXPECT_EQ(v.code, c.vis);
        EXPECT_EQ((std::popcount(static_cast<unsigned>(v.code)) + v.parity) % 2, 0) << "parity must be even";
        EXPECT_NEAR(v.stop_freq, 1200, 10);
        // The stop bit (and, where the mode starts with one, the first sync) follows at once.
        EXPECT_NEAR(run_first_sample(sync[2]), start_bit + 0.270 * fs, kOneSample);
    }
}

TEST(SstvHeader, NoVisSendsTheClassicVerticalSyncOnly) {
    Options opt;
    ModeOptions mo;
    mo.header = false;
    const auto x = make("bw8", opt, mo);
    const auto lead = measure::tone_runs(x, opt.sample_rate, 1900, kTol, 1, 400);
    EXPECT_TRUE(lead.empty());
    const auto sync = measure::tone_runs(x, opt.sample_rate, 1200, kTol);
    ASSERT_FALSE(sync.empty());
    // 30 ms of vertical sync runs straight into the first line's 5 ms sync.
    EXPECT_NEAR(samples_from(0, sync[0]), 0.035 * opt.sample_rate, kOneSample);
}

// Line syncs: length and the start of every line, against the figures.
struct LineCase {
    const char* mode;
    double sync_s;
    double line_s;
    double first_sync_s;  // from the start of the signal to the first regular line sync
    int lines;
    double header_s = kVisHeaderSeconds;
};

class SstvLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(SstvLines, SyncLengthAndLinePeriodWithinOneSample) {
    const LineCase c = GetParam();
    Options opt;
    opt.lead_silence_s = 0.25;
    const double fs = opt.sample_rate;
    const auto x = make(c.mode, opt);
    // Past the header's own 1200 Hz parts and any sync that runs on from its stop bit.
    const double skip = c.header_s + 0.040;
    std::vector<double> expected;
    for (int k = 0; k < c.lines; ++k) {
        const double t = c.header_s + c.first_sync_s + k * c.line_s;
        if (t > skip) expected.push_back(opt.lead_silence_s + t);
    }
    const auto runs = measure::tone_runs(x, fs, 1200, kTol, static_cast<std::size_t>((opt.lead_silence_s + skip) * fs));
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t k = 0; k < runs.size(); ++k) {
        ASSERT_NEAR(run_first_sample(runs[k]), expected[k] * fs, kOneSample) << "sync " << k;
        ASSERT_NEAR(run_samples(runs[k]), c.sync_s * fs, kOneSample) << "sync " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SstvLines,
    ::testing::Values(
        // Martin M1: sync 4.862 ms, line 446.446 ms, sync first in the line.
        LineCase{"m1", 4.862e-3, 446.446e-3, 0.0, 256},
        // Scottie S1: starting sync 9 ms, then sync between blue and red.
        LineCase{"s1", 9.0e-3, 428.22e-3, 9.0e-3 + 2 * (1.5e-3 + 138.24e-3), 256},
        LineCase{"sdx", 9.0e-3, 1050.3e-3, 9.0e-3 + 2 * (1.5e-3 + 345.6e-3), 256},
        LineCase{"sc2-180", 5.5225e-3, 711.0225e-3, 0.0, 256},
        LineCase{"bw8", 5.0e-3, 1.0 / 15.0, 0.0, 120},
        // No VIS code is published for it: the classic 30 ms frame sync leads.
        LineCase{"bw32", 5.0e-3, 1.0 / 8.0, 0.0, 256, 0.030}),
    [](const ::testing::TestParamInfo<LineCase>& p) {
        std::string s = p.param.mode;
        for (char& ch : s)
            if (ch == '-') ch = '_';
        return s;
    });

TEST(SstvClock, RateErrorAndOffsetMoveLinesAndTonesAsARealCardWould) {
    struct Case {
        double ppm, offset;
    };
    for (const Case c : {Case{500, 0}, Case{-300, 37}, Case{0, -60}}) {
        SCOPED_TRACE(c.ppm);
        Options opt;
        opt.rate_error_ppm = c.ppm;
        opt.freq_offset_hz = c.offset;
        const double fs = opt.sample_rate, k = 1.0 + c.ppm * 1e-6;
        const auto x = make("m1", opt);
        // A fast card sees every tone lower and every period longer, in its own samples.
        const auto runs = measure::tone_runs(x, fs, (1200 + c.offset) / k, kTol,
                                             static_cast<std::size_t>((kVisHeaderSeconds + 0.040) * fs * k));
        ASSERT_EQ(runs.size(), 255u);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const double t = kVisHeaderSeconds + (i + 1) * 446.446e-3;
            ASSERT_NEAR(run_first_sample(runs[i]), t * fs * k, kOneSample) << "line " << i + 1;
        }
        // Over the whole picture the error adds up to ppm * duration.
        const double span = run_first_sample(runs.back()) - run_first_sample(runs.front());
        EXPECT_NEAR(span, 254 * 446.446e-3 * fs * k, kOneSample);
    }
}

TEST(Fax, StartPhasingAndStopAt120Lpm) {
    Options opt;
    opt.lead_silence_s = 0.1;
    const double fs = opt.sample_rate;
    ModeOptions mo;
    mo.lines = 20;
    const auto x = make("fax120", opt, mo, resolution_chart(320, 256));
    const std::size_t lead = static_cast<std::size_t>(0.1 * fs);

    // Start signal: black and white alternating 300 times a second for 5 s.
    const auto halves_w = measure::tone_runs(x, fs, 2300, kTol, lead, lead + static_cast<std::size_t>(5.0 * fs));
    const auto halves_b = measure::tone_runs(x, fs, 1500, kTol, lead, lead + static_cast<std::size_t>(5.0 * fs));
    EXPECT_NEAR(static_cast<double>(halves_w.size() + halves_b.size()), 3000, 2);
    ASSERT_GE(halves_w.size(), 100u);
    const double period = (run_first_sample(halves_w[100]) - run_first_sample(halves_w[0])) / 100.0;
    EXPECT_NEAR(period, fs / 300.0, 0.05);

    // Phasing: 30 s of lines, each a white pulse of 5 % at the line start.
    const auto pulses = measure::tone_runs(x, fs, 2300, kTol, lead + static_cast<std::size_t>(5.0 * fs),
                                           lead + static_cast<std::size_t>(35.0 * fs), 50);
    ASSERT_EQ(pulses.size(), 60u);
    const double pulse_s = std::lround(fax_pixels_per_line(576) * 0.05) * 0.5 / fax_pixels_per_line(576);
    for (std::size_t k = 0; k < pulses.size(); ++k) {
        ASSERT_NEAR(run_first_sample(pulses[k]), (0.1 + 5.0 + 0.5 * k) * fs, kOneSample) << "line " << k;
        ASSERT_NEAR(run_samples(pulses[k]), pulse_s * fs, kOneSample) << "line " << k;
    }

    // Stop: 450 alternations a second for 5 s after the picture, then 10 s black.
    const double stop_at = 0.1 + 5.0 + 30.0 + 20 * 0.5;
    const auto from = static_cast<std::size_t>(stop_at * fs) + 2, to = static_cast<std::size_t>((stop_at + 5.0) * fs);
    const auto sw = measure::tone_runs(x, fs, 2300, kTol, from, to);
    ASSERT_GE(sw.size(), 2200u);
    EXPECT_NEAR((run_first_sample(sw[2000]) - run_first_sample(sw[0])) / 2000.0, fs / 450.0, 0.01);
    const auto black = measure::tone_runs(x, fs, 1500, kTol, to + 20);
    ASSERT_EQ(black.size(), 1u);
    EXPECT_NEAR(run_samples(black[0]), 10.0 * fs - 20, 25);
    EXPECT_NEAR(x.size(), (stop_at + 15.0) * fs, kOneSample);
}

TEST(Fax, ColourSendsRedGreenBlueLinesPerRow) {
    Options opt;
    ModeOptions mo;
    mo.lines = 2;
    mo.start_s = 0;
    mo.phasing_s = 0;
    mo.stop_s = 0;
    mo.black_s = 0;
    Picture p(8, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) p.set(x, y, 255, 0, 128);
    const auto x = make("cfax240", opt, mo, p);
    const double fs = opt.sample_rate, line = 0.25;
    ASSERT_NEAR(x.size(), 6 * line * fs, kOneSample);
    const double expect[3] = {2300, 1500, 1500 + 800 * 128 / 255.0};
    for (int k = 0; k < 6; ++k) {
        const auto mid = static_cast<std::size_t>((k + 0.5) * line * fs);
        EXPECT_NEAR(measure::local_freq(x, mid, fs), expect[k % 3], kTol) << "line " << k;
    }
}

TEST(Apt, SyncPulsesLinePeriodAndModulationDepth) {
    Options opt;
    opt.sample_rate = 48000;
    opt.lead_silence_s = 0.01;
    const double fs = opt.sample_rate;
    ModeOptions mo;
    mo.lines = 4;
    const auto x = make("apt", opt, mo, gray_ramp(909, 4));

    // The envelope estimate is exact where the envelope holds over three
    // samples; two equal estimates in a row mark such a place.
    std::vector<double> env(x.size(), 0.0);
    for (std::size_t n = 1; n + 1 < x.size(); ++n) env[n] = measure::envelope(x, n, 2400, fs);
    auto steady = [&](std::size_t n) { return std::abs(env[n] - env[n + 1]) < 1e-4; };
    double top = 0;
    for (std::size_t n = 1; n + 2 < x.size(); ++n)
        if (steady(n)) top = std::max(top, env[n]);
    EXPECT_NEAR(top, opt.amplitude, 1e-3);
    // A rising edge: the first steady high estimate after a steady low one;
    // the step itself is one sample before it.
    auto rising = [&](double t0, double t1) {
        std::vector<std::size_t> edges;
        bool low = false;
        for (auto n = static_cast<std::size_t>(t0 * fs); n < static_cast<std::size_t>(t1 * fs); ++n) {
            if (!steady(n)) continue;
            const bool high = env[n] > 0.5 * top;
            if (high && low) edges.push_back(n - 1);
            low = !high;
        }
        return edges;
    };
    const double word = 1.0 / 4160;
    for (int line = 0; line < 4; ++line) {
        SCOPED_TRACE(line);
        const double t = 0.01 + 0.5 * line;
        // Sync A: 7 cycles of 1040 Hz starting 4 words into the line.
        const auto a = rising(t + word, t + 39 * word);
        ASSERT_EQ(a.size(), 7u);
        for (int k = 0; k < 7; ++k) EXPECT_NEAR(a[k], (t + (4 + 4 * k) * word) * fs, kOneSample);
        EXPECT_NEAR((a[6] - a[0]) / 6.0, fs / 1040.0, 0.2);
        // Sync B: 7 pulses at 832 per second, 1040 words into the line.
        const auto b = rising(t + 1041 * word, t + 1079 * word);
        ASSERT_EQ(b.size(), 7u);
        for (int k = 0; k < 7; ++k) EXPECT_NEAR(b[k], (t + (1044 + 5 * k) * word) * fs, kOneSample);
        EXPECT_NEAR((b[6] - b[0]) / 6.0, fs / 832.0, 0.2);
    }
    // Black in the middle of space A: the envelope floor of 87 % modulation.
    const auto mid_space = static_cast<std::size_t>((0.01 + 60 * word) * fs);
    ASSERT_TRUE(steady(mid_space));
    const double floor = env[mid_space];
    EXPECT_NEAR(floor / top, (1 - 0.87) / (1 + 0.87), 0.01);
}

TEST(Tick, OneBurstExactlyEverySecond) {
    Options opt;
    opt.lead_silence_s = 0.3;
    const double fs = opt.sample_rate;
    ModeOptions mo;
    mo.tick_seconds = 10;
    const auto x = synthesize(*parse_mode("tick"), Picture(), opt, mo);
    std::size_t at = 0;
    for (int k = 0; k < 10; ++k) {
        // Each burst starts at phase zero, so its first sample is the one before the first non-zero.
        const std::size_t first = first_nonzero(x, at) - 1;
        std::size_t last = first + 1;
        while (last + 1 < x.size() && x[last + 1] != 0.0f) ++last;
        EXPECT_NEAR(first, (0.3 + k) * fs, kOneSample) << k;
        EXPECT_NEAR(last - first + 1, 0.005 * fs, kOneSample) << k;
        EXPECT_NEAR(measure::zero_crossing_freq(x, first, last + 1, fs), 1000, 5) << k;
        at = last + 1;
    }
    EXPECT_EQ(first_nonzero(x, at), x.size());
}

TEST(Noise, SnrInThreeKilohertzWithinHalfADecibel) {
    struct Case {
        double fs, snr;
        const char* mode;
    };
    for (const Case c : {Case{11025, 10, "bw8"}, Case{48000, 0, "bw8"}, Case{22050, -5, "fax480"}}) {
        SCOPED_TRACE(c.fs);
        Options opt;
        opt.sample_rate = c.fs;
        ModeOptions mo;
        mo.lines = 40;
        const auto clean = make(c.mode, opt, mo);
        opt.snr_db = c.snr;
        opt.noise_seed = 7;
        const auto noisy = make(c.mode, opt, mo);
        ASSERT_EQ(clean.size(), noisy.size());
        std::vector<float> noise(clean.size());
        double ps = 0;
        for (std::size_t i = 0; i < clean.size(); ++i) {
            noise[i] = noisy[i] - clean[i];
            ps += static_cast<double>(clean[i]) * clean[i];
        }
        ps /= clean.size();
        const double pn = measure::band_power(noise, c.fs, 300, 3300);
        EXPECT_NEAR(10 * std::log10(ps / pn), c.snr, 0.5);
    }
}
