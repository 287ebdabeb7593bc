// Pixel rows and colour components as the composer's drawing code uses
// them: a row read from the screen, put back with one of the graphics
// library's put operations, or plotted without its black pixels.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "pc/graph.h"

namespace vorda::rows {

inline int red(uint16_t v) { return (v >> 10) & 31; }
inline int green(uint16_t v) { return (v >> 5) & 31; }
inline int blue(uint16_t v) { return v & 31; }
inline uint16_t colour(int r, int g, int b) { return static_cast<uint16_t>((r << 10) | (g << 5) | b); }

// The colour that stands for black where a pixel must not vanish as
// transparent: red = green = blue = 1.
inline constexpr uint16_t kNearBlack = 1057;
inline uint16_t keep_black(uint16_t v) { return v == 0 ? kNearBlack : v; }

// (59 × green + 30 × red + 11 × blue) div 100 of the 5-bit components.
inline int luminance(uint16_t v) { return (59 * green(v) + 30 * red(v) + 11 * blue(v)) / 100; }

// Screen pixels x1..x2 of line y (pixels off the screen read 0).
inline std::vector<uint16_t> get_row(int x1, int x2, int y) {
  std::vector<uint16_t> px;
  if (x2 < x1) return px;
  px.resize(static_cast<size_t>(x2 - x1 + 1));
  for (int x = x1; x <= x2; ++x) px[static_cast<size_t>(x - x1)] = pc::graph::get_pixel(x, y);
  return px;
}

// The first n pixels of px as one image block at (x, y) with put operation op (0..4).
inline void put_row(int x, int y, const uint16_t* px, size_t n, int op) {
  if (n == 0 || n > 0x10000) return;
  std::vector<uint16_t> image(n + 2);
  image[0] = static_cast<uint16_t>(n - 1);
  image[1] = 0;
  for (size_t k = 0; k < n; ++k) image[k + 2] = px[k];
  pc::graph::put_image(x, y, image.data(), op);
}
inline void put_row(int x, int y, const std::vector<uint16_t>& px, int op) {
  put_row(x, y, px.data(), px.size(), op);
}

inline void plot_non_black(int x, int y, const uint16_t* px, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (px[k] != 0) pc::graph::put_pixel(x + static_cast<int>(k), y, px[k]);
}

// Percent (0..100) to a 5-bit level or threshold: v × 0.31.
inline constexpr double kPercentToLevel = 0.31;

// rnd: to the nearest whole number, halves away from zero.
inline int rnd(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace vorda::rows
