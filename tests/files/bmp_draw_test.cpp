// Drawing BMP files onto the screen: placement, cutting, draw operations,
// depths, and files that are damaged or lie about themselves.
#include "files_fixture.h"

namespace vorda::test {
namespace {

namespace graph = pc::graph;

// A 16-bit file whose rows (bottom first) hold the given pixel rows.
std::vector<uint8_t> file16(int width, int height_field, const std::vector<std::vector<uint16_t>>& rows_bottom_first) {
  BmpHeader h = make_bmp_header(16, width, height_field);
  std::vector<uint8_t> body;
  for (const auto& r : rows_bottom_first) {
    for (uint16_t v : r) {
      body.push_back(static_cast<uint8_t>(v));
      body.push_back(static_cast<uint8_t>(v >> 8));
    }
    while (body.size() % 4) body.push_back(0);
  }
  return bmp_bytes(h, body);
}

// Rows of `n` rows of `width` pixels, row r (top first) pixel j = f(j, r).
template <typename F>
std::vector<std::vector<uint16_t>> rows_bottom_first(int width, int n, F f) {
  std::vector<std::vector<uint16_t>> rows;
  for (int r = n - 1; r >= 0; --r) {
    std::vector<uint16_t> row;
    for (int j = 0; j < width; ++j) row.push_back(f(j, r));
    rows.push_back(row);
  }
  return rows;
}

class BmpDraw : public FilesTest {};

TEST_F(BmpDraw, OwnFileWithHeightFieldRowsMinusOneFillsItsRowsExactly) {
  // 8 × 5 picture, height field 4, drawn at (50, 60): lines 60..64 exactly.
  auto rows = rows_bottom_first(8, 5, [](int j, int r) { return pattern_pixel(j, r) | 1; });
  put_file("P.BMP", file16(8, 4, rows));
  show_bmp(50, 60, bmp_copy, "P.BMP", 0);
  for (int y = 55; y < 70; ++y)
    for (int x = 45; x < 62; ++x) {
      bool inside = x >= 50 && x < 58 && y >= 60 && y <= 64;
      uint16_t want = inside ? static_cast<uint16_t>(pattern_pixel(x - 50, y - 60) | 1) : 0;
      ASSERT_EQ(graph::get_pixel(x, y), want) << x << "," << y;
    }
}

TEST_F(BmpDraw, ForeignFileWithHeightFieldEqualToRowsStartsOneLineLower) {
  auto rows = rows_bottom_first(8, 480, [](int j, int r) { return static_cast<uint16_t>(r + 1); });
  put_file("F.BMP", file16(8, 480, rows));
  show_bmp(0, 0, bmp_copy, "F.BMP", 0);
  EXPECT_EQ(graph::get_pixel(0, 0), 0);  // line 0 untouched
  for (int y = 1; y < 480; ++y) ASSERT_EQ(graph::get_pixel(3, y), y) << y;  // top row on line 1
}

TEST_F(BmpDraw, WidePicturesAreCutAtTheRightInStepsOfFour) {
  auto rows = rows_bottom_first(800, 2, [](int j, int) { return static_cast<uint16_t>(j + 1); });
  put_file("W.BMP", file16(800, 1, rows));
  show_bmp(0, 0, bmp_copy, "W.BMP", 0);
  for (int x = 0; x < 640; ++x) ASSERT_EQ(graph::get_pixel(x, 0), x + 1) << x;

  graph::clear_device();
  show_bmp(3, 10, bmp_copy, "W.BMP", 0);
  // 636 pixels at x = 3 (the first width that ends left of 640 in steps of 4).
  EXPECT_EQ(graph::get_pixel(3, 10), 1);
  EXPECT_EQ(graph::get_pixel(638, 10), 636);
  EXPECT_EQ(graph::get_pixel(639, 10), 0);
}

TEST_F(BmpDraw, DrawOperations) {
  const uint16_t screen_v = 0x1234;
  const std::vector<uint16_t> pic{0x0000, 0x0001, 0x7C1F, 0x2A0F};
  put_file("O.BMP", file16(4, 0, {pic}));
  auto combined = [&](int op, int x, uint16_t s, uint16_t p) -> uint16_t {
    switch (op) {
      case bmp_copy: return p;
      case bmp_xor: return s ^ p;
      case bmp_or: return s | p;
      case bmp_and: return s & p;
      case bmp_not: return x < 0 ? p : static_cast<uint16_t>(~p);
      case bmp_transparent: return x < 0 ? (p > 1 ? p : s) : (p == 0 ? s : p);
      case bmp_gray: return gray_of(p);
      case bmp_inverted_gray: return static_cast<uint16_t>(~gray_of(p));  // all 16 bits
    }
    return 0xFFFF;
  };
  for (int op : {0, 1, 2, 3, 4, 5, 10, 11}) {
    for (int x : {10, -1}) {
      fill_screen(screen_v);
      show_bmp(static_cast<int16_t>(x), 20, static_cast<int16_t>(op), "O.BMP", 0);
      for (int j = 0; j < 4; ++j) {
        if (x + j < 0) continue;
        EXPECT_EQ(graph::get_pixel(x + j, 20), combined(op, x, screen_v, pic[j]))
            << "op " << op << " x " << x << " pixel " << j;
      }
      EXPECT_EQ(graph::get_pixel(x + 4, 20), screen_v) << "op " << op;
      EXPECT_EQ(graph::get_pixel(x + 1, 21), screen_v) << "op " << op;
    }
  }
  // An operation the station does not know draws nothing.
  fill_screen(screen_v);
  show_bmp(10, 20, 7, "O.BMP", 0);
  EXPECT_EQ(graph::get_pixel(12, 20), screen_v);
}

TEST_F(BmpDraw, TurnedFromTheScreenCorner) {
  auto rows = rows_bottom_first(8, 3, [](int j, int r) { return static_cast<uint16_t>(100 * (r + 1) + j); });
  put_file("T.BMP", file16(8, 2, rows));
  show_bmp(200, 200, bmp_xor, "T.BMP", kBmpTurned);
  // The bottom row of the picture comes first, pixel j at x = 640 − j.
  for (int i = 0; i < 3; ++i) {
    int r = 2 - i;  // picture row top-first index of file row i
    for (int j = 1; j < 8; ++j) EXPECT_EQ(graph::get_pixel(640 - j, i), 100 * (r + 1) + j) << i << " " << j;
  }
  EXPECT_EQ(graph::get_pixel(632, 0), 0);
  EXPECT_EQ(graph::get_pixel(639, 3), 0);
  EXPECT_EQ(graph::get_pixel(200, 200), 0);
}

TEST_F(BmpDraw, EightTwentyFourOneAndFourBitFiles) {
  // Palette: entry k = (blue 8k, green 4k, red 2k); drawn through 6-bit values halved.
  auto palette = [](int entries) {
    std::vector<uint8_t> p;
    for (int k = 0; k < entries; ++k) p.insert(p.end(), {uint8_t(8 * k), uint8_t(4 * k), uint8_t(2 * k), 0});
    return p;
  };
  auto expect_colour = [](int k) { return rgb15((2 * k / 4) / 2, (4 * k / 4) / 2, (8 * k / 4) / 2); };

  BmpHeader h8 = make_bmp_header(8, 5, 0);  // 5 wide: the row is padded to 8 bytes
  std::vector<uint8_t> body = palette(256);
  std::vector<uint8_t> row8{1, 2, 30, 31, 17, 0, 0, 0};
  std::vector<uint8_t> row8b{3, 3, 3, 3, 3, 0, 0, 0};
  body.insert(body.end(), row8b.begin(), row8b.end());  // bottom row
  body.insert(body.end(), row8.begin(), row8.end());
  h8.height_field = 1;
  put_file("E.BMP", bmp_bytes(h8, body));
  show_bmp(0, 0, bmp_copy, "E.BMP", 0);
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(graph::get_pixel(j, 0), expect_colour(row8[j])) << j;
    EXPECT_EQ(graph::get_pixel(j, 1), expect_colour(3)) << j;
  }
  EXPECT_EQ(bmp.palette[31][0], 62 / 4);  // red of entry 31 kept as 6 bits

