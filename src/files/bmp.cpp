#include "files/bmp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "core/helpers.h"
#include "core/lineinput.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/dosio.h"
#include "files/saving.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace vorda {

BmpState bmp;

namespace {

namespace graph = pc::graph;
namespace text = pc::text;

void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

void encode_bmp_header(const BmpHeader& h, uint8_t out[kBmpHeaderSize]) {
  out[0] = h.signature[0];
  out[1] = h.signature[1];
  put32(out + 2, h.file_size);
  put16(out + 6, h.reserved1);
  put16(out + 8, h.reserved2);
  put32(out + 10, h.data_offset);
  put32(out + 14, h.info_size);
  put32(out + 18, static_cast<uint32_t>(h.width));
  put32(out + 22, static_cast<uint32_t>(h.height_field));
  put16(out + 26, h.planes);
  put16(out + 28, h.bits);
  put32(out + 30, h.compression);
  put32(out + 34, h.image_size);
  put32(out + 38, static_cast<uint32_t>(h.x_resolution));
  put32(out + 42, static_cast<uint32_t>(h.y_resolution));
  put32(out + 46, h.colours_used);
  put32(out + 50, h.important_colours);
}

BmpHeader decode_bmp_header(const uint8_t* bytes, size_t size) {
  uint8_t b[kBmpHeaderSize] = {};
  std::memcpy(b, bytes, std::min<size_t>(size, kBmpHeaderSize));
  BmpHeader h;
  h.signature[0] = b[0];
  h.signature[1] = b[1];
  h.file_size = get32(b + 2);
  h.reserved1 = get16(b + 6);
  h.reserved2 = get16(b + 8);
  h.data_offset = get32(b + 10);
  h.info_size = get32(b + 14);
  h.width = static_cast<int32_t>(get32(b + 18));
  h.height_field = static_cast<int32_t>(get32(b + 22));
  h.planes = get16(b + 26);
  h.bits = get16(b + 28);
  h.compression = get32(b + 30);
  h.image_size = get32(b + 34);
  h.x_resolution = static_cast<int32_t>(get32(b + 38));
  h.y_resolution = static_cast<int32_t>(get32(b + 42));
  h.colours_used = get32(b + 46);
  h.important_colours = get32(b + 50);
  return h;
}

uint32_t bmp_palette_offset(const BmpHeader& h) {
  constexpr uint32_t kFileHeaderSize = kBmpHeaderSize - 40;
  const uint64_t after_info = uint64_t{kFileHeaderSize} + h.info_size;
  return h.info_size >= 40 && after_info <= h.data_offset ? static_cast<uint32_t>(after_info)
                                                          : kBmpHeaderSize;
}

uint32_t bmp_palette_entries(const BmpHeader& h) {
  const uint32_t from = bmp_palette_offset(h);
  return h.data_offset > from ? std::min<uint32_t>((h.data_offset - from) / 4, 256) : 0;
}

int64_t bmp_row_bytes(uint16_t bits, int64_t width) {
  if (width <= 0) return 0;
  return (static_cast<int64_t>(bits) * width + 31) / 32 * 4;
}

BmpHeader make_bmp_header(uint16_t bits, int32_t width, int32_t height_field) {
  BmpHeader h;
  h.bits = bits;
  h.width = width;
  h.height_field = height_field;
  h.data_offset = bits == 8 ? kBmp8DataOffset : kBmpHeaderSize;
  // 32-bit arithmetic as the file fields are; a negative height field (a
  // top-down source passed on by a conversion) counts by its size.
  uint32_t rows = static_cast<uint32_t>(height_field < 0 ? -static_cast<int64_t>(height_field)
                                                         : height_field);
  h.image_size = static_cast<uint32_t>(bmp_row_bytes(bits, width)) * rows;
  h.file_size = h.data_offset + h.image_size;
  return h;
}

std::array<uint8_t, kBmpPaletteSize> gray_autosave_palette() {
  std::array<uint8_t, kBmpPaletteSize> p{};
  for (int q = 0; q < 4; ++q) {
    for (int i = 0; i < 64; ++i) {
      uint8_t* e = &p[4 * (64 * q + i)];  // blue, green, red, 0
      uint8_t level = static_cast<uint8_t>(4 * i + 3);
      switch (q) {
        case 0: e[0] = e[1] = e[2] = static_cast<uint8_t>(4 * i); break;
        case 1: e[2] = e[1] = level; break;
        case 2: e[1] = level; break;
        case 3: e[0] = level; break;
      }
    }
  }
  return p;
}

namespace {

// The cube in 6-bit values: red 11r, green 10g, blue 11b; four grays after it.
void cube_entry(int e, uint8_t& red, uint8_t& green, uint8_t& blue) {
  if (e < 252) {
    red = static_cast<uint8_t>(11 * (e / 42));
    green = static_cast<uint8_t>(10 * ((e % 42) / 6));
    blue = static_cast<uint8_t>(11 * (e % 6));
  } else {
    red = green = blue = static_cast<uint8_t>(16 * (e - 252) + 15);
  }
}

}  // namespace

std::array<uint8_t, kBmpPaletteSize> colour_cube_palette() {
  std::array<uint8_t, kBmpPaletteSize> p{};
  for (int e = 0; e < 256; ++e) {
    uint8_t r, g, b;
    cube_entry(e, r, g, b);
    p[4 * e + 0] = static_cast<uint8_t>(4 * b);
    p[4 * e + 1] = static_cast<uint8_t>(4 * g);
    p[4 * e + 2] = static_cast<uint8_t>(4 * r);
  }
  return p;
}

uint8_t cube_index(uint16_t v) {
  int r = ((v >> 11) & 15) * 16 / 48;
  int g = ((v >> 6) & 15) * 16 / 40;
  int b = ((v >> 1) & 15) * 16 / 48;
  return static_cast<uint8_t>(42 * r + 6 * g + b);
}

void to_bgr24(uint16_t v, uint8_t out[3]) {
  out[0] = static_cast<uint8_t>((v & 31) * 8);
  out[1] = static_cast<uint8_t>(((v >> 5) & 31) * 8);
  out[2] = static_cast<uint8_t>(((v >> 10) & 31) * 8);
}

uint16_t from_bgr24(const uint8_t bgr[3]) {
  return rgb15(bgr[2] / 8, bgr[1] / 8, bgr[0] / 8);
}

uint16_t gray_of(uint16_t v) {
  unsigned red = (v >> 10) & 31, green = (v >> 5) & 31, blue = v & 31;
  uint16_t g = static_cast<uint16_t>((11 * blue + 59 * green + 30 * red) / 100);
  return rgb15(g, g, g);
}

void fill_cube_palette() {
  for (int e = 0; e < 256; ++e) cube_entry(e, bmp.palette[e][0], bmp.palette[e][1], bmp.palette[e][2]);
}

void load_display_palette() {
  std::vector<uint8_t> rgb(3 * 256);
  for (int e = 0; e < 256; ++e)
    for (int c = 0; c < 3; ++c) rgb[3 * e + c] = bmp.palette[e][c];
  pc::bios_set_dac_block(0, rgb);
}

// ---------------------------------------------------------------------------
// Drawing a file.

namespace {

bool is_esc() { return core.key_ch == 27; }

// Reads a waiting key; Space holds the drawing until Space, q, Q, Esc or
// Enter. Esc (also the one ending a pause) asks to stop after this row.
void poll_draw_keys() {
  if (!pc::key_waiting()) return;
  read_key();
  if (core.key_ch == ' ') {
    do {
      read_key();
    } while (core.key_ch != ' ' && core.key_ch != 'q' && core.key_ch != 'Q' && !is_esc() &&
             core.key_ch != 13);
  }
  if (is_esc()) core.abort_flag = true;
}

// One decoded row: screen colours of the first `count` pixels.
struct RowPixels {
  std::vector<uint16_t> px;
  int count = 0;
};

void put_block(int x, int line, const uint16_t* px, int n, int op) {
  std::vector<uint16_t> image(2 + static_cast<size_t>(n));
  image[0] = static_cast<uint16_t>(n - 1);
  image[1] = 0;
  std::copy(px, px + n, image.begin() + 2);
  graph::put_image(x, line, image.data(), op);
}

void draw_row(int x, int line, int operation, uint8_t special, int row_index, RowPixels& row) {
  const int n = row.count;
  if (n <= 0) return;
  uint16_t* px = row.px.data();
  if (special == kBmpTurned) {
    int w = W();
    for (int j = 0; j < n; ++j) graph::put_pixel(w - j, row_index, px[j]);
    return;
  }
  if (line < 0 || line > graph::max_y()) return;  // nothing of this row is visible
  if (operation == bmp_gray || operation == bmp_inverted_gray) {
    for (int j = 0; j < n; ++j) {
      px[j] = gray_of(px[j]);
      if (operation == bmp_inverted_gray) px[j] = static_cast<uint16_t>(~px[j]);
    }
    operation = bmp_copy;
  }
  if (operation >= bmp_copy && operation <= bmp_not) {
    if (x >= 0) {
      put_block(x, line, px, n, operation);
      return;
    }
    for (int j = 0; j < n; ++j) {
      int sx = x + j;
      if (sx < 0) continue;
      uint16_t v = px[j];
      if (operation == bmp_xor) v ^= graph::get_pixel(sx, line);
      if (operation == bmp_or) v |= graph::get_pixel(sx, line);
      if (operation == bmp_and) v &= graph::get_pixel(sx, line);
      graph::put_pixel(sx, line, v);
    }
    return;
  }
  if (operation == bmp_transparent) {
    if (x < 0) {
      for (int j = 0; j < n; ++j)
        if (px[j] > 1 && x + j >= 0) graph::put_pixel(x + j, line, px[j]);
      return;
    }
    std::vector<uint16_t> under(2 + static_cast<size_t>(n));
    graph::get_image(x, line, x + n - 1, line, under.data());
    // The library clips the rectangle; only what it really returned is used.
    int got = std::min<int>(n, under[0] + 1);
    for (int j = 0; j < got; ++j)
      if (px[j] == 0) px[j] = under[2 + j];
    put_block(x, line, px, n, bmp_copy);
  }
}

// Sequential reading of the pixel data with a small window, so that
// neither a lying header nor a huge file can make us read outside it.
struct Input {
  int handle = -1;
  uint32_t size = 0;
  uint32_t pos = 0;
};

uint32_t input_read(Input& in, uint8_t* buffer, uint32_t count) {
  if (in.pos >= in.size) return 0;
  count = static_cast<uint32_t>(std::min<uint64_t>(count, in.size - in.pos));
  uint32_t got = dosio::read_some(in.handle, buffer, count);
  in.pos += got;
  return got;
}

void input_skip(Input& in, uint64_t count) {
  uint64_t to = std::min<uint64_t>(static_cast<uint64_t>(in.pos) + count, in.size);
  in.pos = static_cast<uint32_t>(to);
  dosio::seek_to(in.handle, in.pos);
}

// ---------------------------------------------------------------------------
// The row reader.

// Indices of 1-, 4- and 8-bit rows to screen colours through the palette table.
uint16_t palette_colour_of(uint8_t index) {
  const uint8_t* e = bmp.palette[index];
  return rgb15(e[0] / 2, e[1] / 2, e[2] / 2);
}

constexpr uint32_t kWindow = 4096;

// Reads through a window of the file, so run-length data taken a byte or
// two at a time does not cost a file call each; never past the file's end.
uint32_t rows_read(BmpRows& r, uint8_t* to, uint32_t count) {
  uint32_t done = 0;
  while (done < count && r.pos < r.size) {
    if (r.pos < r.window_at || r.pos >= r.window_at + r.window.size()) {
      r.window.resize(std::min<uint64_t>(kWindow, r.size - r.pos));
      dosio::seek_to(r.handle, r.pos);
      const uint32_t got = dosio::read_some(r.handle, r.window.data(), static_cast<uint32_t>(r.window.size()));
      r.window.resize(got);
      r.window_at = r.pos;
      if (got == 0) break;  // the file is shorter than it said
    }
    const uint32_t off = r.pos - r.window_at;
    const uint32_t n = std::min<uint32_t>(count - done, static_cast<uint32_t>(r.window.size()) - off);
    std::memcpy(to + done, r.window.data() + off, n);
    done += n;
    r.pos += n;
  }
  return done;
}

void rows_seek(BmpRows& r, uint64_t to) { r.pos = static_cast<uint32_t>(std::min<uint64_t>(to, r.size)); }

bool run_length(const BmpHeader& h) {
  return (h.compression == 1 && h.bits == 8) || (h.compression == 2 && h.bits == 4);
}

bool drawable(const BmpHeader& h) {
  switch (h.compression) {
    case 0:
      return h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    case 3:
      return h.bits == 16 || h.bits == 32;
    default:
      return run_length(h);
  }
}

// Opens the file and reads its header; false when it does not exist.
bool open_rows_file(const std::string& name, BmpRows& r) {
  r = BmpRows{};
  r.handle = dosio::open_read(name);
  if (r.handle < 0) return false;
  r.size = dosio::size_of(r.handle);
  uint8_t head[kBmpHeaderSize] = {};
  r.header = decode_bmp_header(head, rows_read(r, head, kBmpHeaderSize));
  return true;
}

// The three masks follow the 40-byte header, or are the next fields of a
// larger one: bytes 54..65 of the file either way, before the pixels.
constexpr uint32_t kMasksEnd = kBmpHeaderSize + 12;
bool masks_stored(const BmpHeader& h) { return h.compression == 3 && h.data_offset >= kMasksEnd; }

// The masks of a masked picture from the 12 stored bytes (null: none).
// Without masks of their own, or with all three zero, the usual layouts
// hold: 5/5/5 for 16 bits, 8/8/8 for 32.
void pixel_masks(const BmpHeader& h, const uint8_t* stored, uint32_t mask[3]) {
  const bool sixteen = h.bits == 16;
  mask[0] = sixteen ? 0x7C00u : 0xFF0000u;
  mask[1] = sixteen ? 0x03E0u : 0xFF00u;
  mask[2] = sixteen ? 0x001Fu : 0xFFu;
  if (stored && (get32(stored) | get32(stored + 4) | get32(stored + 8)) != 0)
    for (int c = 0; c < 3; ++c) mask[c] = get32(stored + 4 * c);
}

// The field of `width` bits at `low` to 5 bits: its top five, a narrower
// one widened by repeating its bits.
uint16_t field5(uint32_t pixel, uint32_t mask, int low, int width) {
  if (width == 0) return 0;
  const uint64_t v = (pixel & mask) >> low;
  if (width >= 5) return static_cast<uint16_t>(v >> (width - 5));
  uint64_t out = v;
  int filled = width;
  while (filled < 5) {
    out = out << width | v;
    filled += width;
  }
  return static_cast<uint16_t>(out >> (filled - 5));
}

void field_of(uint32_t mask, uint8_t& low, uint8_t& width) {
  low = width = 0;
  if (mask == 0) return;
  int lo = 0, high = 31;
  while (!(mask >> lo & 1)) ++lo;
  while (!(mask >> high & 1)) --high;
  low = static_cast<uint8_t>(lo);
  width = static_cast<uint8_t>(high - lo + 1);
}

// The palette of a picture of 8 bits or less into the palette table (and
// the display), the colour masks of a masked one; then on to the pixel data.
void read_palette_and_seek_data(BmpRows& r) {
  const BmpHeader& h = r.header;
  if (h.bits <= 8) {
    const uint32_t entries = bmp_palette_entries(h);
    rows_seek(r, bmp_palette_offset(h));
    uint8_t pal[kBmpPaletteSize];
    const uint32_t bytes = rows_read(r, pal, 4 * entries);
    for (uint32_t k = 0; k < bytes / 4; ++k) {
      bmp.palette[k][0] = pal[4 * k + 2] / 4;
      bmp.palette[k][1] = pal[4 * k + 1] / 4;
      bmp.palette[k][2] = pal[4 * k + 0] / 4;
    }
    load_display_palette();
  }
  if (h.bits == 32 || (h.bits == 16 && h.compression == 3)) {
    r.masked = true;
    uint8_t m[12];
    bool stored = masks_stored(h);
    if (stored) {
      rows_seek(r, kBmpHeaderSize);
      stored = rows_read(r, m, 12) == 12;
    }
    uint32_t mask[3];
    pixel_masks(h, stored ? m : nullptr, mask);
    r.masks.set(mask);
  }
  rows_seek(r, h.data_offset);
}

void decode_plain_row(const BmpRows& r, const uint8_t* bytes, uint32_t got, int drawn, RowPixels& row) {
  int n = 0;
  const uint16_t bits = r.header.bits;
  switch (bits) {
    case 1:
    case 4:
    case 8: {
      int per_byte = 8 / bits;
      n = static_cast<int>(std::min<int64_t>(drawn, static_cast<int64_t>(got) * per_byte));
      for (int j = 0; j < n; ++j) {
        uint8_t b = bytes[j / per_byte];
        int shift = 8 - bits * (j % per_byte + 1);
        row.px[j] = palette_colour_of(static_cast<uint8_t>((b >> shift) & ((1 << bits) - 1)));
      }
      break;
    }
    case 16:
      n = std::min<int>(drawn, static_cast<int>(got / 2));
      for (int j = 0; j < n; ++j) {
        const uint16_t v = get16(bytes + 2 * j);
        row.px[j] = r.masked ? r.masks.colour(v) : v;
      }
      break;
    case 24:
      n = std::min<int>(drawn, static_cast<int>(got / 3));
      for (int j = 0; j < n; ++j) row.px[j] = from_bgr24(bytes + 3 * j);
      break;
    case 32:
      n = std::min<int>(drawn, static_cast<int>(got / 4));
      for (int j = 0; j < n; ++j) {
        row.px[j] = r.masks.colour(get32(bytes + 4 * j));
      }
      break;
  }
  row.count = n;
}

// A picture can only reach so many rows by jumps: the height field's, one
// more for pictures that count like the station's own.
int64_t jump_limit(const BmpHeader& h) {
  return h.height_field < 0 ? -int64_t{h.height_field} : int64_t{h.height_field};
}

// One run-length row into index (count entries). Unpainted pixels keep the
// fill: index 63 for 8-bit rows, as the station has always filled them, and
// index 0 for 4-bit ones, whose palette ends at 15. Runs and jumps past the
// row's end are cut there; their bytes are still read, so the rows after
// them stay in step. False when no row is left.
bool decode_rle_row(BmpRows& r, int count, std::vector<uint8_t>& index) {
  const bool four = r.header.bits == 4;
  const int64_t width = r.header.width;
  std::fill(index.begin(), index.end(), four ? 0 : 63);
  if (r.ended) return false;
  int64_t at = 0;
  bool started = false;
  if (r.jump_row >= 0) {
    if (r.row < r.jump_row) {  // a row the jump passes over
      ++r.row;
      return true;
    }
    at = r.jump_col;
    r.jump_row = -1;
    started = true;
  } else if (r.pos >= r.size) {
    return false;
  }
  auto paint = [&](uint8_t v) {
    if (at < width && at < count) index[static_cast<size_t>(at)] = v;
    ++at;
  };
  for (;;) {
    uint8_t pair[2];
    if (rows_read(r, pair, 2) < 2) break;  // the file ends inside this row
    if (pair[0] > 0) {
      // A run: one index, or two alternating ones in 4-bit rows.
      const int64_t n = std::min<int64_t>(pair[0], std::max<int64_t>(width - at, 0));
      for (int64_t k = 0; k < n; ++k)
        paint(four ? static_cast<uint8_t>(k % 2 == 0 ? pair[1] >> 4 : pair[1] & 15) : pair[1]);
      at += pair[0] - n;
      started = true;
      continue;
    }
    if (pair[1] == 0) break;  // end of the row
    if (pair[1] == 1) {       // end of the picture
      r.ended = true;
      if (!started) return false;
      break;
    }
    if (pair[1] == 2) {  // a jump right and up
      uint8_t d[2];
      if (rows_read(r, d, 2) < 2) break;
      at += d[0];
      started = true;
      if (d[1] == 0) continue;
      if (r.row + d[1] > jump_limit(r.header)) {
        r.ended = true;
      } else {
        r.jump_row = r.row + d[1];
        r.jump_col = at;
      }
      break;
    }
    // Literal pixels, padded to a whole 16-bit word.
    const uint32_t n = pair[1];
    const uint32_t bytes = four ? (n + 1) / 2 : n;
    uint8_t lit[256];
    const uint32_t got = rows_read(r, lit, bytes + (bytes & 1));
    const uint32_t have = std::min(n, four ? 2 * got : got);
    for (uint32_t k = 0; k < have; ++k)
      paint(four ? static_cast<uint8_t>(k % 2 == 0 ? lit[k / 2] >> 4 : lit[k / 2] & 15) : lit[k]);
    started = true;
    if (got < bytes) break;
  }
  ++r.row;
  return true;
}

bool row_left(const BmpRows& r) {
  if (run_length(r.header) && (r.ended || r.jump_row >= 0)) return !r.ended;
  return r.pos < r.size;
}

int next_row(BmpRows& r, int count, RowPixels& row) {
  row.px.assign(static_cast<size_t>(std::max(count, 0)), 0);
  row.count = 0;
  if (r.handle < 0) return -1;
  if (run_length(r.header)) {
    std::vector<uint8_t> index(row.px.size());
    if (!decode_rle_row(r, count, index)) return -1;
    for (size_t j = 0; j < index.size(); ++j) row.px[j] = palette_colour_of(index[j]);
    row.count = count;
    return count;
  }
  if (r.pos >= r.size) return -1;
  const int64_t row_bytes = bmp_row_bytes(r.header.bits, r.header.width);
  const uint32_t need =
      static_cast<uint32_t>(std::min<int64_t>(row_bytes, (int64_t{r.header.bits} * count + 7) / 8));
  std::vector<uint8_t> bytes(need);
  const uint32_t start = r.pos;
  const uint32_t n = rows_read(r, bytes.data(), need);
  decode_plain_row(r, bytes.data(), n, count, row);
  rows_seek(r, uint64_t{start} + static_cast<uint64_t>(row_bytes));
  return row.count;
}

}  // namespace

void BmpMasks::set(const uint32_t red_green_blue[3]) {
  for (int c = 0; c < 3; ++c) {
    mask[c] = red_green_blue[c];
    field_of(mask[c], low[c], width[c]);
  }
}

uint16_t BmpMasks::colour(uint32_t pixel) const {
  return rgb15(field5(pixel, mask[0], low[0], width[0]), field5(pixel, mask[1], low[1], width[1]),
               field5(pixel, mask[2], low[2], width[2]));
}

uint16_t masked_component(uint32_t pixel, uint32_t mask) {
  uint8_t low, width;
  field_of(mask, low, width);
  return field5(pixel, mask, low, width);
}

void show_bmp(int16_t x, int16_t y, int16_t operation, const std::string& name, uint8_t special) {
  BmpRows in;
  if (!open_rows_file(name, in)) return;
  core.abort_flag = false;
  core.key_ch = 0;
  core.key_scan = 0;
  const BmpHeader& h = in.header;

  read_palette_and_seek_data(in);
  const bool known_op = (operation >= bmp_copy && operation <= bmp_transparent) ||
                        operation == bmp_inverted_gray || operation == bmp_gray;
  const int64_t width = h.width;

  // Cut at the right edge in steps of 4 pixels, as the picture was saved.
  const int64_t left = special == kBmpTurned ? 0 : x;
  int64_t last = width - 1;
  if (left + last >= W()) last -= (left + last - W()) / 4 * 4 + 4;
  // At most W − left pixels remain, so this fits an int whatever the header says.
  const int drawn = static_cast<int>(std::max<int64_t>(last + 1, 0));

  if (drawable(h) && (known_op || special == kBmpTurned) && width > 0 && drawn > 0) {
    RowPixels row;
    for (int64_t i = 0; row_left(in) && !core.abort_flag; ++i) {
      poll_draw_keys();
      const int64_t line = int64_t{y} + h.height_field - i;
      if (special == kBmpTurned ? i > graph::max_y() : line < 0) break;  // the rest is off screen
      if (next_row(in, drawn, row) < 0) break;
      if (special == kBmpTurned || line <= graph::max_y())
        draw_row(static_cast<int>(left), static_cast<int>(line), operation, special,
                 static_cast<int>(i), row);
    }
  }
  close_bmp_rows(in);
  if (core.abort_flag && special < kBmpTurned) graph::clear_device();
}

bool open_bmp_rows(const std::string& name, BmpRows& rows) {
  if (!open_rows_file(name, rows)) return false;
  if (!drawable(rows.header) || rows.header.width <= 0) {
    close_bmp_rows(rows);
    return false;
  }
  read_palette_and_seek_data(rows);
  return true;
}

int next_bmp_row(BmpRows& rows, int count, std::vector<uint16_t>& px) {
  count = static_cast<int>(std::clamp<int64_t>(count, 0, rows.header.width));
  RowPixels row;
  const int got = next_row(rows, count, row);
  px = std::move(row.px);
  return got;
}

bool read_bmp_row(BmpRows& rows, int count, std::vector<uint16_t>& px) {
  return next_bmp_row(rows, count, px) >= 0;
}

void skip_bmp_rows(BmpRows& rows, int64_t count) {
  if (count <= 0 || rows.handle < 0) return;
  if (!run_length(rows.header)) {
    const uint64_t row_bytes = static_cast<uint64_t>(bmp_row_bytes(rows.header.bits, rows.header.width));
    const uint64_t left = rows.size - rows.pos;
    const uint64_t n = static_cast<uint64_t>(count);
    rows_seek(rows, row_bytes == 0 || n > left / row_bytes ? rows.size : rows.pos + n * row_bytes);
    return;
  }
  std::vector<uint8_t> none;
  for (int64_t k = 0; k < count; ++k)
    if (!decode_rle_row(rows, 0, none)) return;
}

void close_bmp_rows(BmpRows& rows) {
  if (rows.handle >= 0) dosio::close_file(rows.handle);
  rows.handle = -1;
}

bool drawing_key_esc() {
  if (!pc::key_waiting()) return false;
  uint8_t ch = 0, scan = 0;
  wait_key(ch, scan);
  if (ch == ' ') {
    do {
      wait_key(ch, scan);
    } while (ch != ' ' && ch != 'q' && ch != 'Q' && ch != 27 && ch != 13);
  }
  return ch == 27;
}

// ---------------------------------------------------------------------------
// Conversions.

namespace {

std::string field5(int64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%5lld", static_cast<long long>(v));
  return b;
}

void progress_start(int32_t height_field) {
  text::gotoxy(1, 25);
  text::write("SAVING LINE:       OF " + field5(int64_t{height_field} + 1));
}

void progress_row(int64_t rows) {
  text::gotoxy(14, 25);
  text::write(field5(rows));
}

// Esc during a conversion stops it after the row in hand.
bool esc_pressed() {
  if (!pc::key_waiting()) return false;
  read_key();
  return is_esc();
}

struct Source {
  std::string name;
  Input in;
  BmpHeader h;
};

// Opens the source and reads its header; false when it does not exist.
bool open_source(const std::string& name, Source& s) {
  s.name = mode_directory() + name;
  s.in.handle = dosio::open_read(s.name);
  if (s.in.handle < 0) return false;
  s.in.size = dosio::size_of(s.in.handle);
  uint8_t head[kBmpHeaderSize] = {};
  uint32_t got = input_read(s.in, head, kBmpHeaderSize);
  s.h = decode_bmp_header(head, got);
  return true;
}

void write_header(int out, const BmpHeader& h) {
  uint8_t b[kBmpHeaderSize];
  encode_bmp_header(h, b);
  dosio::seek_to(out, 0);
  dosio::write_all(out, b, kBmpHeaderSize);
}

constexpr int64_t kPiece = 1024;  // pixels converted at a time (an even number)

// Streams the source's rows, from its data offset on, into the new file.
// A row goes through `convert` in pieces of whole pixels, so no header,
// however wide it claims the picture is, asks for a big buffer; only rows
// the file holds completely are converted. keep(k) chooses the rows written.
template <typename Keep, typename Convert>
void stream_rows(Source& s, int out, uint32_t in_pixel_bytes, int64_t out_row_bytes, Keep keep,
                 Convert convert) {
  const int64_t width = s.h.width;
  const int64_t in_row_bytes = bmp_row_bytes(s.h.bits, width);
  std::vector<uint8_t> in(static_cast<size_t>(kPiece * in_pixel_bytes));
  std::vector<uint8_t> converted(static_cast<size_t>(kPiece * 3));
  const std::vector<uint8_t> zeros(4, 0);
  s.in.pos = std::min(s.h.data_offset, s.in.size);
  dosio::seek_to(s.in.handle, s.in.pos);
  progress_start(s.h.height_field);
  if (width <= 0) return;
  for (int64_t k = 0; static_cast<int64_t>(s.in.size - s.in.pos) >= in_row_bytes; ++k) {
    const uint32_t row_start = s.in.pos;
    if (keep(k)) {
      int64_t written = 0;
      for (int64_t j0 = 0; j0 < width; j0 += kPiece) {
        const int64_t n = std::min(kPiece, width - j0);
        input_read(s.in, in.data(), static_cast<uint32_t>(n * in_pixel_bytes));
        const uint32_t bytes = convert(in.data(), n, j0, converted.data());
        dosio::write_all(out, converted.data(), bytes);
        written += bytes;
      }
      for (; written < out_row_bytes; ++written) dosio::write_all(out, zeros.data(), 1);
    }
    input_skip(s.in, static_cast<uint64_t>(in_row_bytes) - (s.in.pos - row_start));
    progress_row(k + 1);
    if (esc_pressed()) break;
  }
}

// A 16-bit source converted pixel by pixel into rows of out_bits.
void convert_16bit(const std::string& name, uint16_t out_bits, const std::string& prompt) {
  Source s;
  if (!open_source(name, s)) return;
  std::string target;
  if (s.h.bits != 16 || !new_name_dialog(prompt, s.name, target)) {
    dosio::close_file(s.in.handle);
    return;
  }
  BmpHeader out_h = make_bmp_header(out_bits, s.h.width, s.h.height_field);

  int out = dosio::create_file(target);
  uint8_t placeholder[kBmp8DataOffset] = {};
  if (out_bits == 8) {
    fill_cube_palette();
    load_display_palette();
    auto cube = colour_cube_palette();
    std::memcpy(placeholder + kBmpHeaderSize, cube.data(), kBmpPaletteSize);
  }
  dosio::write_all(out, placeholder, out_h.data_offset);
  // Pixels laid out by masks (5/6/5 from other programs) become screen
  // colours first; the station's own 16-bit pixels already are.
  const bool masked = s.h.compression == 3;
  BmpMasks masks;
  if (masked) {
    uint8_t m[12];
    bool stored = masks_stored(s.h);
    if (stored) {
      s.in.pos = std::min(kBmpHeaderSize, s.in.size);
      dosio::seek_to(s.in.handle, s.in.pos);
      stored = input_read(s.in, m, 12) == 12;
    }
    uint32_t mask[3];
    pixel_masks(s.h, stored ? m : nullptr, mask);
    masks.set(mask);
  }
  // Rows are read at their stored length, so foreign files with odd widths
  // keep their alignment; the station's own widths need no padding anyway.
  stream_rows(s, out, 2, bmp_row_bytes(out_bits, s.h.width), [](int64_t) { return true; },
              [out_bits, masked, &masks](const uint8_t* in, int64_t n, int64_t, uint8_t* o) -> uint32_t {
                for (int64_t j = 0; j < n; ++j) {
                  uint16_t v = get16(in + 2 * j);
                  if (masked) v = masks.colour(v);
                  if (out_bits == 8)
                    o[j] = cube_index(v);
                  else
                    to_bgr24(v, o + 3 * j);
                }
                return static_cast<uint32_t>(n * (out_bits / 8));
              });
  write_header(out, out_h);
  dosio::close_file(out);
  dosio::close_file(s.in.handle);
}

}  // namespace

void convert_to_8bit(const std::string& name) {
  convert_16bit(name, 8, "Insert new filename for 8 bit BMP file: ");
}

void convert_to_24bit(const std::string& name) {
  convert_16bit(name, 24, "Insert new filename for 24 bit BMP file: ");
}

namespace {

bool half_size_possible(const BmpHeader& h) {
  return (h.bits == 8 || h.bits == 16 || h.bits == 24) && h.compression == 0 && h.width > 0 &&
         h.data_offset >= kBmpHeaderSize;
}

}  // namespace

void convert_to_half_size(const std::string& name) {
  Source s;
  if (!open_source(name, s)) return;
  if (!half_size_possible(s.h) || s.h.data_offset > s.in.size) {
    dosio::close_file(s.in.handle);
    return;
  }
  std::string target;
  if (!new_name_dialog("Insert new filename for haft size file.: ", s.name, target)) {
    dosio::close_file(s.in.handle);
    return;
  }
  const uint32_t p = s.h.bits / 8u;
  const int64_t half = s.h.width / 2;
  // Halved rows are padded to whole 32-bit words like any BMP row, which
  // matters for 8- and 24-bit sources whose width is 4 times an odd number.
  const int64_t out_row_bytes = bmp_row_bytes(s.h.bits, half);

  int out = dosio::create_file(target);
  // Header and palette go over unchanged; the header is redone at the end.
  dosio::seek_to(s.in.handle, 0);
  s.in.pos = 0;
  std::vector<uint8_t> chunk(4096);
  for (uint32_t left = s.h.data_offset; left > 0;) {
    uint32_t n = input_read(s.in, chunk.data(), std::min<uint32_t>(left, 4096));
    dosio::write_all(out, chunk.data(), n);
    left -= n;
  }
  // Even rows, and of them the even pixels (an odd last pixel has no place).
  stream_rows(s, out, p, out_row_bytes, [](int64_t k) { return k % 2 == 0; },
              [p, half](const uint8_t* in, int64_t n, int64_t j0, uint8_t* o) -> uint32_t {
                uint32_t bytes = 0;
                for (int64_t j = 0; j < n; j += 2) {
                  if ((j0 + j) / 2 >= half) break;
                  std::memcpy(o + bytes, in + p * j, p);
                  bytes += p;
                }
                return bytes;
              });
  BmpHeader out_h = s.h;
  out_h.width = static_cast<int32_t>(half);
  out_h.height_field = s.h.height_field / 2;
  uint32_t rows = static_cast<uint32_t>(out_h.height_field < 0 ? -int64_t{out_h.height_field}
                                                               : out_h.height_field);
  out_h.image_size = static_cast<uint32_t>(out_row_bytes) * rows;
  out_h.file_size = out_h.data_offset + out_h.image_size;
  write_header(out, out_h);
  dosio::close_file(out);
  dosio::close_file(s.in.handle);
}

// ---------------------------------------------------------------------------
// Dialogs.

namespace {

bool yes_key(uint8_t c) { return c == 'j' || c == 'J' || c == 'y' || c == 'Y'; }

// The new name must stay a plain 8.3 name inside the directory the dialog
// offered: a typed "..", drive or extra path part would write elsewhere.
bool acceptable_new_name(const std::string& name, const std::string& directory) {
  std::string dir = upcase_text(directory);
  if (name.compare(0, dir.size(), dir) != 0) return false;
  return valid_file_name(name.substr(dir.size()));
}

}  // namespace

bool new_name_dialog(const std::string& prompt, const std::string& source, std::string& target) {
  const std::string dir = mode_directory();
  for (;;) {
    text::textcolor(text::White);
    text::textbackground(text::Black);
    std::string entry = line_editor(1, 24, 60, static_cast<uint8_t>(dir.size()), prompt, dir, "", "");
    entry = upcase_text(entry);
    if (entry.find(".BMP") == std::string::npos) entry += ".BMP";
    text_line(1, 24, prompt + entry);
    if (!acceptable_new_name(entry, dir) ||
        pc::dos::host_path(entry) == pc::dos::host_path(source)) {
      // Writing over the source would destroy it while it is being read.
      text::write_char(7);
      continue;
    }
    target = entry;
    if (!pc::dos::exists(entry)) return true;
    text::gotoxy(1, 23);
    text::clreol();
    text::write_char(7);
    text::write("File " + entry + " found  \"OVERWRITE\"  Y/N/A: N");
    text::write_char(8);
    uint8_t c;
    do {
      c = read_key_pair();
      if (c == 13) c = 'N';
      if (c >= 32) {
        text::write_char(c);
        text::write_char(8);
      }
    } while (!yes_key(c) && c != 'n' && c != 'N' && c != 'a' && c != 'A');
    if (yes_key(c)) return true;
    if (c == 'a' || c == 'A') return false;
  }
}

namespace {

void cant_convert() {
  text::clrscr();
  text_line(0, 12, "\aCAN'T CONVERT THIS FORMAT");
  pc::delay(4000);
  text::write_char(7);
}

void clear_lines_21_to_25() {
  for (int l = 21; l <= 25; ++l) {
    text::gotoxy(1, l);
    text::clreol();
  }
}

bool read_header_of(const std::string& name, BmpHeader& h) {
  Source s;
  if (!open_source(name, s)) return false;
  h = s.h;
  dosio::close_file(s.in.handle);
  return true;
}

}  // namespace

void convert_menu(const std::string& name) {
  BmpHeader h;
  if (!read_header_of(name, h)) return;
  if (h.bits != 16) {
    cant_convert();
    return;
  }
  const std::string choices = ",24,8,0,nN";
  std::string entry;
  do {
    clear_lines_21_to_25();
    text_line(0, 24, "EXIT press <0> + <Enter>");
    entry = line_editor(1, 23, 2, 2, "Convert file " + name + " to 8 or 24 bit BMP file: ", "24",
                        "", std::string(1, '\x01'));
    if (entry == "n" || entry == "N") entry = "0";
  } while (entry.empty() || choices.find(entry) == std::string::npos);
  if (entry == "8") convert_to_8bit(name);
  if (entry == "24") convert_to_24bit(name);
  text::clrscr();
  core.key_ch = 0;
  core.key_scan = 0;
}

void half_size_menu(const std::string& name) {
  BmpHeader h;
  if (!read_header_of(name, h)) return;
  clear_lines_21_to_25();
  text_line(0, 24, "EXIT press <0> + <Enter>");
  text_line(0, 23, "Convert file " + name + " to new file in haft format: N\b");
  uint8_t c;
  do {
    c = read_key_pair();
  } while (!yes_key(c) && c != 'n' && c != 'N');
  if (yes_key(c)) {
    // Sources the halving cannot take get the same answer as in the other dialog.
    if (half_size_possible(h))
      convert_to_half_size(name);
    else
      cant_convert();
  }
  text::clrscr();
  core.key_ch = 0;
  core.key_scan = 0;
}

}  // namespace vorda
