#include "compose/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "compose/placement.h"
#include "compose/rows.h"
#include "compose/script.h"
#include "core/config.h"
#include "core/helpers.h"
#include "core/random.h"
#include "core/screen.h"
#include "core/state.h"
#include "core/lineinput.h"
#include "files/saving.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"

namespace vorda {

namespace graph = pc::graph;
using rows::keep_black;

namespace {

constexpr double kPi = 3.14159265358979;

// Random(n): uniform in 0..n − 1; 0 for n of 0 or less.
int random_int(int n) { return n <= 0 ? 0 : static_cast<int>(random_below(static_cast<uint32_t>(n))); }

// Random(high) drawn again until at least low: false when no value can be.
bool random_from(int low, int high, int& v) {
  if (high <= 0 || low >= high) return false;
  do v = random_int(high);
  while (v < low);
  return true;
}

// The fields of an effect line in order; each must be followed by its
// separator, or the command does nothing.
class Fields {
 public:
  explicit Fields(const std::string& line) : rest_(cut_to(line, kScriptLineLength)) {}
  bool number(char separator, int& v) {
    std::string f;
    if (!ok_ || !take_field(rest_, separator, f)) return ok_ = false;
    v = script_number(f);
    return true;
  }
  bool real(char separator, double& v) {
    std::string f;
    if (!ok_ || !take_field(rest_, separator, f)) return ok_ = false;
    v = script_real(f);
    return true;
  }