  BmpHeader h24 = make_bmp_header(24, 3, 0);
  put_file("D.BMP", bmp_bytes(h24, {8, 16, 24, 248, 0, 0, 0, 0, 248, 0, 0, 0}));
  show_bmp(0, 5, bmp_copy, "D.BMP", 0);
  EXPECT_EQ(graph::get_pixel(0, 5), rgb15(3, 2, 1));
  EXPECT_EQ(graph::get_pixel(1, 5), rgb15(0, 0, 31));
  EXPECT_EQ(graph::get_pixel(2, 5), rgb15(31, 0, 0));

  BmpHeader h4 = make_bmp_header(4, 5, 0);
  h4.data_offset = 54 + 16 * 4;
  body = palette(16);
  body.insert(body.end(), {0x12, 0x3F, 0xA0, 0x00});
  put_file("F4.BMP", bmp_bytes(h4, body));
  show_bmp(0, 10, bmp_copy, "F4.BMP", 0);
  int want4[] = {1, 2, 3, 15, 10};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(graph::get_pixel(j, 10), expect_colour(want4[j])) << j;

  BmpHeader h1 = make_bmp_header(1, 10, 0);
  h1.data_offset = 54 + 8;
  body = {0, 0, 0, 0, 0, 0, 0xF8, 0};  // entry 0 black, entry 1 white
  body.insert(body.end(), {0xA5, 0x80, 0, 0});
  put_file("F1.BMP", bmp_bytes(h1, body));
  show_bmp(0, 12, bmp_copy, "F1.BMP", 0);
  int bits[] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 0};
  for (int j = 0; j < 10; ++j) EXPECT_EQ(graph::get_pixel(j, 12), bits[j] ? rgb15(31, 0, 0) : 0) << j;
}

