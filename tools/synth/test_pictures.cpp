#include "synth/test_pictures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace synth {

namespace {

struct Glyph {
    char c;
    std::uint8_t rows[7];  // 5 bits each, bit 4 is the left column
};

constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}},
};

const Glyph* find_glyph(char c) {
    for (const Glyph& g : kFont)
        if (g.c == c) return &g;
    return nullptr;
}

std::uint8_t clamp8(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

void fill_rect(Picture& p, int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, p.width);
    y1 = std::min(y1, p.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) p.set(x, y, r, g, b);
}

// A repeatable pseudo-random value 0..1 for a pixel.
double hash01(int x, int y, int salt) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / static_cast<double>(0xFFFFFF);
}

// Smooth value noise, for clouds and texture.
double value_noise(double x, double y, int salt) {
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = hash01(ix, iy, salt), b = hash01(ix + 1, iy, salt);
    const double c = hash01(ix, iy + 1, salt), d = hash01(ix + 1, iy + 1, salt);
    return (a * (1 - sx) + b * sx) * (1 - sy) + (c * (1 - sx) + d * sx) * sy;
}

}  // namespace

int text_width(const std::string& text, int scale) { return static_cast<int>(text.size()) * 6 * scale - scale; }

void draw_text(Picture& p, int x, int y, const std::string& text, int scale, std::uint8_t r, std::uint8_t g,
               std::uint8_t b) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph* gl = find_glyph(text[i]);
        if (!gl) continue;
        const int gx = x + static_cast<int>(i) * 6 * scale;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if ((gl->rows[row] >> (4 - col)) & 1)
                    fill_rect(p, gx + col * scale, y + row * scale, gx + (col + 1) * scale, y + (row + 1) * scale, r, g, b);
    }
}

Picture colour_bars(int w, int h) {
    // White, yellow, cyan, green, magenta, red, blue, black at full level,
    // over a strip of the three primaries' ramps.
    static constexpr std::uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                                {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    Picture p(w, h);
    const int split = h * 3 / 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (y < split) {
                const int k = std::min(7, x * 8 / w);
                p.set(x, y, bars[k][0], bars[k][1], bars[k][2]);
            } else {
                const int band = std::min(2, (y - split) * 3 / (h - split));
                const std::uint8_t v = clamp8(255.0 * x / std::max(1, w - 1));
                p.set(x, y, band == 0 ? v : 0, band == 1 ? v : 0, band == 2 ? v : 0);
            }
        }
    return p;
}

Picture gray_ramp(int w, int h) {
    // Top half a continuous ramp, bottom half sixteen steps.
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v;
            if (y < h / 2)
                v = 255.0 * x / std::max(1, w - 1);
            else
                v = 17.0 * std::min(15, x * 16 / w);
            const std::uint8_t g = clamp8(v);
            p.set(x, y, g, g, g);
        }
    return p;
}

Picture resolution_chart(int w, int h) {
    Picture p(w, h, 255);
    // Border.
    fill_rect(p, 0, 0, w, 2, 0, 0, 0);
    fill_rect(p, 0, h - 2, w, h, 0, 0, 0);
    fill_rect(p, 0, 0, 2, h, 0, 0, 0);
    fill_rect(p, w - 2, 0, w, h, 0, 0, 0);

    const int scale = std::max(1, std::min(w / 160, h / 128));
    const std::string title = "RESOLUTION " + std::to_string(w) + "x" + std::to_string(h);
    draw_text(p, (w - text_width(title, scale)) / 2, 4 * scale, title, scale, 0, 0, 0);

    // Vertical line gratings of periods 16, 8, 4 and 2 pixels (scaled with the width).
    const int unit = std::max(1, w / 320);
    const int top = 16 * scale, band_h = h / 5;
    const int periods[4] = {16, 8, 4, 2};
    for (int k = 0; k < 4; ++k) {
        const int x0 = w / 16 + k * (w * 7 / 32), x1 = x0 + w * 3 / 16;
        const int period = periods[k] * unit;
        for (int x = x0; x < x1; ++x)
            if ((x - x0) % period < period / 2) fill_rect(p, x, top, x + 1, top + band_h, 0, 0, 0);
        const std::string label = std::to_string(periods[k]);
        draw_text(p, x0, top + band_h + scale * 2, label, scale, 0, 0, 0);
    }
    // Horizontal line gratings below.
    const int top2 = top + band_h + 12 * scale;
    for (int k = 0; k < 4; ++k) {
        const int x0 = w / 16 + k * (w * 7 / 32), x1 = x0 + w * 3 / 16;
        const int period = periods[k] * std::max(1, h / 256);
        for (int y = top2; y < top2 + band_h && y < h; ++y)
            if ((y - top2) % period < period / 2) fill_rect(p, x0, y, x1, y + 1, 0, 0, 0);
    }
    // A ring and a diagonal for geometry, and a sixteen-step gray strip.
    const int cy = top2 + band_h + (h - top2 - band_h) / 2 - 4 * scale;
    const int cx = w / 4;
    const double rad = std::min(w, h) / 10.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            if (std::abs(d - rad) < 1.0 * unit + 0.5) p.set(x, y, 0, 0, 0);
        }
    for (int i = 0; i < w / 3; ++i) {
        const int x = w / 2 + i, y = cy - static_cast<int>(rad) + i * static_cast<int>(2 * rad) / std::max(1, w / 3);
        fill_rect(p, x, y, x + unit, y + unit, 0, 0, 0);
    }
    const int sy = h - 12 * scale;
    for (int k = 0; k < 16; ++k) {
        const std::uint8_t g = static_cast<std::uint8_t>(k * 17);
        fill_rect(p, 4 + k * (w - 8) / 16, sy, 4 + (k + 1) * (w - 8) / 16, h - 4, g, g, g);
    }
    const std::string call = "TEST 123";
    draw_text(p, w / 2, cy + static_cast<int>(rad) - 7 * scale, call, scale, 200, 0, 0);
    return p;
}