 private:
  std::string rest_;
  bool ok_ = true;
};

// A key left waiting is read into the last key.
void take_waiting_key() {
  if (pc::key_waiting()) read_key();
}
void drop_waiting_key() {
  if (pc::key_waiting()) {
    uint8_t ch, scan;
    wait_key(ch, scan);
  }
}

// The range lo..hi cut to 0..limit − 1; empty when lo > hi afterwards.
void clip(int& lo, int& hi, int limit) {
  lo = std::max(lo, 0);
  hi = std::min(hi, limit - 1);
}

// The effects' texts are in the default font whatever a text line left set.
void say(int x, int y, const std::string& text, uint16_t colour) {
  graph::set_text_style(graph::default_font, graph::horiz_dir, 1);
  graph::set_text_justify(graph::left_text, graph::top_text);
  write_text_at(x, y, text, colour);
}

}  // namespace

uint32_t time_of_day_seed() {
  const pc::dos::Time t = pc::dos::get_time();
  return static_cast<uint32_t>(t.hour) << 24 | static_cast<uint32_t>(t.minute) << 16 |
         static_cast<uint32_t>(t.second) << 8 | static_cast<uint32_t>(t.hundredths);
}

void seed_from_time_of_day() { seed_random(time_of_day_seed()); }

// ---------------------------------------------------------------------------
// "@S"

namespace {

// Whether a picture can be written to path at all: a mapped drive, a
// folder that exists, an 8.3 name, and no folder or write-protected file
// in its place. Anything else would end the station with a run-time error
// over a typing error in a script.
bool writable_target(const std::string& path) {
  if (path.empty() || free_space(path) < 0) return false;
  size_t cut = path.find_last_of("\\:");
  const std::string folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (!valid_file_name(name)) return false;
  uint8_t attr = 0;
  if (!folder.empty() && folder.back() == '\\' && folder.size() > 1 && folder[folder.size() - 2] != ':') {
    if (pc::dos::get_attributes(folder.substr(0, folder.size() - 1), attr) != 0 ||
        !(attr & pc::dos::kDirectory))
      return false;
  }
  if (pc::dos::get_attributes(path, attr) == 0 &&
      (attr & (pc::dos::kDirectory | pc::dos::kReadOnly | pc::dos::kVolume)))
    return false;
  return pc::dos::host_path(path) != "";
}

// The save's own "Disk Error": shown like the saves' other refusals, with
// the alarm, for up to 10 seconds or until a key (left waiting).
void refuse_save() {
  const int w = W(), h = H();
  std::vector<uint16_t> kept(graph::image_size(w / 2, h - 20, w - 1, h - 1) / 2 + 2);
  graph::get_image(w / 2, h - 20, w - 1, h - 1, kept.data());
  fill_bar(w / 2, h - 20, w, h, kBlack);
  say(w / 2 + 30, h - 20, "Disk Error", kWhite);
  alarm_sound();
  wait_seconds(10);
  graph::put_image(w / 2, h - 20, kept.data(), graph::copy_put);
}

}  // namespace

void script_save(const std::string& whole) {
  const std::string line = cut_to(whole, kScriptLineLength);
  std::string rest = line;
  const int x1 = script_number(next_field(rest, ','));
  const int y1 = script_number(next_field(rest, ';'));
  int x2 = script_number(next_field(rest, ','));
  const int y2 = script_number(next_field(rest, ';'));
  script_number(next_field(rest, '@'));  // N: read, never used
  std::string path;
  size_t at = line.find('@');
  size_t semi = at == std::string::npos ? std::string::npos : line.find(';', at);
  if (semi != std::string::npos) path = cut_to(line.substr(semi + 1), kScriptLineLength);
  // The saved width is a whole number of 4 pixels.
  while ((x2 - x1) % 4 != 0) ++x2;
  if (x2 > INT16_MAX) return;
  if (!writable_target(path)) {
    refuse_save();
    return;
  }
  auto_save(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
            static_cast<int16_t>(y2), kDirectSave2, path);
}

// ---------------------------------------------------------------------------
// "@K"

void script_move(const std::string& line) {
  Fields f(line);
  int x1, y1, x2, y2, x3, y3, p;
  if (!(f.number(',', x1) && f.number(';', y1) && f.number(',', x2) && f.number(';', y2) &&
        f.number(',', x3) && f.number(';', y3) && f.number('@', p)))
    return;
  move_block(static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
             static_cast<int16_t>(y2), static_cast<int16_t>(x3), static_cast<int16_t>(y3),
             static_cast<int16_t>(p));
}

// ---------------------------------------------------------------------------
// "@M"

namespace {

// A warp target inside the window (0..320, 0..240); false for anything
// else, however far off (or not a number at all).
bool warp_target(double x, double y, int& tx, int& ty) {
  x = std::trunc(x);
  y = std::trunc(y);
  if (!(x >= 0 && x <= 320 && y >= 0 && y <= 240)) return false;
  tx = static_cast<int>(x);
  ty = static_cast<int>(y);
  return true;
}

}  // namespace

void script_warp(const std::string& line) {
  Fields f(line);
  int x1, y1, x2, y2, x3, y3, x4, y4;
  double a1, a2, a3, a4;
  if (!(f.number(',', x1) && f.number(';', y1) && f.number(',', x2) && f.number(';', y2) &&
        f.number(',', x3) && f.number(';', y3) && f.number(',', x4) && f.number(';', y4) &&
        f.real(',', a1) && f.real(';', a2) && f.real(',', a3) && f.real('@', a4)))
    return;
  const bool plain = a1 == 0 && a2 == 0 && a3 == 0 && a4 == 0;
  const bool waves = a1 > 0 || a2 > 0 || a3 > 0 || a4 > 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320 && (plain || waves); ++x) {
      const uint16_t v = keep_black(graph::get_pixel(x, y + 240));
      const double left = x1 + (x3 - x1) * y / 240.0, right = x2 + (x4 - x2) * y / 240.0;
      double tx = left + (right - left) * x / 320.0;
      const double top = y2 + (y1 - y2) * (320 - x) / 320.0;
      const double bottom = y4 + (y3 - y4) * (320 - x) / 320.0;
      double ty = top + (bottom - top) * y / 240.0;
      int px, py;
      if (plain) {
        // Targets outside the window are left out, as the wave warp leaves them out.
        if (warp_target(tx, ty, px, py)) graph::put_pixel(px, py, v);
        continue;
      }
      tx += a2 * std::sin(y * a1 * kPi / 120);
      ty += a4 * std::sin(x * a3 * kPi / 160);
      if (!warp_target(tx, ty, px, py)) continue;
      graph::put_pixel(px, py, v);
      graph::put_pixel(px + 1, py, v);
      graph::put_pixel(px, py + 1, v);
      graph::put_pixel(px + 1, py + 1, v);
    }
    graph::put_pixel(318, y + 240, kBlack);
    graph::put_pixel(319, y + 240, kWhite);
    graph::put_pixel(320, y + 240, kBlack);
    if (pc::key_waiting()) {
      read_key();
      break;
    }
  }
  fill_bar(0, H() / 2, W() / 2 + 5, H(), kBlack);
}