// Other programs write larger information headers (108 or 124 bytes) with
// the palette right after them; the station's 40-byte files keep theirs at 54.
TEST_F(BmpDraw, ThePaletteFollowsAnInformationHeaderOfAnySize) {
  for (const uint32_t info : {40u, 108u, 124u}) {
    SCOPED_TRACE(info);
    const uint32_t entries = 4;
    BmpHeader h = make_bmp_header(8, 4, 0);
    h.info_size = info;
    h.data_offset = 14 + info + 4 * entries;
    std::vector<uint8_t> body(info - 40, 0);  // the header's later fields
    for (uint8_t k = 0; k < entries; ++k) body.insert(body.end(), {uint8_t(64 * k), 0, uint8_t(248 - 64 * k), 0});
    body.insert(body.end(), {0, 1, 2, 3});
    put_file("V.BMP", bmp_bytes(h, body));
    show_bmp(0, 0, bmp_copy, "V.BMP", 0);
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(graph::get_pixel(j, 0), rgb15((248 - 64 * j) / 8, 0, 64 * j / 8)) << j;
  }
}

// Run-length files of other programs: every escape of the format, drawn on
// a screen that shows which lines the picture left alone.
TEST_F(BmpDraw, RunLengthRowsDecodeEveryEscape) {
  constexpr uint16_t kUntouched = 0x5AB5;
  constexpr int kNot = -1;  // a row the picture never reaches
  struct Case {
    const char* what;
    uint16_t bits;
    std::vector<uint8_t> data;
    std::vector<std::vector<int>> rows;  // bottom first, palette indices; {kNot} not drawn
  };
  const std::vector<int> fill8(8, 63), not_drawn{kNot};
  const std::vector<Case> cases{
      {"runs, a padded literal, end of row and of the picture", 8,
       {3, 4, 0, 3, 6, 8, 10, 0, 2, 12, 0, 0, 8, 14, 0, 0, 0, 1},
       {{4, 4, 4, 6, 8, 10, 12, 12}, std::vector<int>(8, 14), not_drawn, not_drawn}},
      {"a run of index 0 paints index 0", 8, {2, 0, 2, 6, 0, 0, 0, 1},
       {{0, 0, 6, 6, 63, 63, 63, 63}, not_drawn, not_drawn, not_drawn}},
      {"jumps up and right, right only", 8,
       {2, 4, 0, 2, 3, 2, 1, 6, 0, 0, 0, 2, 2, 0, 1, 8, 0, 1},
       {{4, 4, 63, 63, 63, 63, 63, 63}, fill8, {63, 63, 63, 63, 63, 6, 63, 63}, {63, 63, 8, 63, 63, 63, 63, 63}}},
      {"runs and literals past the row are cut, the next rows stay in step", 8,
       {20, 4, 0, 0, 0, 9, 2, 4, 6, 8, 10, 12, 14, 16, 18, 0, 0, 0, 2, 2, 0, 1},
       {std::vector<int>(8, 4), {2, 4, 6, 8, 10, 12, 14, 16}, {2, 2, 63, 63, 63, 63, 63, 63}, not_drawn}},
      {"a file cut inside a literal", 8, {3, 4, 0, 3, 6, 8},
       {{4, 4, 4, 6, 8, 63, 63, 63}, not_drawn, not_drawn, not_drawn}},
      {"a jump past the top ends the picture", 8, {1, 4, 0, 2, 0, 9, 5, 6, 0, 0},
       {{4, 63, 63, 63, 63, 63, 63, 63}, not_drawn, not_drawn, not_drawn}},
      {"no end mark: rows until the file ends", 8, {8, 2, 0, 0, 8, 4},
       {std::vector<int>(8, 2), std::vector<int>(8, 4), not_drawn, not_drawn}},
      {"4-bit runs alternate, literals hold two a byte, unpainted is index 0", 4,
       {5, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 7, 0, 1, 0xF5, 0, 1},
       {{1, 2, 1, 2, 1, 3, 4, 5}, {0, 0, 0, 0, 0, 0, 0, 15}, not_drawn, not_drawn}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int entries = c.bits == 8 ? 256 : 16;
    BmpHeader h = make_bmp_header(c.bits, 8, 3);
    h.compression = c.bits == 8 ? 1 : 2;
    h.data_offset = kBmpHeaderSize + 4 * entries;
    // Entry k has the 6-bit red k; entry 0 is blue, so that it shows.
    std::vector<uint8_t> body(4 * static_cast<size_t>(entries), 0);
    auto six = [&](int k) { return c.bits == 8 ? std::min(k, 63) : 4 * k; };
    for (int k = 1; k < entries; ++k) body[4 * k + 2] = static_cast<uint8_t>(4 * six(k));
    body[0] = 252;
    body.insert(body.end(), c.data.begin(), c.data.end());
    put_file("R.BMP", bmp_bytes(h, body));
    auto colour = [&](int k) {
      if (k == 0) return rgb15(0, 0, 31);
      return rgb15(six(k) / 2, 0, 0);
    };
    set_fill_colour(kUntouched);
    graph::bar(0, 0, 20, 20);
    show_bmp(0, 0, bmp_copy, "R.BMP", 0);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 9; ++j) {
        const int line = 3 - i;
        const bool drawn = c.rows[i][0] != kNot && j < 8;
        ASSERT_EQ(graph::get_pixel(j, line), drawn ? colour(c.rows[i][j]) : kUntouched)
            << "row " << i << " pixel " << j;
      }
    EXPECT_EQ(graph::get_pixel(0, 4), kUntouched);
  }
}

