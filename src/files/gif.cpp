#include "files/gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/helpers.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/bmp.h"
#include "files/dosio.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace vorda {

GifState gif_state;

namespace graph = pc::graph;

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeLength = 12;

// The file read in chunks of kGifChunk bytes; closed however the reading
// ends (a run can end inside a pause waiting for its key).
struct Stream {
  int handle = -1;
  std::array<uint8_t, kGifChunk> chunk{};
  uint32_t fill = 0, next = 0;
  bool ended = false;

  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() { close(); }
  void close() {
    if (handle >= 0) pc::dos::close(handle);
    handle = -1;
  }

  bool byte(uint8_t& b) {
    if (next == fill) {
      if (ended) return false;
      fill = dosio::read_some(handle, chunk.data(), static_cast<uint32_t>(chunk.size()));
      next = 0;
      if (fill < chunk.size()) ended = true;
      if (fill == 0) return false;
    }
    b = chunk[next++];
    return true;
  }
  // Reads n bytes; false when the file ended before them.
  bool bytes(uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (!byte(out[i])) return false;
    return true;
  }
};

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The image data: sub-blocks of a length byte and that many bytes, ended by
// a block of length 0, read as codes of the current length, least
// significant bit first.
struct CodeReader {
  Stream& in;
  int block_left = 0;
  bool terminated = false;  // the zero-length block came
  bool truncated = false;   // the file ended inside the data
  uint32_t bits = 0;
  int bit_count = 0;

  explicit CodeReader(Stream& s) : in(s) {}

  bool data_byte(uint8_t& b) {
    while (block_left == 0) {
      if (terminated || truncated) return false;
      uint8_t length;
      if (!in.byte(length)) {
        truncated = true;
        return false;
      }
      if (length == 0) {
        terminated = true;
        return false;
      }
      block_left = length;
    }
    if (!in.byte(b)) {
      truncated = true;
      return false;
    }
    --block_left;
    return true;
  }

  bool code(int length, int& out) {
    while (bit_count < length) {
      uint8_t b;
      if (!data_byte(b)) return false;
      bits |= static_cast<uint32_t>(b) << bit_count;
      bit_count += 8;
    }
    out = static_cast<int>(bits & ((1u << length) - 1));
    bits >>= length;
    bit_count -= length;
    return true;
  }
};

// Rows in the order the image stores them: top to bottom, or the four
// interlace passes (every 8th row from 0, every 8th from 4, every 4th from
// 2, every 2nd from 1).
struct RowOrder {
  int height = 0;
  bool interlaced = false;
  int pass = 0;
  int row = 0;
  bool done() const { return row >= height; }
  void advance() {
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    if (!interlaced) {
      ++row;
      return;
    }
    row += kStep[pass];
    while (row >= height && pass < 3) row = kStart[++pass];
  }
};

enum class Outcome { drawn, cancelled, damaged };

void show_message(const std::string& first, const std::string& second) {
  pc::text::writeln(first);
  pc::text::writeln(second);
  GifState& message = gif_state;
  message.reset();
  if (!graph::active()) return;
  const int x = W() / 2, y = H() - 20;
  message.kept.resize(graph::image_size(x, y, W() - 1, H() - 1) / 2 + 2);
  graph::get_image(x, y, W() - 1, H() - 1, message.kept.data());
  message.x = x;
  message.y = y;
  message.shown = true;
  fill_bar(x, y, W(), H(), kBlack);
  graph::set_text_style(graph::default_font, graph::horiz_dir, 1);
  graph::set_text_justify(graph::left_text, graph::top_text);
  set_draw_colour(kWhite);
  // The bell the text screen counts is of no use in a picture.
  std::string shown = first;
  shown.erase(std::remove(shown.begin(), shown.end(), '\a'), shown.end());
  graph::out_text_xy(x, y, shown);
  graph::out_text_xy(x, y + 10, second);
}