// ---------------------------------------------------------------------------
// "@G"

namespace {

struct EffectArgs {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0, r = 0, n = 0;
};

// Effect 0: a disc of radius r from (x1, y1) to (x2, y2).
void disc_copy(const EffectArgs& e) {
  int dy0 = -e.r, dy1 = e.r, dx0 = -e.r, dx1 = e.r;
  // Only targets on the screen can show; the rest would be plotted nowhere.
  dy0 = std::max(dy0, -e.y2);
  dy1 = std::min(dy1, H() - 1 - e.y2);
  dx0 = std::max(dx0, -e.x2);
  dx1 = std::min(dx1, W() - 1 - e.x2);
  const int64_t r2 = int64_t{e.r} * e.r;
  for (int dy = dy0; dy <= dy1; ++dy) {
    for (int dx = dx0; dx <= dx1; ++dx)
      if (int64_t{dx} * dx + int64_t{dy} * dy < r2)
        graph::put_pixel(e.x2 + dx, e.y2 + dy, keep_black(graph::get_pixel(e.x1 + dx, e.y1 + dy)));
    if (pc::key_waiting()) return;
  }
}

enum class Shade { ball, ring };

// A shaded ball (or ring) of radius r: the disc of the work area around
// (sx, sy) drawn at (tx, ty), each component scaled by q / r (ball) or
// r / q (ring), q = min(2 × (r − d + 1), r) at distance d from the centre.
// Only rows whose target lies in the window and whose source lies in the
// work area are drawn. boost multiplies the components once more. True
// when a key ended it.
bool shaded_disc(int sx, int sy, int tx, int ty, int r, Shade shade, double boost) {
  if (r <= 0) return false;
  const int half = H() / 2;
  for (int dy = -r; dy <= r; ++dy) {
    const int64_t to = int64_t{ty} + dy, from = int64_t{sy} + dy;
    if (to < 0 || to > half || from < half || from > H()) continue;
    int dx0 = std::max(-r, -tx), dx1 = std::min(r, W() - 1 - tx);
    for (int dx = dx0; dx <= dx1; ++dx) {
      const int d = rows::rnd(std::sqrt(double(dx) * dx + double(dy) * dy));
      if (d >= r) continue;
      const uint16_t v = graph::get_pixel(sx + dx, sy + dy);
      const int q = std::min(2 * (r - d + 1), r);
      const double f = shade == Shade::ball ? double(q) / r : double(r) / q;
      auto scale = [&](int c) {
        int out = std::min(rows::rnd(c * f), 31);
        if (boost != 1) out = std::min(rows::rnd(out * boost), 31);
        return out;
      };
      graph::put_pixel(tx + dx, static_cast<int>(to),
                       keep_black(rows::colour(scale(rows::red(v)), scale(rows::green(v)),
                                               scale(rows::blue(v)))));
    }
    if (pc::key_waiting()) return true;
  }
  return false;
}

// A circle that could leave a pixel on the screen.
void visible_circle(int x, int y, int radius) {
  const double far_x = std::max(std::abs(x), std::abs(W() - 1 - x));
  const double far_y = std::max(std::abs(y), std::abs(H() - 1 - y));
  if (radius > std::hypot(far_x, far_y) + 2) return;
  graph::circle(x, y, radius);
}

// Effects 3..6: balls at random places, 4 and 6 only where the centre
// colour of the rectangle is; 5 and 6 in the eight pure colours.
void random_balls(const EffectArgs& e) {
  const int r = std::max(e.r, 5);
  const bool keyed = e.n == 4 || e.n == 6, pure = e.n == 5 || e.n == 6;
  const uint16_t key_colour = graph::get_pixel(e.x1 + (e.x2 - e.x1) / 2, e.y1 + (e.y2 - e.y1) / 2);
  graph::set_line_style(0, 0xFFFF, graph::norm_width);
  do {
    int x, y;
    if (!random_from(e.x1, e.x2, x) || !random_from(e.y1, e.y2, y)) return;
    if (!keyed || graph::get_pixel(x, y) == key_colour || pc::key_waiting()) {
      int q = r;
      random_from(r / 3, r, q);
      int c[3];
      if (pure) {
        do
          for (int& v : c) v = random_int(2) != 0 ? 31 : 0;
        while (c[0] == 0 && c[1] == 0 && c[2] == 0);
      } else {
        do
          for (int& v : c) v = random_int(32);
        while (c[0] < 15 && c[1] < 15 && c[2] < 15);
      }
      for (int s = q; s >= 0; --s) {
        int out[3];
        for (int k = 0; k < 3; ++k)
          out[k] = pure ? rows::rnd(c[k] / 3.0 + (q - s) * c[k] / (1.5 * q))
                        : static_cast<int>(std::trunc((q - s) * c[k] / (1.5 * q))) + c[k] / 3;
        set_draw_colour(keep_black(rows::colour(out[0], out[1], out[2])));
        visible_circle(x, y, s);
        visible_circle(x + 1, y, s);
        visible_circle(x, y + 1, s);
        visible_circle(x + 1, y + 1, s);
      }
      if (pc::key_waiting()) return;
    }
  } while (!pc::key_waiting());
}

// Effect 7: a random walk of thick lines whose colour drifts.
void random_walk(const EffectArgs& e) {
  int x, y;
  if (!random_from(e.x1, e.x2, x) || !random_from(e.y1, e.y2, y)) return;
  int c[3];
  for (int& v : c) random_from(15, 32, v);
  graph::put_pixel(e.x2 / 2, e.y2 / 2, kBlack);
  graph::set_line_style(0, 0xFFFF, graph::thick_width);
  auto step = [&] {
    switch (random_int(3)) {
      case 1: return e.r;
      case 2: return -e.r;
      default: return 0;
    }
  };
  for (;;) {
    const int dx = step(), dy = step();
    const int px = x, py = y;
    if (e.x1 < x + dx && x + dx < e.x2) x += dx;
    if (e.y1 < y + dy && y + dy < e.y2) y += dy;
    if (x != px || y != py || pc::key_waiting()) {
      int d = random_int(3);
      if (d == 2) d = -1;
      int& v = c[random_int(3)];
      if (v + d >= 7 && v + d <= 30) v += d;
      set_draw_colour(rows::colour(c[0], c[1], c[2]));
      graph::line(px, py, x, y);
      if (pc::key_waiting()) break;
    }
  }
  graph::set_line_style(0, 0xFFFF, graph::norm_width);
}

// Effects 8 and 9 go over the rows y1, y1 + 1, … while below y2 (the first
// always), each with the row 240 below it.
template <typename Pixel>
void rows_with_work_area(const EffectArgs& e, Pixel pixel) {
  int ya = e.y1, yb = std::max(e.y2 - 1, e.y1), xa = e.x1, xb = e.x2;
  clip(ya, yb, H());
  clip(xa, xb, W());
  for (int y = ya; y <= yb && xa <= xb; ++y) {
    std::vector<uint16_t> upper = rows::get_row(xa, xb, y);
    const std::vector<uint16_t> lower = rows::get_row(xa, xb, y + 240);
    for (size_t k = 0; k < upper.size(); ++k) upper[k] = pixel(upper[k], lower[k]);
    rows::put_row(xa, y, upper, graph::copy_put);
    if (pc::key_waiting()) return;
  }
}

// Effect 10: the rectangle upside down by way of the work area (R ≠ 0), or
// mirrored left to right in place (R = 0).
void flip_or_mirror(const EffectArgs& e) {
  int ya = e.y1, yb = e.y2, xa = e.x1, xb = e.x2;
  clip(ya, yb, H());
  clip(xa, xb, W());
  if (e.r != 0) {
    for (int y = ya; y <= yb; ++y) rows::put_row(xa, y + 240, rows::get_row(xa, xb, y), graph::copy_put);
    for (int y = ya; y <= yb; ++y) rows::put_row(xa, y, rows::get_row(xa, xb, 479 - y), graph::copy_put);
    fill_bar(0, H() / 2, W() / 2 + 5, H(), kBlack);
    return;
  }
  // Pixel x1 + k goes to x2 − k; only targets on the screen can show.
  const int k0 = std::max(0, e.x2 - (W() - 1)), k1 = std::min(e.x2 - e.x1, e.x2);
  for (int y = ya; y <= yb; ++y) {
    const std::vector<uint16_t> row = rows::get_row(e.x1 + k0, e.x1 + k1, y);
    for (size_t k = 0; k < row.size(); ++k)
      graph::put_pixel(e.x2 - k0 - static_cast<int>(k), y, keep_black(row[k]));
  }
}

// Effects 11..14: a collage of received pictures as balls placed where the
// window shows its centre colour, each ball given kPlaceTries to find its place.
constexpr int kPlaceTries = 5000;
void collage(const EffectArgs& e) {
  int m = e.x1, big = e.y1;
  const int shrink = e.y2;
  const bool fit_test = e.n == 12 || e.n == 14, strings = e.n == 13 || e.n == 14;
  const uint16_t key_colour = graph::get_pixel(160, 120);
  const bool anywhere = key_colour == 0xFFFF;
  std::vector<std::string> names;
  pc::dos::SearchRec rec;
  const std::string dir = config.sstv_farve_modtage;
  for (int rc = pc::dos::find_first(dir + "*.BMP", pc::dos::kAnyFile & ~(pc::dos::kDirectory | pc::dos::kVolume), rec);
       rc == 0 && names.size() < kNameListSize; rc = pc::dos::find_next(rec))
    names.push_back(dir + rec.name);
  const int w = W(), h = H();
  std::string entry;
  bool stuck = false;
  // A count of 0 or less places no ball (it would never count down to 0).
  for (int left = e.r; left > 0;) {
    fill_bar(w / 2 + 10, 30, w, h / 2, kBlack);
    const int x0 = w / 2 + 15;
    say(x0, 10, kStopGenerating, kWhite);
    const char* labels[4] = {"Min pixel diameters........:", "Max pixel diameters........:",
                             "Max placement count .......:", "Placement count left ......:"};
    const int values[4] = {m, big, e.r, left};
    for (int k = 0; k < 4; ++k) {
      char number[16];
      std::snprintf(number, sizeof number, "%4d", values[k]);
      say(x0, 30 + 10 * k, std::string(labels[k]) + number, kWhite);
    }
    if (stuck) {
      while (!pc::key_waiting()) pc::delay(55);
      break;
    }
    const int d = m + random_int(big - m);
    const int size = static_cast<int>(std::trunc(2.0 * d / 240 * 100));
    std::string name;
    if (left < 16) {
      read_last_saved_entry(left, entry);
      name = entry;
    } else if (!names.empty()) {
      name = names[static_cast<size_t>(random_int(static_cast<int>(names.size())))];
    }
    fill_bar(0, 240, 325, 480, kBlack);
    place_scaled(0, 240, 0, name + "%" + std::to_string(size), 0);
    const int sx = static_cast<int>(std::trunc(d * 4.0 / 3)), sy = d + 240;

    int x = 0, y = 0, tries = 0;
    bool found = false, placeable = true;
    uint16_t last = 0;
    for (; tries < kPlaceTries && !found; ++tries) {
      if (fit_test) seed_from_time_of_day();
      if (!random_from(m + 1, 325 - m, x) || !random_from(m + 1, 240 - m, y)) {
        placeable = false;  // no place can be drawn at this size
        break;
      }
      last = graph::get_pixel(x, y);
      if (!fit_test) {
        found = last == key_colour || anywhere || pc::key_waiting();
      } else {
        const bool first = graph::get_pixel(x - d / 2, y) == key_colour;
        pc::delay(1000);
        const bool rest = graph::get_pixel(x + d / 2, y) == key_colour &&
                          graph::get_pixel(x, y - d / 2) == key_colour;
        last = graph::get_pixel(x, y + d / 2);
        found = (first && rest && last == key_colour) || pc::key_waiting();
      }
    }
    const bool tries_left = found;
    if (!tries_left && m > 5) {
      m -= shrink;
      big -= shrink;
    }
    if ((last == key_colour || anywhere || pc::key_waiting()) && m > 5 && tries_left) {
      shaded_disc(sx, sy, x, y, d, Shade::ball, 1.2);
      if (strings && !pc::key_waiting()) fill_bar(x - 1, 0, x, y - d, rgb15(18, 18, 18));
      --left;
    }
    if (pc::key_waiting()) break;
    // Balls of 5 pixels and less are never drawn, and a size with no place
    // on the window that cannot shrink stays so: from the next status on
    // nothing changes until the key, which is then waited for idly instead
    // of going round with the clock hardly moving.
    stuck = m <= 5 || (!placeable && shrink <= 0);
  }
  fill_bar(w / 2 + 10, 0, w, h / 2, kBlack);
}

// Effect 15: white where the component mean passes the threshold, else black.
void two_tone(const EffectArgs& e) {
  drop_waiting_key();
  const int t = std::clamp(static_cast<int>(std::trunc(e.r * rows::kPercentToLevel)), 1, 30);
  int ya = e.y1, yb = e.y2, xa = e.x1, xb = e.x2;
  clip(ya, yb, H());
  clip(xa, xb, W());
  for (int y = ya; y <= yb; ++y)
    for (int x = xa; x <= xb; ++x) {
      const uint16_t v = graph::get_pixel(x, y);
      graph::put_pixel(x, y, (rows::red(v) + rows::green(v) + rows::blue(v)) / 3 > t ? kWhite : kBlack);
    }
}

// Effect 16: the work-area picture (from row 241) as a shadow over the window.
void drop_shadow(const EffectArgs& e) {
  drop_waiting_key();
  auto darker = [&](int c) { return std::clamp(static_cast<int>(std::trunc(c * e.r / 100.0)), 0, 31); };
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x <= 320; ++x) {
      if (graph::get_pixel(x, y + 241) == 0) continue;
      const uint16_t v = graph::get_pixel(x + e.x1, y + e.y1);
      graph::put_pixel(x + e.x1, y + e.y1,
                       rows::colour(darker(rows::red(v)), darker(rows::green(v)), darker(rows::blue(v))));
    }
    if (pc::key_waiting()) return;
  }
}

}  // namespace