// The colour fields of 16- and 32-bit pixels to the screen's 5 bits.
TEST_F(BmpDraw, MaskedComponentsTakeTheTopFiveBits) {
  struct Case {
    uint32_t pixel, mask;
    uint16_t want;
  } cases[] = {
      {0x7C00, 0x7C00, 31}, {0x0400, 0x7C00, 1},        // 5 bits as they are
      {0x07E0, 0x07E0, 31}, {0x0400, 0x07E0, 16},       // 6 bits: the top five
      {0x00123456, 0x00FF0000, 0x12 >> 3}, {0xFF000000, 0xFF000000, 31},
      {0x5, 0x7, 22}, {0x1, 0x1, 31}, {0x0, 0x1, 0},    // narrow fields repeat their bits
      {0xFFFF, 0, 0},                                   // no field at all
      {0xFFFFFFFF, 0xFFFFFFFF, 31},
  };
  for (const Case& c : cases)
    EXPECT_EQ(masked_component(c.pixel, c.mask), c.want) << std::hex << c.pixel << " " << c.mask;
}

// 16- and 32-bit pixels by masks in the header, after the 40-byte header,
// or the usual ones; 5/5/5 masks draw what the plain 16-bit file draws.
TEST_F(BmpDraw, MaskedPixelFiles) {
  const uint16_t plain[4] = {0x7FFF, 0x1234, 0x0421, 0x5A5A};
  auto file = [](uint16_t bits, uint32_t compression, uint32_t info_size,
                 std::vector<uint32_t> masks, std::vector<uint32_t> pixels) {
    BmpHeader h = make_bmp_header(bits, 4, 0);
    h.compression = compression;
    h.info_size = info_size;
    h.data_offset = kBmpHeaderSize + (info_size - 40) + 4 * static_cast<uint32_t>(masks.size());
    std::vector<uint8_t> body(h.data_offset - kBmpHeaderSize, 0);
    for (size_t k = 0; k < masks.size(); ++k)
      for (int b = 0; b < 4; ++b) body[4 * k + b] = static_cast<uint8_t>(masks[k] >> (8 * b));
    for (uint32_t v : pixels)
      for (int b = 0; b < bits / 8; ++b) body.push_back(static_cast<uint8_t>(v >> (8 * b)));
    return bmp_bytes(h, body);
  };
  auto r565 = [](uint16_t v) { return static_cast<uint32_t>(((v >> 10) & 31) << 11 | ((v >> 5) & 31) << 6 | (v & 31)); };
  auto x888 = [](uint16_t v) { return static_cast<uint32_t>(((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3); };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"5/5/5 after the 40-byte header", file(16, 3, 40, {0x7C00, 0x3E0, 0x1F}, {plain[0], plain[1], plain[2], plain[3]})},
      {"5/6/5 in a larger header", file(16, 3, 124, {0xF800, 0x7E0, 0x1F, 0}, {r565(plain[0]), r565(plain[1]), r565(plain[2]), r565(plain[3])})},
      {"8/8/8 with alpha", file(32, 3, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {x888(plain[0]) | 0x80000000u, x888(plain[1]), x888(plain[2]), x888(plain[3])})},
      {"32 bits without masks", file(32, 0, 40, {}, {x888(plain[0]), x888(plain[1]), x888(plain[2]), x888(plain[3])})},
      {"all-zero masks mean the usual ones", file(32, 3, 40, {0, 0, 0}, {x888(plain[0]), x888(plain[1]), x888(plain[2]), x888(plain[3])})},
      {"blue and red swapped", file(32, 3, 40, {0xFF, 0xFF00, 0xFF0000}, {x888(rgb15(plain[0] & 31, (plain[0] >> 5) & 31, plain[0] >> 10)), x888(rgb15(plain[1] & 31, (plain[1] >> 5) & 31, plain[1] >> 10)), x888(rgb15(plain[2] & 31, (plain[2] >> 5) & 31, plain[2] >> 10)), x888(rgb15(plain[3] & 31, (plain[3] >> 5) & 31, plain[3] >> 10))})},
  };
  put_file("P.BMP", file16(4, 0, {{plain[0], plain[1], plain[2], plain[3]}}));
  graph::clear_device();
  show_bmp(0, 0, bmp_copy, "P.BMP", 0);
  std::vector<uint16_t> want;
  for (int j = 0; j < 4; ++j) want.push_back(graph::get_pixel(j, 0));
  ASSERT_EQ(want, std::vector<uint16_t>(plain, plain + 4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_file("M.BMP", c.bytes);
    graph::clear_device();
    show_bmp(0, 0, bmp_copy, "M.BMP", 0);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(graph::get_pixel(j, 0), want[j]) << j;
    EXPECT_EQ(graph::get_pixel(0, 1), 0);
  }
}

// Damaged and lying files: drawn as far as they go, never beyond.
TEST_F(BmpDraw, DamagedFilesDrawWhatTheyHold) {
  auto row = [](int w, uint16_t v) { return std::vector<uint16_t>(static_cast<size_t>(w), v); };
  auto good = file16(4, 2, {row(4, 0x11), row(4, 0x22), row(4, 0x33)});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::pair<int, uint16_t>> lines;  // line → colour of pixel (0, line); others black
  };
  auto with = [&](auto edit) {
    auto b = good;
    BmpHeader h = decode_bmp_header(b.data(), b.size());
    edit(h);
    encode_bmp_header(h, b.data());
    return b;
  };
  std::vector<Case> cases{
      {"whole", good, {{2, 0x11}, {1, 0x22}, {0, 0x33}}},
      {"cut inside the second row", std::vector<uint8_t>(good.begin(), good.begin() + 54 + 8 + 3), {{2, 0x11}, {1, 0x22}}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 54), {}},
      {"half a header", std::vector<uint8_t>(good.begin(), good.begin() + 30), {}},
      {"empty", {}, {}},
      {"data offset past the end", with([](BmpHeader& h) { h.data_offset = 100000; }), {}},
      {"data offset 0xFFFFFFFF", with([](BmpHeader& h) { h.data_offset = 0xFFFFFFFF; }), {}},
      {"width 0", with([](BmpHeader& h) { h.width = 0; }), {}},
      {"negative width", with([](BmpHeader& h) { h.width = -4; }), {}},
      {"huge width", with([](BmpHeader& h) { h.width = 0x7FFFFFFF; }), {{2, 0x11}}},
      {"huge height", with([](BmpHeader& h) { h.height_field = 0x7FFFFFFF; }), {}},
      {"negative height", with([](BmpHeader& h) { h.height_field = -3; }), {}},
      // Read as 8/8/8 pixels: 1½ rows.
      {"32 bits", with([](BmpHeader& h) { h.bits = 32; }), {{2, rgb15(0x11 >> 3, 0, 0x11 >> 3)}, {1, rgb15(0x33 >> 3, 0, 0x33 >> 3)}}},
      {"0 bits", with([](BmpHeader& h) { h.bits = 0; }), {}},
      {"7 bits", with([](BmpHeader& h) { h.bits = 7; }), {}},
      {"compression 2", with([](BmpHeader& h) { h.compression = 2; }), {}},
      // No room for masks before the pixels: the usual 5/5/5.
      {"compression 3 without masks", with([](BmpHeader& h) { h.compression = 3; }), {{2, 0x11}, {1, 0x22}, {0, 0x33}}},
      {"run-length on 16 bits", with([](BmpHeader& h) { h.compression = 1; }), {}},
      {"palette offset below the header", with([](BmpHeader& h) { h.bits = 8; h.data_offset = 10; }), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    graph::clear_device();
    put_file("X.BMP", c.bytes);
    show_bmp(0, 0, bmp_copy, "X.BMP", 0);
    if (std::string(c.what) == "palette offset below the header") continue;  // drawn from offset 10: no rule
    for (int y = 0; y < 6; ++y) {
      uint16_t want = 0;
      for (auto [line, v] : c.lines)
        if (line == y) want = v;
      EXPECT_EQ(graph::get_pixel(0, y), want) << "line " << y;
    }
    if (std::string(c.what) == "huge width") {
      EXPECT_EQ(graph::get_pixel(3, 2), 0x11);  // what the file holds of the first row
      EXPECT_EQ(graph::get_pixel(4, 2), 0x22);  // the next rows' bytes, as far as the file goes
      EXPECT_EQ(graph::get_pixel(12, 2), 0);
    }
  }
}

