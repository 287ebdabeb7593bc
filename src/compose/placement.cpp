#include "compose/placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "compose/rows.h"
#include "compose/script.h"
#include "core/random.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/bmp.h"
#include "files/saving.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/graph.h"

namespace vorda {

namespace graph = pc::graph;
using rows::keep_black;

namespace {

constexpr double kPi = 3.1415926536;

// An opened picture and the columns of it that fit the screen from x on:
// 0 .. q, q being width − 1 lowered until x + q lies on the screen.
struct Picture {
  BmpRows file;
  int q = -1;
  int height = 0;  // the header's height field
  std::vector<uint16_t> px;
  bool next_row() { return read_bmp_row(file, q + 1, px); }
  ~Picture() { close_bmp_rows(file); }
};

bool open_picture(const std::string& name, int x, Picture& p) {
  const std::string file = placement_file(name);
  if (file.empty() || !open_bmp_rows(file, p.file)) return false;
  const int64_t last = std::min<int64_t>(int64_t{p.file.header.width} - 1, int64_t{W()} - 1 - x);
  p.q = static_cast<int>(std::max<int64_t>(last, -1));
  p.height = p.file.header.height_field;
  return p.q >= 0;
}

// The keys of the scaled and rotated placements: Esc (also one ending a
// pause) asks to stop after this row and takes back the last key.
void drawing_keys() {
  if (drawing_key_esc()) {
    core.abort_flag = true;
    core.key_ch = 0;
    core.key_scan = 0;
  }
}

// v × s / 100 done as v / (100 / s), the way the picture sizes have always been computed.
int scaled(double v, double divisor) { return static_cast<int>(std::trunc(v / divisor)); }

// What place_scaled drew from: the visible columns and the height field.
struct ScaledGeometry {
  bool opened = false;
  int q = -1;
  int height = 0;
};

ScaledGeometry scaled_picture(int16_t x, int16_t y, uint16_t method, const std::string& name,
                              uint8_t special) {
  ScaledGeometry g;
  core.abort_flag = false;
  const int s = read_size_option(name);
  Picture p;
  if (s <= 0 || !open_picture(name, x, p)) return g;
  g = {true, p.q, p.height};
  const double divisor = 100.0 / s;
  const int width = scaled(p.q, divisor);  // positions of the scaled row 0 .. width
  const int drawn = width - 2;
  const int top = y + scaled(p.height, divisor);
  std::vector<uint16_t> out(static_cast<size_t>(std::max(width, 0)) + 1, 0);
  int last_o = 0;
  for (int64_t i = 0; p.next_row(); ++i) {
    drawing_keys();
    const int o = scaled(static_cast<double>(i), divisor);
    if (o != last_o) {
      last_o = o;
      for (int m = 0; m <= p.q; ++m) {
        uint16_t v = p.px[static_cast<size_t>(m)];
        if (method == kPlaceKeepBlack) v = keep_black(v);
        out[static_cast<size_t>(scaled(m, divisor))] = v;
      }
      if (drawn > 0) {
        const int ty = top - o;
        if (method <= 4) {
          rows::put_row(x, ty, out.data(), static_cast<size_t>(drawn), method);
        } else {
          std::vector<uint16_t> row(out.begin(), out.begin() + drawn);
          if (method == kPlaceGrey || method == kPlaceInvertedGrey)
            for (auto& v : row) {
              v = gray_of(v);
              if (method == kPlaceInvertedGrey) v = static_cast<uint16_t>(~v);
            }
          rows::plot_non_black(x, ty, row.data(), row.size());
        }
      }
    }
    if (core.abort_flag) break;
  }
  if (core.abort_flag && special < kBmpTurned) graph::clear_device();
  return g;
}

// Red and green columns of the 3D shift: depth d > 0 takes red from the
// left and green from the right, d < 0 the other way round.
struct Shift {
  int depth = 0, red = 0, green = 0;
  explicit Shift(int d) : depth(std::abs(d)) {
    red = d > 0 ? -depth : depth;
    green = -red;
  }
};

// Component c (0 red, 1 green, 2 blue) of column k of a row; columns before
// or after the row give 0.
int component(const std::vector<uint16_t>& px, int64_t k, int c) {
  if (k < 0 || k >= static_cast<int64_t>(px.size())) return 0;
  uint16_t v = px[static_cast<size_t>(k)];
  return c == 0 ? rows::red(v) : c == 1 ? rows::green(v) : rows::blue(v);
}

}  // namespace

std::string placement_file(const std::string& name) {
  std::string file = picture_file_part(name);
  if (pc::dos::exists(file)) return file;
  file = picture_file_part(random_received_picture());
  return !file.empty() && pc::dos::exists(file) ? file : "";
}

void place_scaled(int16_t x, int16_t y, uint16_t method, const std::string& name, uint8_t special) {
  scaled_picture(x, y, method, name, special);
}

void place_3d(int16_t x, int16_t y, uint16_t method, const std::string& name) {
  const Shift shift(read_depth_option(name));
  const int D = shift.depth;
  Picture p;
  if (!open_picture(name, x, p)) return;
  load_display_palette();
  // The put methods draw columns D .. q − 3D; a depth that leaves none draws nothing.
  const int count = p.q - 4 * D + 1;
  if (count <= 0) return;
  std::vector<uint16_t> out(static_cast<size_t>(p.q) + 1);
  for (int64_t i = 0; !pc::key_waiting() && p.next_row(); ++i) {
    const int64_t ty = int64_t{y} + p.height - i;
    if (ty < 0) break;  // every later row lies higher still
    if (ty >= H()) continue;
    for (int m = 0; m <= p.q; ++m) {
      uint16_t v = rows::colour(component(p.px, m + shift.red, 0), component(p.px, m + shift.green, 1),
                                component(p.px, m, 2));
      out[static_cast<size_t>(m)] = method == kPlaceKeepBlack ? keep_black(v) : v;
    }
    if (method <= 4)
      rows::put_row(x, static_cast<int>(ty), out.data() + D, static_cast<size_t>(count), method);
    else
      rows::plot_non_black(x, static_cast<int>(ty), out.data(), static_cast<size_t>(count));
  }
}

void place_3d_scaled(int16_t x, int16_t y, uint16_t method, const std::string& name) {
  const ScaledGeometry g = scaled_picture(0, 240, method, name, 0);
  const int s = read_size_option(name);
  if (!g.opened || core.abort_flag || s <= 0) return;
  const Shift shift(read_depth_option(name));
  const int D = shift.depth;
  const double divisor = 100.0 / s;
  const int w = scaled(g.q, divisor), h = scaled(g.height, divisor);
  for (int j = 0; j <= h && 240 + j < H(); ++j) {
    std::vector<uint16_t> row = rows::get_row(0, w, 240 + j);
    std::vector<uint16_t> out(row.size());
    for (int m = 0; m < static_cast<int>(row.size()); ++m)
      out[static_cast<size_t>(m)] = keep_black(rows::colour(component(row, m + shift.red, 0),
                                                            component(row, m + shift.green, 1),
                                                            component(row, m + shift.green, 2)));
    rows::put_row(0, 240 + j, out, method <= 4 ? int{method} : int{graph::copy_put});
  }
  for (int j = 0; j <= h && 240 + j < H(); ++j) {
    std::vector<uint16_t> row = rows::get_row(D, w - 2 * D, 240 + j);
    if (method <= 4)
      rows::put_row(x, y + j, row, method);
    else
      rows::plot_non_black(x, y + j, row.data(), row.size());
  }
}

namespace {

// The rotated placement's combination of a new pixel with the old one at
// its target. The grey methods turn the new pixel grey (inverted for 0xA) and
// leave the screen where that is black, as the scaled placement does.
uint16_t combine_rotated(uint16_t method, uint16_t v, uint16_t old) {
  switch (method) {
    case 0: return v;
    case 1: return v ^ old;
    case 2: return v | old;
    case 3: return v & old;
    case 4: return (v ^ 0x7FFF) & old;
    case kPlacePlotNoBlack: return v == 0 ? old : v;
    case kPlaceKeepBlack: return keep_black(v);
    case kPlaceInvertedGrey: return static_cast<uint16_t>(~gray_of(v));
    case kPlaceGrey: {
      uint16_t g = gray_of(v);
      return g == 0 ? old : g;
    }
    default: return v;
  }
}

// A target coordinate, or false when it lies so far off the screen that
// nothing there could be drawn.
bool target(int16_t origin, double offset, int& out) {
  double t = origin + std::trunc(offset);
  if (!(t > -4 && t < 4096)) return false;
  out = static_cast<int>(t);
  return true;
}

}  // namespace

void place_rotated(int16_t x, int16_t y, uint16_t method, const std::string& name, uint8_t special) {
  core.abort_flag = false;
  const int s = read_size_option(name);
  int a = read_angle_option(name);
  Picture p;
  if (s <= 0 || !open_picture(name, x, p)) return;
  if (a > 180) a -= 360;
  const double alpha = a * kPi / 180;
  const double sn = std::sin(alpha), cs = std::cos(alpha);
  const double divisor = 100.0 / s;
  const int half = p.q / 2;
  const bool one_pixel = a == 180;
  for (int64_t i = -(p.height / 2); p.next_row(); ++i) {
    drawing_keys();
    for (int m = -half; m <= half; ++m) {
      int tx = 0, ty = 0;
      if (!target(x, (i * sn + m * cs) / divisor, tx) || !target(y, (m * sn - i * cs) / divisor, ty))
        continue;
      uint16_t v = p.px[static_cast<size_t>(m + half)];
      if (method > 0) v = combine_rotated(method, v, graph::get_pixel(tx, ty));
      if (m != half && !one_pixel) {
        graph::put_pixel(tx, ty + 1, v);
        graph::put_pixel(tx + 1, ty, v);
        graph::put_pixel(tx + 1, ty + 1, v);
      }
      graph::put_pixel(tx, ty, v);
    }
    if (core.abort_flag) break;
  }
  if (core.abort_flag && special < kBmpTurned) graph::clear_device();
}

// ---------------------------------------------------------------------------
// The 3D mixes of the window (0..324, 0..239) and the work area below it.

void mix_random_dot() {
  for (int i = 0; i < 240; ++i) {
    std::vector<uint16_t> row = rows::get_row(0, 324, i);
    for (auto& v : row) v = gray_of(v);
    rows::put_row(0, 240 + i, row, graph::copy_put);
  }
  for (int i = 0; i < 240; ++i) {
    const int y = 240 + i;
    for (int j = 0; j <= 40; ++j) graph::put_pixel(j, y, random_below(2) ? kWhite : kBlack);
    for (int j = 40; j <= 320; ++j) {
      const int depth = rows::blue(graph::get_pixel(j, y)) != 0 ? 31 : 0;
      graph::put_pixel(j, y, graph::get_pixel(j - 40 + (40 * depth) / 128, y));
    }
  }
  for (int i = 0; i < 240; ++i) rows::put_row(0, i, rows::get_row(0, 364, 240 + i), graph::copy_put);
  fill_bar(0, 240, W() / 2, H(), kBlack);
}

namespace {

template <typename Mix>
void mix_halves(Mix mix) {
  for (int i = 0; i < 240; ++i) {
    std::vector<uint16_t> upper = rows::get_row(0, 324, i);
    const std::vector<uint16_t> lower = rows::get_row(0, 324, 240 + i);
    for (size_t k = 0; k < upper.size(); ++k) upper[k] = mix(upper[k], lower[k]);
    rows::put_row(0, i, upper, graph::copy_put);
    if (pc::key_waiting()) break;
  }
  fill_bar(0, 240, W() / 2, H(), kBlack);
}

}  // namespace

void mix_bw_3d() {
  mix_halves([](uint16_t upper, uint16_t lower) {
    const int g1 = rows::blue(gray_of(upper)), g2 = rows::blue(gray_of(lower));
    return rows::colour(g2, g1, g1);
  });
}

void mix_colour_3d() {
  mix_halves([](uint16_t upper, uint16_t lower) {
    return static_cast<uint16_t>((lower & 0x7C00) | (upper & 0x03FF));
  });
}

}  // namespace vorda