void script_effect(const std::string& line) {
  Fields f(line);
  EffectArgs e;
  if (!(f.number(',', e.x1) && f.number(';', e.y1) && f.number(',', e.x2) && f.number(';', e.y2) &&
        f.number(',', e.r) && f.number('@', e.n)))
    return;
  if (e.n < 0 || e.n > 17) return;
  seed_from_time_of_day();
  const int stop_width = [&] {
    graph::set_text_style(graph::default_font, graph::horiz_dir, 1);
    return graph::text_width(kStopGenerating);
  }();
  if (e.n >= 1 && e.n <= 10) say(W() - stop_width, 10, kStopGenerating, kWhite);
  switch (e.n) {
    case 0: disc_copy(e); break;
    case 1: shaded_disc(e.x1, e.y1, e.x2, e.y2, e.r, Shade::ball, 1); break;
    case 2: shaded_disc(e.x1, e.y1, e.x2, e.y2, e.r, Shade::ring, 1); break;
    case 3:
    case 4:
    case 5:
    case 6: random_balls(e); break;
    case 7: random_walk(e); break;
    case 8: {
      const int t = static_cast<int>(std::trunc(e.r * rows::kPercentToLevel));
      rows_with_work_area(e, [t](uint16_t u, uint16_t l) {
        return rows::luminance(u) - t < rows::luminance(l) && l != 0 ? l : u;
      });
      break;
    }
    case 9:
      rows_with_work_area(e, [](uint16_t a, uint16_t b) {
        return keep_black(rows::colour((rows::red(a) + rows::red(b)) / 2, (rows::green(a) + rows::green(b)) / 2,
                                       (rows::blue(a) + rows::blue(b)) / 2));
      });
      break;
    case 10: flip_or_mirror(e); break;
    case 11:
    case 12:
    case 13:
    case 14: collage(e); break;
    case 15: two_tone(e); break;
    case 16: drop_shadow(e); break;
    default: break;
  }
  if (e.n >= 3 && e.n <= 7) fill_bar(W() - stop_width, H() - 10, W(), H(), kBlack);
  take_waiting_key();
}

}  // namespace vorda