// The fuzz target's seed files, each with its 4-byte prefix of placement,
// operation and special value: nothing lands outside the columns the
// picture's width allows or below the line its height field names (turned:
// the right-hand columns), and an unknown operation draws nothing.
TEST_F(BmpDraw, FuzzSeedsStayInsideThePicturesPlace) {
  static const int16_t xs[] = {0, -3, 5, 600, -700, 637, 320, -1};
  static const int16_t ys[] = {0, -10, 100, 470, -480, 479, 1, 300};
  static const int16_t ops[] = {0, 1, 2, 3, 4, 5, 10, 11, 7, -1};
  static const uint8_t specials[] = {0, 1, 254, 255};
  int seeds = 0, drawn = 0;
  for (const auto& e : fs::directory_iterator(fs::path(STATION_SOURCE_DIR) / "fuzz" / "corpus" / "show_bmp")) {
    SCOPED_TRACE(e.path().filename().string());
    auto d = read_host_file(e.path());
    ASSERT_GE(d.size(), 4u);
    std::vector<uint8_t> f(d.begin() + 4, d.end());
    put_file("F.BMP", f);
    const int x = xs[d[0] % 8], y = ys[d[1] % 8], op = ops[d[2] % 10], special = specials[d[3] % 4];
    const BmpHeader h = decode_bmp_header(f.data(), f.size());
    graph::clear_device();
    show_bmp(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(op), "F.BMP", static_cast<uint8_t>(special));
    const auto& px = graph::visible_pixels();
    int lit = 0, outside = 0;
    for (int line = 0; line < 480; ++line)
      for (int col = 0; col < 640; ++col) {
        if (px[size_t(line) * 640 + size_t(col)] == 0) continue;
        ++lit;
        bool in = special == kBmpTurned ? col > 640 - int64_t{h.width}
                                        : col >= x && col < x + int64_t{h.width} && line <= y + int64_t{h.height_field};
        outside += !in;
      }
    EXPECT_EQ(outside, 0);
    if (special != kBmpTurned && (op == 7 || op == -1)) {
      EXPECT_EQ(lit, 0);
    }
    drawn += lit > 0;
    ++seeds;
  }
  EXPECT_GE(seeds, 8);
  EXPECT_GE(drawn, 3);
}

