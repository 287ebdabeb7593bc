// The BMP layout, palettes and pixel conversions as bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "files/bmp.h"

namespace vorda {
namespace {

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

TEST(BmpLayout, SixteenBitScreenHeaderFieldByField) {
  uint8_t b[kBmpHeaderSize];
  encode_bmp_header(make_bmp_header(16, 640, 479), b);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(le32(b + 2), 54u + 1280u * 479u);  // one row short of the real length
  EXPECT_EQ(le32(b + 6), 0u);
  EXPECT_EQ(le32(b + 10), 54u);
  EXPECT_EQ(le32(b + 14), 40u);
  EXPECT_EQ(le32(b + 18), 640u);
  EXPECT_EQ(le32(b + 22), 479u);
  EXPECT_EQ(le16(b + 26), 1);
  EXPECT_EQ(le16(b + 28), 16);
  EXPECT_EQ(le32(b + 30), 0u);
  EXPECT_EQ(le32(b + 34), 1280u * 479u);
  for (int off = 38; off < 54; off += 4) EXPECT_EQ(le32(b + off), 0u) << off;
}

TEST(BmpLayout, DataOffsetAndImageSizePerDepth) {
  struct Case {
    uint16_t bits;
    int32_t width, height_field;
    uint32_t offset, image;
  } cases[] = {
      {8, 640, 479, 1078, 640 * 479},
      {24, 640, 479, 54, 1920 * 479},
      {16, 636, 99, 54, 1272 * 99},
      // Rows are whole 32-bit words even where the station never writes such widths.
      {8, 162, 10, 1078, 164 * 10},
      {24, 162, 10, 54, 488 * 10},
  };
  for (const auto& c : cases) {
    BmpHeader h = make_bmp_header(c.bits, c.width, c.height_field);
    EXPECT_EQ(h.data_offset, c.offset) << c.bits << " " << c.width;
    EXPECT_EQ(h.image_size, c.image) << c.bits << " " << c.width;
    EXPECT_EQ(h.file_size, c.offset + c.image);
  }
}

TEST(BmpLayout, HeaderRoundTripsAndShortInputReadsZero) {
  BmpHeader h = make_bmp_header(24, 123, -7);
  h.compression = 1;
  h.colours_used = 0xDEADBEEF;
  uint8_t b[kBmpHeaderSize];
  encode_bmp_header(h, b);
  BmpHeader back = decode_bmp_header(b, sizeof b);
  EXPECT_EQ(back.width, 123);
  EXPECT_EQ(back.height_field, -7);
  EXPECT_EQ(back.bits, 24);
  EXPECT_EQ(back.compression, 1u);
  EXPECT_EQ(back.colours_used, 0xDEADBEEFu);

  BmpHeader cut = decode_bmp_header(b, 20);  // ends inside the width field
  EXPECT_EQ(cut.signature[0], 'B');
  EXPECT_EQ(cut.data_offset, h.data_offset);
  EXPECT_EQ(cut.width, 123 & 0xFFFF);
  EXPECT_EQ(cut.height_field, 0);
  EXPECT_EQ(cut.bits, 0);
}

TEST(BmpLayout, RowBytes) {
  EXPECT_EQ(bmp_row_bytes(16, 640), 1280);
  EXPECT_EQ(bmp_row_bytes(16, 3), 8);
  EXPECT_EQ(bmp_row_bytes(24, 5), 16);
  EXPECT_EQ(bmp_row_bytes(8, 5), 8);
  EXPECT_EQ(bmp_row_bytes(4, 5), 4);
  EXPECT_EQ(bmp_row_bytes(1, 33), 8);
  EXPECT_EQ(bmp_row_bytes(16, 0), 0);
  EXPECT_EQ(bmp_row_bytes(16, -5), 0);
  EXPECT_EQ(bmp_row_bytes(24, 0x7FFFFFFF), (24LL * 0x7FFFFFFF + 31) / 32 * 4);
}

TEST(BmpPalettes, GrayAutosavePaletteQuarters) {
  auto p = gray_autosave_palette();
  auto entry = [&](int e) { return std::array<int, 4>{p[4 * e], p[4 * e + 1], p[4 * e + 2], p[4 * e + 3]}; };
  // blue, green, red, 0
  EXPECT_EQ(entry(0), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(entry(31), (std::array<int, 4>{124, 124, 124, 0}));
  EXPECT_EQ(entry(62), (std::array<int, 4>{248, 248, 248, 0}));
  EXPECT_EQ(entry(63), (std::array<int, 4>{252, 252, 252, 0}));
  EXPECT_EQ(entry(64), (std::array<int, 4>{0, 3, 3, 0}));
  EXPECT_EQ(entry(127), (std::array<int, 4>{0, 255, 255, 0}));
  EXPECT_EQ(entry(128 + 10), (std::array<int, 4>{0, 43, 0, 0}));
  EXPECT_EQ(entry(192 + 63), (std::array<int, 4>{255, 0, 0, 0}));
}

TEST(BmpPalettes, ColourCubeInFileAndInMemory) {
  auto p = colour_cube_palette();
  auto bgr = [&](int e) { return std::array<int, 3>{p[4 * e], p[4 * e + 1], p[4 * e + 2]}; };
  EXPECT_EQ(bgr(0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(bgr(251), (std::array<int, 3>{220, 240, 220}));  // r 5, g 6, b 5
  EXPECT_EQ(bgr(42 * 2 + 6 * 3 + 4), (std::array<int, 3>{176, 120, 88}));
  EXPECT_EQ(bgr(252), (std::array<int, 3>{60, 60, 60}));
  EXPECT_EQ(bgr(253), (std::array<int, 3>{124, 124, 124}));
  EXPECT_EQ(bgr(254), (std::array<int, 3>{188, 188, 188}));
  EXPECT_EQ(bgr(255), (std::array<int, 3>{252, 252, 252}));
  for (int e = 0; e < 256; ++e) EXPECT_EQ(p[4 * e + 3], 0) << e;

  bmp.reset();
  fill_cube_palette();
  for (int e = 0; e < 256; ++e)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(bmp.palette[e][c] * 4, p[4 * e + 2 - c]) << e << " " << c;
}

TEST(BmpPixels, EightAndTwentyFourBitConversions) {
  uint8_t b[3];
  EXPECT_EQ(cube_index(0x7FFF), 251);
  to_bgr24(0x7FFF, b);
  EXPECT_EQ((std::array<int, 3>{b[0], b[1], b[2]}), (std::array<int, 3>{248, 248, 248}));
  EXPECT_EQ(cube_index(0), 0);
  to_bgr24(0, b);
  EXPECT_EQ((std::array<int, 3>{b[0], b[1], b[2]}), (std::array<int, 3>{0, 0, 0}));

  // Pure components land on their own axis of the cube and the right byte.
  EXPECT_EQ(cube_index(0x7C00), 42 * 5);  // red
  EXPECT_EQ(cube_index(0x03E0), 6 * 6);   // green
  EXPECT_EQ(cube_index(0x001F), 5);       // blue
  to_bgr24(0x7C00, b);
  EXPECT_EQ((std::array<int, 3>{b[0], b[1], b[2]}), (std::array<int, 3>{0, 0, 248}));
  to_bgr24(0x0001 | (2 << 5) | (3 << 10), b);
  EXPECT_EQ((std::array<int, 3>{b[0], b[1], b[2]}), (std::array<int, 3>{8, 16, 24}));
  // Reading 24 bits back gives the screen colour.
  for (uint16_t v : {0x0000, 0x7FFF, 0x1234, 0x4321, 0x03E0})
    EXPECT_EQ(from_bgr24((to_bgr24(v, b), b)), v) << v;
}

TEST(BmpPixels, GrayWeights) {
  EXPECT_EQ(gray_of(0x7FFF), 0x7FFF);
  EXPECT_EQ(gray_of(0x7C00), (9 << 10) | (9 << 5) | 9);    // 30 × 31 / 100
  EXPECT_EQ(gray_of(0x03E0), (18 << 10) | (18 << 5) | 18); // 59 × 31 / 100
  EXPECT_EQ(gray_of(0x001F), (3 << 10) | (3 << 5) | 3);    // 11 × 31 / 100
}

}  // namespace
}  // namespace vorda
