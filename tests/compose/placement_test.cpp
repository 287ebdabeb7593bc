// Pictures placed scaled, in 3D, turned, and the 3D mixes of the two
// halves of the screen.
#include "compose_fixture.h"

namespace vorda::test {
namespace {

namespace graph = pc::graph;

// A colour for every pixel of a picture: column in blue and red, row in green.
uint16_t cell(int x, int y) {
  return static_cast<uint16_t>(((x >> 5) & 31) << 10 | (y & 31) << 5 | (x & 31));
}

class Placement : public ComposeTest {};

TEST_F(Placement, HalfSizeRowsAndColumns) {
  // 320 × 240 with a height field of 240: at 50 % the rows o = 1..119 land
  // at y = 120 − o, each trunc(319 × 0.5) − 2 = 157 pixels wide.
  put_bmp("P.BMP", 24, 320, 240, [](int x, int y) { return static_cast<uint16_t>(cell(x, y) | 0x4000); }, 240);
  place_scaled(0, 0, 0, "P.BMP%50", 255);
  EXPECT_EQ(lit_box(0, 0, 639, 479).y1, 1);
  EXPECT_EQ(lit_box(0, 0, 639, 479).y2, 119);
  EXPECT_EQ(lit_box(0, 0, 639, 479).x2, 156);
  int wrong = 0;
  for (int o = 1; o <= 119; ++o)
    for (int k = 0; k < 157; ++k)
      // The first file row with that o is i = 2o (file rows count from the
      // bottom: picture row 239 − 2o); the last column written to k is 2k + 1.
      wrong += px(k, 120 - o) != (cell(2 * k + 1, 239 - 2 * o) | 0x4000);
  EXPECT_EQ(wrong, 0);
}

TEST_F(Placement, ScaledMethods) {
  // Columns alternate black and a colour; the screen below is gray 16.
  auto f = [](int x, int) { return x % 2 ? uint16_t{rgb15(20, 10, 5)} : uint16_t{0}; };
  put_bmp("M.BMP", 16, 40, 20, f);
  const uint16_t under = rgb15(16, 16, 16);
  const uint16_t g = gray_of(rgb15(20, 10, 5));
  struct Case {
    uint16_t method;
    uint16_t black_shows, colour_shows;
  };
  for (const Case c : {Case{0, 0, rgb15(20, 10, 5)}, Case{2, under, static_cast<uint16_t>(under | rgb15(20, 10, 5))},
                       Case{5, under, rgb15(20, 10, 5)}, Case{6, 1057, rgb15(20, 10, 5)}, Case{0xB, under, g},
                       Case{0xA, static_cast<uint16_t>(~gray_of(0)), static_cast<uint16_t>(~g)}}) {
    SCOPED_TRACE(c.method);
    fill_screen(under);
    // 99 %: every column lands one place lower than itself, so both kinds stay.
    place_scaled(100, 100, c.method, "M.BMP%99", 255);
    int black_col = -1, colour_col = -1;
    for (int k = 0; k < 10; ++k) {
      // Position trunc(m × 0.99) = m − 1 for m ≥ 1: position k shows column k + 1.
      ((k + 1) % 2 ? colour_col : black_col) = k;
    }
    EXPECT_EQ(px(100 + black_col, 110), c.black_shows);
    EXPECT_EQ(px(100 + colour_col, 110), c.colour_shows);
  }
}

TEST_F(Placement, SizeZeroAndMissingFiles) {
  put_bmp("Z.BMP", 16, 40, 20, [](int, int) { return uint16_t{0x7FFF}; });
  for (const char* name : {"Z.BMP%0", "Z.BMP%", "Z.BMP%0~90", "Z.BMP%0(3)"}) {
    SCOPED_TRACE(name);
    place_scaled(0, 0, 0, name, 255);
    place_rotated(100, 100, 0, name, 255);
    place_3d_scaled(0, 0, 0, name);
    EXPECT_TRUE(screen_black());
  }
  EXPECT_EQ(placement_file("NONE.BMP%50"), "");
  put_bmp("RX/RAND.BMP", 16, 4, 4, [](int, int) { return uint16_t{1}; });
  EXPECT_EQ(placement_file("NONE.BMP%50"), "RX\\RAND.BMP");
  EXPECT_EQ(placement_file("z.bmp~5"), "z.bmp");
}

TEST_F(Placement, DepthShiftsRedAndGreen) {
  // 40 × 10, every column a different red, green and blue.
  auto f = [](int x, int y) { return rgb15(static_cast<uint16_t>(x % 32), static_cast<uint16_t>((x + 7) % 32), static_cast<uint16_t>(y + 1)); };
  put_bmp("D.BMP", 24, 40, 10, f);
  place_3d(0, 0, 0, "D.BMP(3)");
  // q = 39: the put row is columns 3 .. 30 of the output, q − 11 = 28 pixels.
  EXPECT_EQ(lit_box(0, 0, 639, 479).x2, 27);
  for (int k : {0, 5, 27}) {
    const int m = k + 3;
    EXPECT_EQ(px(k, 4), rgb15(static_cast<uint16_t>((m - 3) % 32), static_cast<uint16_t>((m + 3 + 7) % 32), 5)) << k;
  }
  graph::clear_device();
  place_3d(0, 0, 0, "D.BMP(-3)");
  EXPECT_EQ(px(5, 4), rgb15(11, (5 + 7) % 32, 5));  // red from the right, green from the left

  // Plotting methods start at output column 0; a column before the row gives 0.
  graph::clear_device();
  place_3d(0, 0, 5, "D.BMP(3)");
  EXPECT_EQ(px(0, 4), rgb15(0, 10, 5));
  EXPECT_EQ(lit_box(0, 0, 639, 479).x2, 27);  // k = 0 .. q − 4D

  // 4D beyond the visible width: nothing.
  graph::clear_device();
  place_3d(0, 0, 0, "D.BMP(10)");
  place_3d(0, 0, 5, "D.BMP(-11)");
  EXPECT_TRUE(screen_black());
}

TEST_F(Placement, DepthWithSizeUsesTheWorkArea) {
  auto f = [](int x, int y) { return rgb15(static_cast<uint16_t>(x % 32), static_cast<uint16_t>(y % 32), 9); };
  put_bmp("S.BMP", 24, 40, 20, f);
  place_3d_scaled(100, 50, 0, "S.BMP(3)%50");
  // Scaled into (0, 240): w' = trunc(39 × 0.5) = 19, h' = 9; the window gets
  // columns 3 .. 13 of the shifted rows 240 .. 249.
  const Box window = lit_box(0, 0, 639, 239);
  EXPECT_EQ(window.x1, 100);
  EXPECT_EQ(window.x2, 110);
  EXPECT_EQ(window.y2, 59);  // row 249 of the work area was black: 1057 now
  for (int j = 1; j <= 8; ++j)
    for (int k = 0; k <= 10; ++k) ASSERT_EQ(px(100 + k, 50 + j), px(3 + k, 240 + j)) << j << "," << k;
  // The shifted picture stays in the work area: position k of a scaled row
  // held column 2k + 1 (red 2k + 1); red now comes from 3 positions left.
  for (int m = 3; m <= 16; ++m) EXPECT_EQ(rows::red(px(m, 245)), (2 * (m - 3) + 1) % 32) << m;
}

TEST_F(Placement, TurnedPictures) {
  // 21 × 11: half = 10, the rows counted from −5 (bottom) to 5 (top).
  auto dot = [](int x, int y) { return x == 0 && y == 0 ? uint16_t{0x7C00} : uint16_t{0x0010}; };
  put_bmp("T.BMP", 16, 21, 11, dot);
  place_rotated(200, 200, 0, "T.BMP~0", 255);
  // Every pixel is plotted as a 2 × 2 block (the last column as one): the
  // picture spans x 190..210 and y 195..206, each row's block covering the
  // row above's lower half.
  Box b = lit_box(0, 0, 639, 479);
  EXPECT_EQ(b.x1, 190);
  EXPECT_EQ(b.x2, 210);
  EXPECT_EQ(b.y1, 195);
  EXPECT_EQ(b.y2, 206);
  EXPECT_EQ(px(190, 195), 0x7C00);  // top-left pixel at (X − half, Y − 5)

  struct Case {
    const char* name;
    int x, y;  // where the top-left pixel goes
  };
  for (const Case c : {Case{"T.BMP~90", 205, 190}, Case{"T.BMP~270", 195, 210}, Case{"T.BMP~180", 210, 205}}) {
    SCOPED_TRACE(c.name);
    graph::clear_device();
    place_rotated(200, 200, 0, c.name, 255);
    const Box red = [&] {
      Box r;
      for (int y = 180; y <= 220; ++y)
        for (int x = 180; x <= 220; ++x)
          if (px(x, y) == 0x7C00) {
            r.x1 = std::min(r.x1, x);
            r.y1 = std::min(r.y1, y);
            r.x2 = std::max(r.x2, x);
            r.y2 = std::max(r.y2, y);
          }
      return r;
    }();
    ASSERT_FALSE(red.empty());
    EXPECT_LE(std::abs(red.x1 - c.x), 1);
    EXPECT_LE(std::abs(red.y1 - c.y), 1);
  }
  // 180 degrees plots one pixel per picture pixel.
  graph::clear_device();
  place_rotated(200, 200, 0, "T.BMP~180", 255);
  EXPECT_LE(count(0, 0, 639, 479, 0x0010) + count(0, 0, 639, 479, 0x7C00), 21 * 11);

  // Methods 5 and 6 with a turn: black picture pixels.
  put_bmp("B.BMP", 16, 11, 5, [](int x, int) { return x < 5 ? uint16_t{0} : uint16_t{0x03E0}; });
  fill_screen(0x1234);
  place_rotated(100, 100, 5, "B.BMP~0", 255);
  EXPECT_EQ(px(96, 100), 0x1234);
  EXPECT_EQ(px(103, 100), 0x03E0);
  place_rotated(100, 100, 6, "B.BMP~0", 255);
  EXPECT_EQ(px(96, 100), 1057);
}

TEST_F(Placement, EscStopsTheDrawing) {
  put_bmp("E.BMP", 24, 320, 240, [](int x, int y) { return static_cast<uint16_t>(cell(x, y) | 0x4000); });
  script({"Esc"}, 0, 0.00002);
  place_scaled(0, 0, 0, "E.BMP%90", 255);
  EXPECT_TRUE(core.abort_flag);
  EXPECT_EQ(core.key_ch, 0);
  const Box drawn = lit_box(0, 0, 639, 479);
  EXPECT_GT(drawn.y1, 150);  // only the bottom rows came before the key
  script({"Esc"}, 0, 0.00002);
  place_scaled(0, 0, 0, "E.BMP%90", 0);  // special 0 clears the screen afterwards
  EXPECT_TRUE(screen_black());
  script({"Space", "\"x\"", "Enter"}, 0, 0.00002);
  place_rotated(160, 120, 0, "E.BMP~10", 255);  // a pause and other keys draw on
  EXPECT_FALSE(core.abort_flag);
  EXPECT_NE(px(160, 120), 0);
}

TEST_F(Placement, MixesOfTheTwoHalves) {
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 325; ++x) {
      graph::put_pixel(x, y, rgb15(3, static_cast<uint16_t>(x % 32), static_cast<uint16_t>(y % 32)));
      graph::put_pixel(x, y + 240, rgb15(static_cast<uint16_t>((x + y) % 32), 30, 30));
    }
  const auto before = graph::visible_pixels();
  auto at = [&](int x, int y) { return before[size_t(y) * 640 + size_t(x)]; };
  mix_colour_3d();
  for (int x : {0, 17, 324})
    for (int y : {0, 100, 239})
      EXPECT_EQ(px(x, y), static_cast<uint16_t>((at(x, y + 240) & 0x7C00) | (at(x, y) & 0x3FF))) << x << "," << y;
  EXPECT_TRUE(lit_box(0, 240, 320, 479).empty());
  EXPECT_EQ(px(325, 0), 0);  // nothing beyond the 325 columns

  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) graph::put_pixel(x, y, before[size_t(y) * 640 + size_t(x)]);
  mix_bw_3d();
  const int g1 = rows::blue(gray_of(at(50, 60))), g2 = rows::blue(gray_of(at(50, 300)));
  EXPECT_EQ(px(50, 60), rgb15(static_cast<uint16_t>(g2), static_cast<uint16_t>(g1), static_cast<uint16_t>(g1)));

