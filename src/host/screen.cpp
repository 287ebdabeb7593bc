#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "host/host.h"
#include "pc/fonts.h"
#include "pc/graph.h"
#include "pc/safe_file.h"
#include "pc/textscreen.h"

namespace host {

namespace {

constexpr uint32_t kTextColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

}  // namespace

Picture screen_picture(bool blink_lit, bool with_cursor) {
  Picture p;
  if (pc::graph::active()) {
    p.width = 640;
    p.height = 480;
    const auto& px = pc::graph::visible_pixels();
    p.rgb.resize(px.size());
    for (size_t i = 0; i < px.size(); ++i) p.rgb[i] = pc::graph::to_rgb888(px[i]);
    return p;
  }
  const pc::fonts::BitmapFont& font = pc::fonts::font8x16();
  constexpr int kCellW = 8, kCellH = 16;
  p.width = pc::text::kColumns * kCellW;
  p.height = pc::text::kRows * kCellH;
  p.rgb.assign(size_t(p.width) * p.height, 0);
  for (int row = 1; row <= pc::text::kRows; ++row)
    for (int col = 1; col <= pc::text::kColumns; ++col) {
      const pc::text::Cell& c = pc::text::cell(col, row);
      uint32_t fg = kTextColours[c.attr & 0x0F], bg = kTextColours[(c.attr >> 4) & 7];
      bool lit = !(c.attr & 0x80) || blink_lit;
      const uint8_t* g = font.glyph(c.ch);
      for (int y = 0; y < kCellH; ++y) {
        uint32_t* out = &p.rgb[size_t((row - 1) * kCellH + y) * p.width + (col - 1) * kCellW];
        for (int x = 0; x < kCellW; ++x) out[x] = (lit && (g[y] & (0x80 >> x))) ? fg : bg;
      }
    }
  if (with_cursor && pc::text::cursor_visible()) {
    // The shape counts scan lines of the 8-line cell the programs know;
    // spread over the 16 lines here as the VGA BIOS does (6..7 → 13..14).
    uint16_t shape = pc::text::cursor_shape();
    int first = ((shape >> 8) & 0x1F) * 2 + 1, last = (shape & 0x1F) * 2;
    first = std::min(first, kCellH - 1);
    last = std::min(std::max(last, first), kCellH - 1);
    int col = pc::text::wherex(), row = pc::text::wherey();
    uint32_t fg = kTextColours[pc::text::cell(col, row).attr & 0x0F];
    for (int y = first; y <= last; ++y)
      for (int x = 0; x < kCellW; ++x)
        p.rgb[size_t((row - 1) * kCellH + y) * p.width + (col - 1) * kCellW + x] = fg;
  }
  return p;
}

bool write_bmp(const std::string& path, const Picture& picture, std::string& error) {
  const uint32_t row_bytes = (uint32_t(picture.width) * 3 + 3) & ~3u;
  const uint32_t data_size = row_bytes * uint32_t(picture.height);
  std::string b;
  b.reserve(54 + data_size);
  b += "BM";
  put32(b, 54 + data_size);
  put32(b, 0);
  put32(b, 54);
  put32(b, 40);
  put32(b, uint32_t(picture.width));
  put32(b, uint32_t(picture.height));
  put16(b, 1);
  put16(b, 24);
  put32(b, 0);
  put32(b, data_size);
  put32(b, 2835);  // 72 dpi
  put32(b, 2835);
  put32(b, 0);
  put32(b, 0);
  for (int y = picture.height - 1; y >= 0; --y) {
    size_t start = b.size();
    for (int x = 0; x < picture.width; ++x) {
      uint32_t c = picture.rgb[size_t(y) * picture.width + x];
      b += static_cast<char>(c & 0xFF);
      b += static_cast<char>((c >> 8) & 0xFF);
      b += static_cast<char>((c >> 16) & 0xFF);
    }
    while (b.size() - start < row_bytes) b += '\0';
  }
  if (!pc::write_file_safely(path, b, error)) {
    error = "cannot write " + path + ": " + error;
    return false;
  }
  return true;
}

bool write_screenshot(const std::string& file, std::string& error) {
  bool text_mode = !pc::graph::active();
  if (!write_bmp(file, screen_picture(true, false), error)) return false;
  std::string txt = file + ".txt";
  if (!text_mode) {
    std::remove(txt.c_str());  // an old text file would describe another screen
    return true;
  }
  if (!pc::write_file_safely(txt, pc::text::screen_text(), error)) {
    error = "cannot write " + txt + ": " + error;
    return false;
  }
  return true;
}

}  // namespace host
