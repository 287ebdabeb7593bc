// The picture comparison: alignment found, PSNR as expected.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "synth/compare.hpp"
#include "synth/test_pictures.hpp"

using namespace synth;

namespace {

// The sent picture stretched by whole factors and placed at (ox, oy) on a
// canvas, the way a receiver paints it on its screen.
Picture place(const Picture& s, int canvas_w, int canvas_h, int ox, int oy, int fx, int fy) {
    Picture c(canvas_w, canvas_h, 40);
    for (int y = 0; y < s.height * fy; ++y)
        for (int x = 0; x < s.width * fx; ++x) {
            const int cx = ox + x, cy = oy + y;
            if (cx < 0 || cy < 0 || cx >= canvas_w || cy >= canvas_h) continue;
            const std::uint8_t* p = s.at(x / fx, y / fy);
            c.set(cx, cy, p[0], p[1], p[2]);
        }
    return c;
}

}  // namespace

TEST(Compare, IdenticalPictureIsPerfect) {
    const Picture p = photo_like(320, 256);
    const CompareResult r = compare_pictures(p, p);
    EXPECT_GE(r.psnr, 99.0);
    EXPECT_EQ(r.shift_x, 0);
    EXPECT_EQ(r.shift_y, 0);
    EXPECT_DOUBLE_EQ(r.overlap, 1.0);
}

TEST(Compare, FindsKnownShiftAndStretch) {
    struct Case {
        int ox, oy, fx, fy;
    };
    const Picture sent = resolution_chart(160, 128);
    for (const Case c : {Case{7, 5, 2, 1}, Case{-3, 4, 1, 1}, Case{12, -6, 2, 2}, Case{0, 0, 3, 2}}) {
        SCOPED_TRACE(testing::Message() << c.ox << "," << c.oy << " x" << c.fx << "," << c.fy);
        const Picture rx = place(sent, 160 * c.fx + 20, 128 * c.fy + 20, c.ox, c.oy, c.fx, c.fy);
        CompareOptions o;
        o.scale_x = c.fx;
        o.scale_y = c.fy;
        o.max_shift_x = o.max_shift_y = 16;
        const CompareResult r = compare_pictures(sent, rx, o);
        EXPECT_EQ(r.shift_x, c.ox);
        EXPECT_EQ(r.shift_y, c.oy);
        EXPECT_GE(r.psnr, 99.0);
    }
}

TEST(Compare, RegionAndScaleSearchFindAnUnevenStretch) {
    // A 100-wide picture painted 203 columns wide: 2.03 received pixels per sent pixel.
    const Picture sent = photo_like(100, 80);
    const Picture wide = resize(sent, 203, 80);
    Picture rx(300, 120, 0);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 203; ++x) {
            const std::uint8_t* p = wide.at(x, y);
            rx.set(50 + x, 20 + y, p[0], p[1], p[2]);
        }
    CompareOptions o;
    o.region = {48, 18, 210, 90};
    o.scale_x = 2.0;
    o.scale_y = 1.0;
    const CompareResult plain = compare_pictures(sent, rx, o);
    o.scale_search = 0.03;
    const CompareResult searched = compare_pictures(sent, rx, o);
    EXPECT_NEAR(searched.scale_x, 2.03, 0.006);
    EXPECT_EQ(searched.shift_x, 2);
    EXPECT_EQ(searched.shift_y, 2);
    EXPECT_GT(searched.psnr, plain.psnr + 3.0);
    EXPECT_GT(searched.psnr, 35.0);
}

TEST(Compare, NoisyPictureGivesTheExpectedPsnr) {
    // Mid-range content keeps the noise from clipping, so PSNR = 20 log10(255 / sigma).
    Picture sent = gray_ramp(256, 200);
    for (auto& v : sent.rgb) v = static_cast<std::uint8_t>(64 + v / 2);
    for (const double sigma : {4.0, 10.0, 20.0}) {
        SCOPED_TRACE(sigma);
        Picture rx = sent;
        std::mt19937 rng(3);
        std::normal_distribution<double> g(0.0, sigma);
        for (auto& v : rx.rgb) v = static_cast<std::uint8_t>(std::clamp(std::lround(v + g(rng)), 0L, 255L));
        CompareOptions o;
        o.max_shift_x = o.max_shift_y = 4;
        const CompareResult r = compare_pictures(sent, rx, o);
        EXPECT_EQ(r.shift_x, 0);
        EXPECT_EQ(r.shift_y, 0);
        // Rounding to whole levels adds 1/12 to the variance.
        EXPECT_NEAR(r.psnr, 10 * std::log10(255.0 * 255.0 / (sigma * sigma + 1.0 / 12)), 0.3);
    }
}

TEST(Compare, GrayFigureIgnoresHue) {
    Picture sent(64, 64), rx(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            sent.set(x, y, 200, 100, 100);
            // Same luma, other colour.
            const double l = 0.299 * 200 + 0.587 * 100 + 0.114 * 100;
            const auto gl = static_cast<std::uint8_t>(std::lround(l));
            rx.set(x, y, gl, gl, gl);
        }
    CompareOptions o;
    o.max_shift_x = o.max_shift_y = 0;
    EXPECT_LT(compare_pictures(sent, rx, o).psnr, 20.0);
    o.gray = true;
    EXPECT_GT(compare_pictures(sent, rx, o).psnr, 45.0);
}

TEST(Compare, TurnedPictureNeedsRotate180) {
    const Picture sent = resolution_chart(120, 90);
    Picture rx(130, 100, 0);
    // Painted upside down with its (turned) top-left at (4, 6) of the turned canvas.
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const std::uint8_t* p = sent.at(x, y);
            rx.set(130 - 1 - (4 + x), 100 - 1 - (6 + y), p[0], p[1], p[2]);
        }
    CompareOptions o;
    o.scale_x = o.scale_y = 1.0;
    EXPECT_LT(compare_pictures(sent, rx, o).psnr, 20.0);
    o.rotate180 = true;
    const CompareResult r = compare_pictures(sent, rx, o);
    EXPECT_GE(r.psnr, 99.0);
    EXPECT_EQ(r.shift_x, 4);
    EXPECT_EQ(r.shift_y, 6);
}

TEST(Compare, RejectsARegionOutsideThePicture) {
    const Picture p(10, 10);
    CompareOptions o;
    o.region = {20, 0, 5, 5};
    EXPECT_THROW(compare_pictures(p, p, o), std::runtime_error);
}