  // Random dots: the same generator state gives the same picture.
  std::vector<uint16_t> shots[2];
  for (auto& shot : shots) {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) graph::put_pixel(x, y, before[size_t(y) * 640 + size_t(x)]);
    seed_random(99);
    mix_random_dot();
    shot = graph::visible_pixels();
  }
  EXPECT_EQ(shots[0], shots[1]);
  EXPECT_TRUE(lit_box(0, 240, 320, 479).empty());
  int dots = 0;
  for (int x = 0; x <= 40; ++x) {
    const uint16_t v = px(x, 10);
    EXPECT_TRUE(v == 0 || v == 0x7FFF);
    dots += v == 0x7FFF;
  }
  EXPECT_GT(dots, 5);
  EXPECT_LT(dots, 36);
  // Where the window was not black the pattern repeats 31 columns on.
  EXPECT_EQ(px(80, 10), px(49, 10));
}

TEST_F(Placement, DepthsOfTheStationsAndForeignFiles) {
  // The same colours as a 16-bit, a 24-bit and an 8-bit (gray palette) file.
  auto f16 = [](int x, int y) { return cell(x, y); };
  put_bmp("A16.BMP", 16, 64, 16, f16);
  put_bmp("A24.BMP", 24, 64, 16, f16);
  place_scaled(0, 0, 0, "A16.BMP%50", 255);
  const auto shot16 = graph::visible_pixels();
  graph::clear_device();
  place_scaled(0, 0, 0, "A24.BMP%50", 255);
  EXPECT_EQ(graph::visible_pixels(), shot16);

  // 8 bits: the palette entry (6-bit gray k & 63) halved.
  put_bmp("A8.BMP", 8, 64, 16, [](int x, int) { return static_cast<uint16_t>(x); });
  graph::clear_device();
  place_rotated(100, 100, 0, "A8.BMP~0", 255);
  // half = 31: column 40 lands at x = 100 + 9.
  EXPECT_EQ(px(109, 100), rgb15(20, 20, 20));
}

}  // namespace
}  // namespace vorda::test
