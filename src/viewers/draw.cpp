#include "viewers/draw.h"

#include <algorithm>
#include <vector>

#include "core/modes.h"
#include "core/screen.h"
#include "files/bmp.h"
#include "pc/bios.h"
#include "pc/graph.h"
#include "viewers/show.h"

namespace vorda {

namespace {

namespace graph = pc::graph;

void blank(int x1, int y1, int x2, int y2) {
  set_fill_colour(kBlack);
  graph::bar(x1, y1, x2, y2);
}

// A picture file read bottom row first through the files' row reader. Only
// the first `wanted` pixels of a row are decoded; the rest of the row is
// passed over, so no width in a header can make the reader hold more than a
// screen's worth of pixels.
class PictureRows {
 public:
  explicit PictureRows(const std::string& name) { drawable_ = open_bmp_rows(name, rows_); }
  ~PictureRows() { close_bmp_rows(rows_); }
  PictureRows(const PictureRows&) = delete;
  PictureRows& operator=(const PictureRows&) = delete;

  bool drawable() const { return drawable_; }
  int32_t height_field() const { return rows_.header.height_field; }
  int64_t width() const { return rows_.header.width; }

  void skip_rows(int64_t rows) { skip_bmp_rows(rows_, rows); }

  // The next row's first `wanted` pixels in screen colours; the count is
  // smaller when the file ends inside the row, 0 when it has ended.
  int next_row(int wanted, std::vector<uint16_t>& px) {
    const int got = next_bmp_row(rows_, wanted, px);
    if (got < 0) return 0;
    px.resize(static_cast<size_t>(got));
    return got;
  }

 private:
  BmpRows rows_;
  bool drawable_ = false;
};

// One row of pixels as an image block of the graphics library.
class RowBlock {
 public:
  void put(int x, int line, const uint16_t* px, int n, int op) {
    if (n <= 0) return;
    image_.resize(2 + static_cast<size_t>(n));
    image_[0] = static_cast<uint16_t>(n - 1);
    image_[1] = 0;
    std::copy(px, px + n, image_.begin() + 2);
    graph::put_image(x, line, image_.data(), op);
  }

