#include "viewers/draw.h"

#include <algorithm>
#include <vector>

#include "core/modes.h"
#include "core/screen.h"
#include "files/bmp.h"
#include "files/dosio.h"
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

// A picture file read bottom row first. Only the first `wanted` pixels of a
// row are decoded; the rest of the row is passed over, so no width in a
// header can make the reader hold more than a screen's worth of pixels.
class PictureRows {
 public:
  explicit PictureRows(const std::string& name) {
    handle_ = dosio::open_read(name);
    if (handle_ < 0) return;
    size_ = dosio::size_of(handle_);
    uint8_t head[kBmpHeaderSize] = {};
    const uint32_t got = read(head, kBmpHeaderSize);
    h_ = decode_bmp_header(head, got);
    drawable_ = got == kBmpHeaderSize && h_.compression == 0 && h_.width > 0 &&
                (h_.bits == 8 || h_.bits == 16 || h_.bits == 24);
    if (!drawable_) return;
    if (h_.bits == 8) load_palette();
    pos_ = std::min(h_.data_offset, size_);
    dosio::seek_to(handle_, pos_);
    row_bytes_ = bmp_row_bytes(h_.bits, h_.width);
  }
  ~PictureRows() {
    if (handle_ >= 0) dosio::close_file(handle_);
  }
  PictureRows(const PictureRows&) = delete;
  PictureRows& operator=(const PictureRows&) = delete;

  bool drawable() const { return drawable_; }
  int32_t height_field() const { return h_.height_field; }
  int64_t width() const { return h_.width; }

  void skip_rows(int64_t rows) {
    if (rows <= 0) return;
    const uint64_t to = std::min<uint64_t>(pos_ + static_cast<uint64_t>(rows) * row_bytes_, size_);
    pos_ = static_cast<uint32_t>(to);
    dosio::seek_to(handle_, pos_);
  }

  // The next row's first `wanted` pixels in screen colours; the count is
  // smaller when the file ends inside the row, 0 when it has ended.
  int next_row(int wanted, std::vector<uint16_t>& px) {
    if (pos_ >= size_) return 0;
    wanted = static_cast<int>(std::min<int64_t>(wanted, h_.width));
    const int per = h_.bits / 8;
    const uint32_t need = static_cast<uint32_t>(wanted) * static_cast<uint32_t>(per);
    bytes_.resize(need);
    const uint32_t start = pos_;
    const uint32_t got = read(bytes_.data(), need);
    const int n = static_cast<int>(got / static_cast<uint32_t>(per));
    px.resize(static_cast<size_t>(std::max(n, 0)));
    for (int j = 0; j < n; ++j) {
      const uint8_t* b = &bytes_[static_cast<size_t>(j * per)];
      if (h_.bits == 8) {
        const uint8_t* e = bmp.palette[b[0]];
        px[static_cast<size_t>(j)] = rgb15(e[0] / 2, e[1] / 2, e[2] / 2);
      } else if (h_.bits == 16) {
        px[static_cast<size_t>(j)] = static_cast<uint16_t>(b[0] | (b[1] << 8));
      } else {
        px[static_cast<size_t>(j)] = from_bgr24(b);
      }
    }
    const uint64_t row_end = std::min<uint64_t>(uint64_t{start} + row_bytes_, size_);
    if (pos_ < row_end) {
      pos_ = static_cast<uint32_t>(row_end);
      dosio::seek_to(handle_, pos_);
    }
    return n;
  }

 private:
  uint32_t read(uint8_t* to, uint32_t count) {
    if (pos_ >= size_) return 0;
    count = static_cast<uint32_t>(std::min<uint64_t>(count, size_ - pos_));
    const uint32_t got = dosio::read_some(handle_, to, count);
    pos_ += got;
    return got;
  }

  // The file's entries into the palette table (6-bit values) and the display.
  void load_palette() {
    const uint32_t entries = bmp_palette_entries(h_);
    pos_ = std::min(bmp_palette_offset(h_), size_);
    dosio::seek_to(handle_, pos_);
    uint8_t pal[kBmpPaletteSize];
    const uint32_t got = read(pal, 4 * entries);
    for (uint32_t k = 0; k < got / 4; ++k) {
      bmp.palette[k][0] = pal[4 * k + 2] / 4;
      bmp.palette[k][1] = pal[4 * k + 1] / 4;
      bmp.palette[k][2] = pal[4 * k + 0] / 4;
    }
    load_display_palette();
  }

  int handle_ = -1;
  uint32_t size_ = 0;
  uint32_t pos_ = 0;
  BmpHeader h_;
  bool drawable_ = false;
  int64_t row_bytes_ = 0;
  std::vector<uint8_t> bytes_;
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