// The LZW data of one image into rows of screen colours.
Outcome decode_image(Stream& in, int x0, int y0, int width, int height, bool interlaced,
                     int bits_per_pixel) {
  uint8_t min_size = 0;
  if (!in.byte(min_size) || min_size == 0 || min_size >= kMaxCodeLength) return Outcome::damaged;
  const int clear = 1 << min_size, end = clear + 1;
  const uint8_t mask = static_cast<uint8_t>((1 << bits_per_pixel) - 1);

  std::vector<uint16_t> prefix(kMaxCodes), row(static_cast<size_t>(std::max(width, 0)));
  std::vector<uint8_t> suffix(kMaxCodes), stack(kMaxCodes + 1);
  for (int c = 0; c < clear; ++c) suffix[static_cast<size_t>(c)] = static_cast<uint8_t>(c);

  // The row is cut at the right edge of the screen.
  const int last = static_cast<int>(std::min<int64_t>(int64_t{width} - 1, int64_t{W()} - x0 - 1));
  RowOrder order{height, interlaced};
  int column = 0;
  auto pixel = [&](uint8_t index) {
    if (order.done() || width <= 0) return;
    const uint8_t* e = bmp.palette[index & mask];
    row[static_cast<size_t>(column++)] = rgb15(e[0] / 2, e[1] / 2, e[2] / 2);
    if (column < width) return;
    for (int k = 0; k <= last; ++k) graph::put_pixel(x0 + k, y0 + order.row, row[static_cast<size_t>(k)]);
    column = 0;
    order.advance();
  };

  CodeReader codes(in);
  int length = min_size + 1, next_free = clear + 2, previous = -1;
  uint8_t first = 0;
  while (!order.done()) {
    if (drawing_key_esc()) return Outcome::cancelled;
    int code;
    if (!codes.code(length, code)) return codes.truncated ? Outcome::damaged : Outcome::drawn;
    if (code == clear) {
      length = min_size + 1;
      next_free = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end) break;
    if (previous < 0) {
      // The first code of a table is a colour of its own.
      if (code >= clear) return Outcome::damaged;
      first = static_cast<uint8_t>(code);
      pixel(first);
      previous = code;
      continue;
    }
    if (code > next_free) return Outcome::damaged;  // a code the table cannot hold yet
    // The string of the code, last character first; a code not yet in the
    // table is the previous string and its own first character.
    size_t depth = 0;
    int walk = code;
    if (code == next_free) {
      stack[depth++] = first;
      walk = previous;
    }
    while (walk >= clear) {
      stack[depth++] = suffix[static_cast<size_t>(walk)];
      walk = prefix[static_cast<size_t>(walk)];
    }
    stack[depth++] = static_cast<uint8_t>(walk);
    first = static_cast<uint8_t>(walk);
    while (depth > 0) pixel(stack[--depth]);
    // A full table stays as it is until the encoder clears it.
    if (next_free < kMaxCodes) {
      prefix[static_cast<size_t>(next_free)] = static_cast<uint16_t>(previous);
      suffix[static_cast<size_t>(next_free)] = first;
      ++next_free;
      if (next_free == (1 << length) && length < kMaxCodeLength) ++length;
    }
    previous = code;
  }
  return Outcome::drawn;
}

}  // namespace

bool show_gif(int16_t x0, int16_t y0, const std::string& name) {
  gif_state.shown = false;
  gif_state.cancelled = false;
  if (!pc::dos::exists(name)) {
    show_message(name + " NOT FOUND", "Please press   Q");
    return false;
  }
  Stream in;
  in.handle = dosio::open_read(name);
  if (in.handle < 0) {
    show_message(name + " NOT FOUND", "Please press   Q");
    return false;
  }
  bool ok = true;
  uint8_t logical[13];
  if (!in.bytes(logical, sizeof logical) || std::memcmp(logical, "GIF", 3) != 0) {
    show_message(name + " NOT GIF FORMAT", "Please press Q");
    ok = false;
  }
  // The colour table: global, then a local one of the image in its place.
  auto read_table = [&](uint8_t flags) {
    const int entries = 1 << ((flags & 7) + 1);
    uint8_t table[3 * 256] = {};
    in.bytes(table, static_cast<size_t>(3 * entries));
    for (int k = 0; k < 256; ++k)
      for (int c = 0; c < 3; ++c) bmp.palette[k][c] = k < entries ? table[3 * k + c] / 4 : 0;
    return (flags & 7) + 1;
  };
  int bits_per_pixel = 0;
  uint8_t image[9] = {};
  if (ok) {
    if (logical[10] & 0x80) {
      bits_per_pixel = read_table(logical[10]);
    } else {
      std::memset(bmp.palette, 0, sizeof bmp.palette);
      bits_per_pixel = (logical[10] & 7) + 1;
    }
    // Extension blocks (label, then sub-blocks up to one of length 0) come
    // before the image in every file of today's tools and carry nothing drawn.
    uint8_t b = 0;
    while (ok && in.byte(b) && b == 0x21) {
      uint8_t label, length = 1;
      ok = in.byte(label);
      while (ok && length != 0) {
        ok = in.byte(length);
        for (int k = 0; ok && k < length; ++k) ok = in.byte(label);
      }
    }
    if (!ok || b != 0x2C || !in.bytes(image, sizeof image)) {
      show_message("GIF resolution not found", "Please press  <Q>");
      ok = false;
    }
  }
  Outcome outcome = Outcome::drawn;
  if (ok) {
    if (image[8] & 0x80) bits_per_pixel = read_table(image[8]);
    const int left = le16(image), top = le16(image + 2), width = le16(image + 4),
              height = le16(image + 6);
    outcome = decode_image(in, x0 + left, y0 + top, width, height, (image[8] & 0x40) != 0,
                           bits_per_pixel);
    if (outcome == Outcome::damaged) {
      show_message("WRONG FILE FORMAT\a", "Please press  Q ");
      ok = false;
    }
  }
  dosio::close_file(in.handle);
  in.handle = -1;
  if (outcome == Outcome::cancelled) {
    gif_state.cancelled = true;
    graph::clear_device();
    core.key_ch = 0;
    core.key_scan = scan::F1;
    core.key_extended = true;
  }
  return ok;
}

void dismiss_gif_message() {
  uint8_t ch, scan_code;
  wait_key(ch, scan_code);
  if (gif_state.shown) graph::put_image(gif_state.x, gif_state.y, gif_state.kept.data(), graph::copy_put);
  gif_state.shown = false;
}

}  // namespace vorda