 private:
  std::vector<uint16_t> image_;
};

// The put operations of the library; anything else draws a plain copy.
int put_operation(int16_t op) {
  return op >= graph::copy_put && op <= graph::not_put ? static_cast<int>(op) : static_cast<int>(graph::copy_put);
}

// Every `step`-th pixel of a row, only those the row really holds.
int thin_row(const std::vector<uint16_t>& in, int got, int step, std::vector<uint16_t>& out) {
  const int n = got > 0 ? (got - 1) / step + 1 : 0;
  out.resize(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) out[static_cast<size_t>(j)] = in[static_cast<size_t>(j * step)];
  return n;
}

// Reduced size: every `step`-th row and pixel, the row i at line
// y + hf / step − i / step, rows with hf − i at most `last` only.
void draw_reduced(int16_t x, int16_t y, int16_t put_op, const std::string& name, int step,
                  int64_t last) {
  PictureRows pic(name);
  if (!pic.drawable()) return;
  const int64_t hf = pic.height_field();
  if (hf < 239) blank(x, static_cast<int>(y + hf / step), x + W() / (2 * step), y + H() / (2 * step));
  // Source pixels needed for the part of the row that can be on the screen.
  const int wanted = static_cast<int>(std::clamp<int64_t>(int64_t{W() - x} * step, 0, int64_t{W()} * step));
  std::vector<uint16_t> row, thin;
  RowBlock block;
  // Rows below the first one allowed are never drawn.
  const int64_t first = std::max<int64_t>(0, hf - last);
  pic.skip_rows(first);
  for (int64_t i = first;; ++i) {
    if (pc::key_waiting()) return;
    const int64_t line = y + hf / step - i / step;
    if (line < 0) return;  // every later row lies above the screen
    const int got = pic.next_row(wanted, row);
    if (got == 0) return;
    if (i % step != 0) continue;
    const int n = thin_row(row, got, step, thin);
    if (line <= graph::max_y()) block.put(x, static_cast<int>(line), thin.data(), n, put_operation(put_op));
  }
}

}  // namespace

uint16_t average_colour(uint16_t a, uint16_t b) {
  const int r = (((a >> 10) & 31) + ((b >> 10) & 31)) / 2;
  const int g = (((a >> 5) & 31) + ((b >> 5) & 31)) / 2;
  const int bl = ((a & 31) + (b & 31)) / 2;
  return static_cast<uint16_t>(r << 10 | g << 5 | bl);
}

void double_row(const uint16_t* in, int n, uint16_t* out) {
  for (int j = 0; j < n; ++j) {
    out[2 * j] = in[j];
    out[2 * j + 1] = average_colour(in[j], in[j + 1 < n ? j + 1 : j]);
  }
}

void draw_unscaled(int16_t x, int16_t y, uint8_t mode, const std::string& name) {
  PictureRows pic(name);
  if (!pic.drawable()) return;
  const int64_t hf = pic.height_field();
  if (!picture_show.movie_running && !is_geostationary(mode)) {
    if (picture_show.layout > 1 && hf < 239)
      blank(x, static_cast<int>(y + hf), x + W() / 2, y + H() / 2);
    else if (picture_show.layout == 0 && hf < H() - 30)
      blank(x, static_cast<int>(y + hf), W(), H() - 31);
  }
  // Pixels 0 .. d with x + d left of the screen's right edge.
  int64_t d = pic.width() - 1;
  if (x + d >= W()) d = W() - 1 - x;
  const int n = static_cast<int>(std::max<int64_t>(d + 1, 0));
  if (n == 0) return;
  std::vector<uint16_t> row;
  RowBlock block;
  const int64_t first = std::max<int64_t>(0, hf - H());
  pic.skip_rows(first);
  for (int64_t i = first;; ++i) {
    const int64_t line = y + hf - i;
    if (line < 0) return;
    const int got = pic.next_row(n, row);
    if (got == 0) return;
    if (line <= graph::max_y()) block.put(x, static_cast<int>(line), row.data(), got, graph::copy_put);
  }
}

void draw_half(int16_t x, int16_t y, int16_t put_op, const std::string& name) {
  draw_reduced(x, y, put_op, name, 2, H());
}

void draw_third(int16_t x, int16_t y, int16_t put_op, const std::string& name) {
  draw_reduced(x, y, put_op, name, 3, 240);
}

void draw_double(int16_t x, int16_t y, const std::string& name) {
  PictureRows pic(name);
  if (!pic.drawable()) return;
  const int64_t hf = pic.height_field();
  if (hf < 239) blank(x, static_cast<int>(y + 2 * hf), W(), H());
  // Doubled pixels 0 .. d left of the right edge, from the source pixels they need.
  int64_t d = 2 * pic.width() - 1;
  if (x + d >= W()) d = W() - 1 - x;
  const int n = static_cast<int>(std::max<int64_t>(d + 1, 0));
  if (n == 0) return;
  const int wanted = n / 2 + 1;
  std::vector<uint16_t> row, doubled(2 * static_cast<size_t>(wanted) + 2);
  std::vector<uint16_t> previous(doubled.size(), 0), between(doubled.size(), 0);
  RowBlock block;
  const int64_t first = std::max<int64_t>(0, hf - 240);
  pic.skip_rows(first);
  for (int64_t i = first;; ++i) {
    if (pc::key_waiting()) return;
    const int64_t line = y + 2 * (hf - i);
    if (line + 1 < 0) return;
    const int got = pic.next_row(wanted, row);
    if (got == 0) return;
    double_row(row.data(), got, doubled.data());
    const int width = std::min(n, 2 * got);
    if (line >= 0 && line <= graph::max_y()) block.put(x, static_cast<int>(line), doubled.data(), width, graph::copy_put);
    if (i < hf) {
      for (int j = 0; j < width; ++j)
        between[static_cast<size_t>(j)] =
            average_colour(doubled[static_cast<size_t>(j)], previous[static_cast<size_t>(j)]);
      if (line + 1 >= 0 && line + 1 <= graph::max_y())
        block.put(x, static_cast<int>(line + 1), between.data(), width, graph::copy_put);
    }
    std::swap(previous, doubled);
    std::fill(doubled.begin(), doubled.end(), 0);
  }
}

}  // namespace vorda
