// Viewing aids of the transmit screens: zoom, XY net, colour scale, font help.
#include "transmit/aids.h"

#include <algorithm>
#include <vector>

#include "core/helpers.h"
#include "core/screen.h"
#include "pc/bios.h"
#include "pc/graph.h"
#include "transmit/panel.h"
#include "viewers/draw.h"

namespace vorda {

namespace {

namespace graph = pc::graph;

constexpr uint8_t kEsc = 27;

// A key that arrived while the zoom works is taken; true for Esc.
bool esc_during_work() {
  if (!pc::key_waiting()) return false;
  uint8_t ch = 0, scan = 0;
  wait_key(ch, scan);
  return ch == kEsc;
}

void wait_for_key() {
  while (!pc::key_waiting()) {
  }
}

}  // namespace

void zoom_window(int16_t x1, int16_t y1, int16_t x2, int16_t y2, bool quiet) {
  const int w = W(), h = H();
  const int left = std::clamp<int>(x1, 0, graph::max_x());
  const int top = std::clamp<int>(y1, 0, graph::max_y());
  const int right = std::min<int>({x2, left + kZoomColumns - 1, graph::max_x()});
  // Rows up to 239 within the transmit window; a range that begins below
  // it (the receive screens' lower picture) keeps its 240 rows.
  const int last_row = top < kZoomRows ? kZoomRows - 1 : top + kZoomRows - 1;
  const int bottom = std::min<int>({y2, last_row, graph::max_y()});
  if (right < left || bottom < top) return;
  const int cols = right - left + 1, rows = bottom - top + 1;

  // The source is taken whole before anything is drawn: enlarging in place
  // from the bottom up overwrites rows still to be read whenever the range
  // does not start at row 0 (the fax screens' rows 5..240, the receive
  // screens' lower picture).
  std::vector<uint16_t> src(static_cast<size_t>(cols) * static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      src[static_cast<size_t>(i) * static_cast<size_t>(cols) + static_cast<size_t>(j)] =
          graph::get_pixel(left + j, top + i);

  fill_bar(320, 0, w, 256);
  fill_bar(0, bottom - top, w, h);
  if (!quiet) {
    static constexpr struct {
      int y;
      const char* text;
    } kHints[] = {{0, "Return to"}, {30, "normal mode"}, {60, "then press"},
                  {90, "<Enter> key"}, {200, "Please"},   {230, " wait"}};
    for (const auto& t : kHints) panel::text(350, t.y, kWhite, t.text, 3);
  }

  // Each row doubled in width (the viewers' doubling: the last odd column
  // repeats its pixel), from the bottom row up.
  const int out_cols = 2 * cols;
  std::vector<uint16_t> below(static_cast<size_t>(out_cols)), row(below.size());
  for (int i = rows - 1; i >= 0; --i) {
    double_row(&src[static_cast<size_t>(i) * static_cast<size_t>(cols)], cols, row.data());
    for (int x = 0; x < out_cols; ++x) {
      const auto k = static_cast<size_t>(x);
      graph::put_pixel(x, 2 * i, RealColor(row[k]));
      // The odd row between this one and the one below; the last one repeats its row.
      graph::put_pixel(x, 2 * i + 1, RealColor(i + 1 < rows ? average_colour(row[k], below[k]) : row[k]));
    }
    std::swap(row, below);
    if (esc_during_work()) return;
  }
  if (quiet) wait_for_key();
}

void show_xy_net(int16_t w, int16_t h) {
  for (int x = 0; x <= w; x += 50) {
    set_draw_colour(kBlack);
    graph::line(x, 0, x, h);
    set_draw_colour(kWhite);
    graph::line(x + 1, 0, x + 1, h);
  }
  for (int y = 0; y <= h; y += 50) {
    set_draw_colour(kBlack);
    graph::line(0, y, w, y);
    set_draw_colour(kWhite);
    graph::line(0, y + 1, w, y + 1);
  }
  // The numbers stand on black so that they can be read on any picture.
  const int label_x = w == 320 ? 330 : 613;
  const int label_y = h == 240 ? 242 : 462;
  for (int y = 50; y <= h; y += 50) {
    fill_bar(label_x, y - 4, label_x + 23, y + 3);
    panel::text(label_x, y - 4, kWhite, panel::right_aligned(y, 3));
  }
  for (int x = 50; x <= w; x += 50) {
    fill_bar(x - 12, label_y, x + 11, label_y + 7);
    panel::text(x - 12, label_y, kWhite, panel::right_aligned(x, 3));
  }
  wait_for_key();
}

uint16_t colour_scale_colour(int k) {
  if (k >= 250) {
    const auto g = static_cast<uint16_t>(5 * (k - 249));
    return rgb15(g, g, g);
  }
  return rgb15(static_cast<uint16_t>(6 * (k / 42)), static_cast<uint16_t>(5 * ((k / 6) % 7)),
               static_cast<uint16_t>(6 * (k % 6)));
}

void show_colour_scale() {
  const int h = H();
  for (int row = 0; row < 16; ++row) {
    for (int col = 0; col < 16; ++col) {
      const int k = row * 16 + col;
      const uint16_t c = colour_scale_colour(k);
      const int x = 40 * col, y = h - 224 + 14 * row;
      fill_bar(x, y, x + 39, y + 14, c);
      // Dark numbers on the light swatches, light ones on the dark.
      const int light = (30 * ((c >> 10) & 31) + 59 * ((c >> 5) & 31) + 11 * (c & 31)) / 100;
      panel::text(x + 8, h - 222 + 14 * row, light > 15 ? kBlack : kWhite, panel::right_aligned(k, 3));
    }
  }
  wait_for_key();
}

void show_font_help() {
  const int w = W(), h = H(), y0 = h / 2;
  fill_bar(0, y0, w, h);
  panel::text(400, y0 + 40, kStatusGreen, "First ciffer in textfont is");
  panel::text(400, y0 + 50, kStatusGreen, "font number and second ciffer");
  panel::text(400, y0 + 60, kStatusGreen, "is text size.");
  static constexpr struct {
    int font, size, dy;
    const char* text;
  } kSamples[] = {
      {graph::default_font, 2, 40, "TEXTFONT TEKST"},
      {graph::default_font, 2, 80, "01..09  Default 8x8"},
      {graph::triplex_font, 3, 110, "11..19  Triplex Font"},
      {graph::script_font, 3, 140, "21..29  Script Font"},
      {graph::bold_font, 1, 170, "31..39  Bold Font"},
  };
  graph::set_text_justify(graph::left_text, graph::top_text);
  set_draw_colour(kWhite);
  for (const auto& s : kSamples) {
    graph::set_text_style(s.font, graph::horiz_dir, s.size);
    graph::out_text_xy(1, y0 + s.dy, s.text);
  }
  graph::set_text_style(graph::default_font, graph::horiz_dir, 1);
  wait_for_key();
  fill_bar(0, y0, w, h);
}

}  // namespace vorda
