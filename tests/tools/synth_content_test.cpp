// The picture content of the recordings: pixels read back at the times the
// published layouts give, compared with the picture that was sent.
#include <gtest/gtest.h>

#include <cmath>

#include "synth/compare.hpp"
#include "synth/modes.hpp"
#include "synth/test_pictures.hpp"
#include "tools/measure.hpp"

using namespace synth;

namespace {

std::uint8_t level(double f) { return static_cast<std::uint8_t>(std::clamp(std::lround((f - 1500.0) / 800.0 * 255.0), 0L, 255L)); }

// One colour scan of a line as the layout places it: start time and length.
struct Scan {
    int channel;  // 0 red, 1 green, 2 blue, -1 gray
    double start, dur;
};

Picture read_back(const std::vector<float>& x, double fs, double first_line, double line, int lines, int width,
                  const std::vector<Scan>& scans) {
    Picture p(width, lines);
    for (int y = 0; y < lines; ++y)
        for (const Scan& s : scans)
            for (int px = 0; px < width; ++px) {
                const double t = first_line + y * line + s.start + (px + 0.5) * s.dur / width;
                // The estimate at n uses samples n-1 .. n+2: centre it on the pixel.
                const auto n = static_cast<std::size_t>(std::lround(t * fs - 0.5));
                const std::uint8_t v = level(measure::local_freq(x, n, fs));
                std::uint8_t* q = p.at(px, y);
                if (s.channel < 0) q[0] = q[1] = q[2] = v;
                else q[s.channel] = v;
            }
    return p;
}

}  // namespace

TEST(SstvContent, ColourScansCarryTheirChannelsInTheStandardOrder) {
    struct Case {
        const char* mode;
        double first_line;  // after the header
        double line;
        std::vector<Scan> scans;
    };
    const double m1s = 146.432e-3, s1s = 138.240e-3, w = 235.0e-3;
    const Case cases[] = {
        {"m1", 0, 446.446e-3,
         {{1, 4.862e-3 + 0.572e-3, m1s}, {2, 4.862e-3 + 2 * 0.572e-3 + m1s, m1s}, {0, 4.862e-3 + 3 * 0.572e-3 + 2 * m1s, m1s}}},
        {"s1", 9e-3, 428.22e-3, {{1, 1.5e-3, s1s}, {2, 3e-3 + s1s, s1s}, {0, 3e-3 + 9e-3 + 1.5e-3 + 2 * s1s, s1s}}},
        {"sc2-180", 0, 711.0225e-3, {{0, 6.0225e-3, w}, {1, 6.0225e-3 + w, w}, {2, 6.0225e-3 + 2 * w, w}}},
    };
    const Picture input = photo_like(320, 256);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Options opt;
        opt.sample_rate = 22050;
        const auto x = synthesize(*parse_mode(c.mode), input, opt);
        const Picture got = read_back(x, opt.sample_rate, kVisHeaderSeconds + c.first_line, c.line, 256, 320, c.scans);
        CompareOptions o;
        o.max_shift_x = o.max_shift_y = 0;
        const CompareResult r = compare_pictures(input, got, o);
        EXPECT_GT(r.psnr, 40.0) << "R " << r.psnr_channel[0] << " G " << r.psnr_channel[1] << " B " << r.psnr_channel[2];
    }
}

TEST(SstvContent, BlackAndWhiteSendsLuma) {
    const Picture input = photo_like(160, 120);
    Options opt;
    opt.sample_rate = 22050;
    const auto x = synthesize(*parse_mode("bw8"), input, opt);
    const Picture got = read_back(x, opt.sample_rate, kVisHeaderSeconds, 1.0 / 15, 120, 160, {{-1, 5e-3, 1.0 / 15 - 5e-3}});
    CompareOptions o;
    o.max_shift_x = o.max_shift_y = 0;
    o.gray = true;
    EXPECT_GT(compare_pictures(input, got, o).psnr, 40.0);
}

TEST(FaxContent, PictureLinesFollowPhasingEdgeToEdge) {
    const Picture input = resolution_chart(1810, 40);
    ModeOptions mo;
    mo.lines = 40;
    Options opt;
    opt.sample_rate = 48000;  // 13 samples per pixel at 120 lines a minute
    const auto x = synthesize(*parse_mode("fax120"), input, opt, mo);
    const double line = 0.5;
    const Picture got = read_back(x, opt.sample_rate, 5.0 + 30.0, line, 40, 1810, {{-1, 0.0, line}});
    CompareOptions o;
    o.max_shift_x = o.max_shift_y = 0;
    o.gray = true;
    EXPECT_GT(compare_pictures(input, got, o).psnr, 40.0);
}