TEST_F(BmpDraw, MissingFileLeavesEverythingAlone) {
  core.abort_flag = true;
  core.key_ch = 'x';
  show_bmp(0, 0, bmp_copy, "NONE.BMP", 0);
  EXPECT_TRUE(core.abort_flag);
  EXPECT_EQ(core.key_ch, 'x');
}

TEST_F(BmpDraw, EscStopsAndClearsUnlessTheCallerKeepsTheScreen) {
  auto rows = rows_bottom_first(8, 20, [](int, int) { return uint16_t{0x0421}; });
  put_file("K.BMP", file16(8, 19, rows));
  for (uint8_t special : {0, 255, 254}) {
    SCOPED_TRACE(int(special));
    fill_screen(0x7FFF);
    key("Esc");
    show_bmp(0, 100, bmp_copy, "K.BMP", special);
    EXPECT_TRUE(core.abort_flag);
    if (special == 0) {
      EXPECT_EQ(graph::get_pixel(0, 119), 0);  // cleared
    } else if (special == 255) {
      // The Esc row is still drawn; the rows above it never are.
      EXPECT_EQ(graph::get_pixel(0, 119), 0x0421);
      EXPECT_EQ(graph::get_pixel(0, 118), 0x7FFF);
    } else {
      EXPECT_EQ(graph::get_pixel(639, 0), 0x0421);
      EXPECT_EQ(graph::get_pixel(639, 1), 0x7FFF);
    }
  }
  // Space pauses; q carries on to the end.
  fill_screen(0x7FFF);
  key("Space");
  type("xq");
  show_bmp(0, 100, bmp_copy, "K.BMP", 0);
  EXPECT_FALSE(core.abort_flag);
  EXPECT_EQ(graph::get_pixel(0, 100), 0x0421);
  EXPECT_FALSE(pc::key_waiting());
}

