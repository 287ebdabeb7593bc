// The viewing aids: the zoom, the XY net, the colour scale, the font help.
#include "transmit/aids.h"
#include "transmit/screens_fixture.h"
#include "viewers/draw.h"

namespace transmit_test {
namespace {

using vorda::average_colour;

uint16_t pattern(int x, int y) { return vorda::test::pattern_pixel(x, y); }
uint16_t px(int x, int y) { return pc::graph::get_pixel(x, y); }

// Every source pixel on an even row and column, the averages between.
void expect_enlarged(int x0, int y0, int rows) {
  for (int i : {0, 1, rows / 2, rows - 2})
    for (int j : {0, 5, 160, 318}) {
      SCOPED_TRACE(std::to_string(j) + "," + std::to_string(i));
      const uint16_t a = pattern(x0 + j, y0 + i), right = pattern(x0 + j + 1, y0 + i);
      const uint16_t below = pattern(x0 + j, y0 + i + 1);
      ASSERT_EQ(px(2 * j, 2 * i), a);
      ASSERT_EQ(px(2 * j + 1, 2 * i), average_colour(a, right));
      ASSERT_EQ(px(2 * j, 2 * i + 1), average_colour(a, below));
    }
}

TEST_F(ScreensTest, ZoomEnlargesTheWindow) {
  paint(0, 0, 640, 480, pattern);
  keys_at({{0.5, "x"}});
  vorda::zoom_window(0, 0, 320, 240, false);
  expect_enlarged(0, 0, 240);
  // The last column and row repeat their pixels.
  EXPECT_EQ(px(639, 10), pattern(319, 5));
  EXPECT_EQ(px(20, 479), pattern(10, 239));
  // Not quiet: no wait for the key.
  EXPECT_LT(pc::now_seconds(), 0.5);
}

// A range that starts below row 0 is taken whole before any row is
// written: the fax screens' rows 5..239 of the window, and the receive
// screens' lower picture, rows 240..479 (a range below the window keeps
// 240 rows, counted from its first).
TEST_F(ScreensTest, ZoomOfARangeFurtherDown) {
  struct Case { int top, bottom, rows; };
  for (const Case c : {Case{5, 240, 235}, Case{240, 479, 240}, Case{240, 600, 240}}) {
    SCOPED_TRACE(c.top);
    paint(0, 0, 640, 480, pattern);
    vorda::zoom_window(0, static_cast<int16_t>(c.top), 320, static_cast<int16_t>(c.bottom), false);
    expect_enlarged(0, c.top, c.rows);
    EXPECT_EQ(px(100, 2 * c.rows - 1), pattern(50, c.top + c.rows - 1));
    if (c.rows < 240) {
      EXPECT_EQ(px(100, 2 * c.rows), vorda::kBlack);
    }
  }
}

// Quiet: after the work the zoom waits for a key and leaves it pending;
// without the hint texts. Esc during the work stops it.
TEST_F(ScreensTest, ZoomQuietWaitsForAKey) {
  paint(0, 0, 640, 480, pattern);
  keys_at({{2.0, "x"}});
  vorda::zoom_window(0, 0, 320, 239, true);
  EXPECT_GE(pc::now_seconds(), 2.0);
  EXPECT_TRUE(pc::key_waiting());
  expect_enlarged(0, 0, 240);

  paint(0, 0, 640, 480, pattern);
  pc::push_key(*pc::key_pair_for("Esc", false));
  vorda::zoom_window(0, 0, 320, 239, true);
  EXPECT_FALSE(pc::key_waiting());
  EXPECT_EQ(px(2 * 5, 2 * 239), pattern(5, 239));  // the bottom row was done
  EXPECT_EQ(px(10, 0), pattern(10, 0));              // the rest was not
}

TEST_F(ScreensTest, ZoomHintTexts) {
  // Shown while it works: seen on a window of one row, which leaves them.
  vorda::zoom_window(0, 0, 319, 0, false);
  int lit = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 350; x < 350 + 9 * 24; ++x) lit += px(x, y) == vorda::kWhite;
  EXPECT_GT(lit, 200);  // "Return to" in size 3
}

TEST_F(ScreensTest, XyNet) {
  struct Case { int16_t w, h; int label_x, label_y; };
  // The x values go under the net only for a height of 240 (colour SSTV);
  // the B/W SSTV net of 239 rows has them at the bottom, as the whole screen.
  for (const Case c : {Case{320, 240, 330, 242}, Case{320, 239, 330, 462}, Case{640, 480, 613, 462}}) {
    SCOPED_TRACE(c.w);
    paint(0, 0, 640, 480, pattern);
    keys_at({{1.0, "x"}});
    vorda::show_xy_net(c.w, c.h);
    EXPECT_TRUE(pc::key_waiting());
    EXPECT_EQ(px(50, 20), vorda::kBlack);
    EXPECT_EQ(px(51, 20), vorda::kWhite);
    EXPECT_EQ(px(20, 200), vorda::kBlack);
    EXPECT_EQ(px(20, 201), vorda::kWhite);
    EXPECT_EQ(px(49, 20), pattern(49, 20));
    EXPECT_TRUE(shows(c.label_x, 96, "100"));
    EXPECT_TRUE(shows(138, c.label_y, "150"));
    if (c.w == 320) {  // nothing beyond w
      EXPECT_EQ(px(400, 20), pattern(400, 20));
    }
    pc::read_key_extended();
  }
}

TEST_F(ScreensTest, ColourScale) {
  keys_at({{1.0, "x"}});
  vorda::show_colour_scale();
  EXPECT_TRUE(pc::key_waiting());
  struct Swatch { int k; uint16_t r, g, b; };
  const Swatch swatches[] = {{0, 0, 0, 0},    {1, 0, 0, 6},    {6, 0, 5, 0},     {43, 6, 0, 6},
                             {249, 30, 30, 18}, {250, 5, 5, 5}, {255, 30, 30, 30}};
  for (const Swatch& s : swatches) {
    SCOPED_TRACE(s.k);
    const int x = 40 * (s.k % 16), y = 480 - 224 + 14 * (s.k / 16);
    EXPECT_EQ(vorda::colour_scale_colour(s.k), vorda::rgb15(s.r, s.g, s.b));
    EXPECT_EQ(px(x + 38, y + 12), vorda::rgb15(s.r, s.g, s.b));
  }
  // The numbers: dark on the light swatches, light on the dark.
  EXPECT_TRUE(shows(8, 480 - 222, "  0"));
  EXPECT_EQ(colour_at(8, 480 - 222, 24), vorda::kWhite);
  EXPECT_TRUE(vorda::test::FilesTest::shows_text(
      [] {
        std::vector<uint16_t> shot = pc::graph::visible_pixels();
        const uint16_t light = vorda::colour_scale_colour(255);
        for (uint16_t& v : shot) v = v == light ? 0 : 1;
        return shot;
      }(),
      40 * 15 + 8, 480 - 222 + 14 * 15, "255"));
}

TEST_F(ScreensTest, FontHelp) {
  paint(0, 0, 640, 480, pattern);
  auto shot = snap_at({pc::now_seconds() + 0.5});
  keys_at({{1.0, "x"}});
  vorda::show_font_help();
  ASSERT_EQ(shot->shots.size(), 1u);
  EXPECT_TRUE(shows_text(shot->shots[0], 400, 280, "First ciffer in textfont is"));
  EXPECT_TRUE(shows_text(shot->shots[0], 400, 290, "font number and second ciffer"));
  EXPECT_TRUE(shows_text(shot->shots[0], 400, 300, "is text size."));
  // The samples in their fonts: something drawn on each of their rows.
  for (int y : {280, 320, 350, 380, 410}) {
    int lit = 0;
    for (int yy = y; yy < y + 16; ++yy)
      for (int x = 1; x < 300; ++x) lit += shot->shots[0][static_cast<size_t>(yy) * 640 + static_cast<size_t>(x)] != 0;
    EXPECT_GT(lit, 50) << y;
  }
  EXPECT_TRUE(pc::key_waiting());
  for (int y = 240; y < 480; y += 37) EXPECT_EQ(px(123, y), vorda::kBlack);  // cleared again
  EXPECT_EQ(px(123, 200), pattern(123, 200));
}

}  // namespace
}  // namespace transmit_test