Picture photo_like(int w, int h) {
    // A landscape: a graded sky with soft clouds, a sun, layered hills with
    // texture and a lake reflecting the sky. All smooth gradients and soft
    // edges, the way a photograph looks to an SSTV link.
    Picture p(w, h);
    const double sun_x = 0.72 * w, sun_y = 0.28 * h, sun_r = 0.07 * std::min(w, h) + 1;
    auto hill = [&](double x, double base, double amp, double f, double ph) {
        return base + amp * std::sin(x * f + ph) + amp * 0.4 * std::sin(x * f * 2.7 + ph * 1.3);
    };
    for (int y = 0; y < h; ++y) {
        const double v = static_cast<double>(y) / h;
        for (int x = 0; x < w; ++x) {
            const double u = static_cast<double>(x) / w;
            double r, g, b;
            // Sky: deep blue at the top to a warm haze at the horizon.
            const double t = std::min(1.0, v / 0.55);
            r = 40 + 190 * t;
            g = 80 + 130 * t;
            b = 170 + 50 * t;
            const double cloud = value_noise(u * 6, v * 14, 7) * 0.6 + value_noise(u * 13, v * 28, 9) * 0.4;
            const double c = std::clamp((cloud - 0.55) * 3.0, 0.0, 1.0) * (1.0 - t * 0.6);
            r += (245 - r) * c;
            g += (245 - g) * c;
            b += (250 - b) * c;
            const double ds = std::hypot(x - sun_x, y - sun_y);
            const double glow = std::exp(-ds / (sun_r * 2.5));
            r += (255 - r) * glow * 0.8;
            g += (235 - g) * glow * 0.7;
            b += (180 - b) * glow * 0.4;
            if (ds < sun_r) {
                r = 255;
                g = 245;
                b = 200;
            }
            const double far = hill(u * 6, 0.52, 0.04, 1.0, 0.5);
            const double nearh = hill(u * 6, 0.64, 0.06, 0.7, 2.0);
            const double lake = 0.80;
            if (v > far) {
                const double shade = 0.8 + 0.2 * value_noise(u * 40, v * 40, 3);
                r = 90 * shade;
                g = 110 * shade;
                b = 140 * shade;
            }
            if (v > nearh) {
                const double tex = value_noise(u * 80, v * 80, 5);
                const double depth = std::clamp((v - nearh) / 0.2, 0.0, 1.0);
                r = (60 + 40 * tex) * (1 - 0.3 * depth);
                g = (120 + 50 * tex) * (1 - 0.2 * depth);
                b = (40 + 20 * tex);
            }
            if (v > lake) {
                // The lake mirrors the sky above the horizon, darkened and rippled.
                const double ripple = 0.85 + 0.15 * std::sin(v * h * 0.9 + value_noise(u * 20, v * 60, 11) * 6);
                const double m = std::clamp(1.0 - (v - lake) / (1.0 - lake), 0.0, 1.0);
                r = (50 + 120 * m) * ripple;
                g = (80 + 110 * m) * ripple;
                b = (130 + 80 * m) * ripple;
            }
            p.set(x, y, clamp8(r), clamp8(g), clamp8(b));
        }
    }
    return p;
}

std::vector<NamedPicture> standard_test_pictures() {
    std::vector<NamedPicture> v;
    for (auto [w, h] : {std::pair{320, 256}, std::pair{1810, 905}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        v.push_back({"colour_bars_" + size, colour_bars(w, h)});
        v.push_back({"gray_ramp_" + size, gray_ramp(w, h)});
        v.push_back({"resolution_" + size, resolution_chart(w, h)});
        v.push_back({"photo_" + size, photo_like(w, h)});
    }
    return v;
}

}  // namespace synth