TEST_F(BmpDraw, EightBitPaletteReachesTheDisplayRegisters) {
  write_host_text(dir / "PAL.BGI", "PCGRAPH DRIVER 1\ncolours 256\nmode 0 640 480\n");
  graph::close();
  graph::start(graph::register_driver("PAL.BGI"), 0);
  ASSERT_EQ(graph::result(), graph::grOk);
  BmpHeader h = make_bmp_header(8, 4, 0);
  std::vector<uint8_t> body(1024, 0);
  body[4 * 7 + 0] = 40;   // blue
  body[4 * 7 + 1] = 160;  // green
  body[4 * 7 + 2] = 252;  // red
  body.insert(body.end(), {7, 7, 7, 7});
  put_file("P8.BMP", bmp_bytes(h, body));
  show_bmp(0, 0, bmp_copy, "P8.BMP", 0);
  const uint32_t shown = graph::to_rgb888(7);
  // The same register set by hand to the 6-bit values 63, 40, 10.
  pc::bios_set_dac_block(0, std::vector<uint8_t>(3 * 256, 0));
  ASSERT_NE(graph::to_rgb888(7), shown);
  pc::bios_set_dac_block(7, {63, 40, 10});
  EXPECT_EQ(graph::to_rgb888(7), shown);
}

}  // namespace
}  // namespace vorda::test
