// Colours, the block helpers and the screen image file.
#include "core_fixture.h"

namespace core_test {
namespace {

using vorda::rgb15;

// The cases sit at the edges of the range: from 41 to 42 green and blue fall back to 0 while red
// steps up to 6, and indices from 256 on are expected to give black.
TEST(Colours, PaletteIndexColours) {
  struct Case { uint16_t index; uint16_t r, g, b; };
  const Case cases[] = {{0, 0, 0, 0},      {41, 0, 30, 30},   {42, 6, 0, 0},
                        {250, 30, 30, 24}, {251, 5, 5, 11},   {255, 25, 25, 31},
                        {256, 0, 0, 0},    {1000, 0, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(vorda::palette_colour(c.index), rgb15(c.r, c.g, c.b)) << c.index;
  // Five bits per channel, red highest and bit 15 clear: 31 << 10 is 0x7C00, and 23 << 5 is 736,
  // or 0x02E0.
  EXPECT_EQ(rgb15(31, 31, 31), 0x7FFF);
  EXPECT_EQ(rgb15(31, 0, 0), 0x7C00);
  EXPECT_EQ(rgb15(0, 23, 0), 0x02E0);
}

class Screen : public CoreTest {};

TEST_F(Screen, ColourHelpersPerColourModel) {
  struct Case { const char* colours; uint16_t value; bool passed_on; };
  for (const Case& k : {Case{"32768", 0x7C1F, true}, Case{"65536", 0xF81F, true},
                        Case{"256", 0x0042, false}}) {
    SCOPED_TRACE(k.colours);
    start_graphics(k.colours);
    // Both colours start at 7, so a helper that leaves them alone, as expected with 256 colours,
    // can be told from one that sets them. The helpers return the value they were given in either
    // case.
    pc::graph::set_colour(7);
    pc::graph::set_fill_style(1, 7);
    EXPECT_EQ(vorda::RealDrawColor(k.value), k.value);
    EXPECT_EQ(vorda::RealFillColor(k.value), k.value);
    EXPECT_EQ(pc::graph::colour(), k.passed_on ? k.value : 7);
    EXPECT_EQ(pc::graph::fill_colour(), k.passed_on ? k.value : 7);
    vorda::close_graphics();
  }
}

TEST_F(Screen, GraphicsStartErrorEndsWithCodeOne) {
  vorda::config.bgidriver = "MISSING";
  vorda::register_driver(vorda::config.bgidriver);
  // The failed start halts the program; halt_code hands the exit code back, so the test can go on
  // to read the message left on the text screen.
  EXPECT_EQ(halt_code([] { vorda::open_graphics(); }), 1);
  EXPECT_EQ(pc::text::row_text(11).substr(0, 27), "Please run VORSET53.EXE !!!");
  EXPECT_EQ(pc::text::row_text(13).substr(0, 15), "Graphic error: ");
  EXPECT_FALSE(pc::graph::active());
}

TEST_F(Screen, OpenAndCloseGraphics) {
  start_graphics();
  EXPECT_TRUE(pc::graph::active());
  EXPECT_EQ(vorda::screen.max_colour, 32767u);
  EXPECT_EQ(vorda::screen.maxx, 639);
  EXPECT_EQ(vorda::screen.maxy, 479);
  vorda::close_graphics();
  EXPECT_FALSE(pc::graph::active());
}

// A row of distinct colours from x = 10 on, rows y0..y0+rows-1.
void draw_rows(int y0, int rows) {
  // y % 32 keeps green within its five bits, so row 100 gets green 4. The fixed blue of 3 keeps
  // each pixel above the black threshold of 1 that MoveBlockModes relies on.
  for (int y = y0; y < y0 + rows; ++y)
    for (int x = 10; x < 20; ++x)
      pc::graph::put_pixel(x, y, rgb15(static_cast<uint16_t>(x), static_cast<uint16_t>(y % 32), 3));
}

TEST_F(Screen, MoveBlockModes) {
  start_graphics();
  const uint16_t under = rgb15(0, 0, 9);
  // Repaints everything before each mode, since modes below 100 clear their source. The
  // destination row has one black hole at x = 301 to show which pixels count as free.
  auto prepare = [&] {
    pc::graph::clear_device();
    draw_rows(100, 3);
    pc::graph::put_pixel(12, 100, 0);  // a black source pixel
    pc::graph::put_pixel(13, 100, 1);  // and one at the "above 1" threshold
    for (int x = 300; x < 310; ++x) pc::graph::put_pixel(x, 200, x == 301 ? 0 : under);
  };
  // Recomputes what draw_rows painted at (x, y), so expected values don't depend on a source that
  // may already be cleared.
  auto src = [](int x, int y) { return static_cast<uint16_t>(rgb15(x, y % 32, 3)); };

  prepare();
  // Both corners are inclusive, and the last point is where the top left one lands: (14, 101) is 4
  // right and 1 down of it, so it arrives at (304, 301).
  vorda::move_block(10, 100, 19, 102, 300, 300, 0);  // a move: the source is cleared
  EXPECT_EQ(pc::graph::get_pixel(304, 301), src(14, 101));
  EXPECT_EQ(pc::graph::get_pixel(14, 101), 0);

  prepare();
  vorda::move_block(10, 100, 19, 100, 300, 200, 105);  // behind what is there; source kept
  EXPECT_EQ(pc::graph::get_pixel(300, 200), under);
  EXPECT_EQ(pc::graph::get_pixel(301, 200), src(11, 100));  // black destination filled
  EXPECT_EQ(pc::graph::get_pixel(14, 100), src(14, 100));

  prepare();
  vorda::move_block(10, 100, 19, 100, 300, 200, 5);  // the same, then the source cleared
  EXPECT_EQ(pc::graph::get_pixel(300, 200), under);
  EXPECT_EQ(pc::graph::get_pixel(301, 200), src(11, 100));
  EXPECT_EQ(pc::graph::get_pixel(14, 100), 0);

  prepare();
  vorda::move_block(10, 100, 19, 100, 300, 200, 205);  // over what is there; black is transparent
  EXPECT_EQ(pc::graph::get_pixel(300, 200), src(10, 100));
  EXPECT_EQ(pc::graph::get_pixel(302, 200), under);  // source 0
  EXPECT_EQ(pc::graph::get_pixel(303, 200), under);  // source 1
  EXPECT_EQ(pc::graph::get_pixel(10, 100), src(10, 100));

  prepare();
  pc::graph::put_pixel(15, 101, rgb15(31, 0, 0));
  vorda::move_block(10, 101, 19, 101, 300, 250, 11);  // gray
  // Pure red counts for 30 percent: 930 / 100 truncates to 9 for all three channels.
  const uint16_t l = (30 * 31) / 100;
  EXPECT_EQ(pc::graph::get_pixel(305, 250), rgb15(l, l, l));
  EXPECT_EQ(pc::graph::get_pixel(15, 101), 0);  // mode below 100 moves
  prepare();
  pc::graph::put_pixel(15, 101, rgb15(0, 31, 31));
  vorda::move_block(10, 101, 19, 101, 300, 250, 110);  // negative gray, a copy
  // Green and blue give (1829 + 341) / 100 = 21. The complement flips all 16 bits, so 0x56B5
  // becomes 0xA94A with bit 15 set; the cast drops the bits that integer promotion adds.
  const uint16_t g = (59 * 31 + 11 * 31) / 100;
  EXPECT_EQ(pc::graph::get_pixel(305, 250), static_cast<uint16_t>(~rgb15(g, g, g)));
  EXPECT_EQ(pc::graph::get_pixel(15, 101), rgb15(0, 31, 31));

  prepare();
  pc::graph::put_pixel(400, 350, 0x1234);
  // The source pixel is 0x2883, so 0x1234 turns into 0x3AB7.
  vorda::move_block(10, 100, 19, 100, 400, 350, 101);  // exclusive or, a copy
  EXPECT_EQ(pc::graph::get_pixel(400, 350), static_cast<uint16_t>(0x1234 ^ src(10, 100)));
}

TEST_F(Screen, MoveBlockNegativeDxShiftsLeftFromXOne) {
  start_graphics();
  draw_rows(100, 1);
  vorda::move_block(10, 100, 19, 100, -3, 150, 100);
  // The source from x = 13 lands at x = 1.
  EXPECT_EQ(pc::graph::get_pixel(1, 150), rgb15(13, 100 % 32, 3));
  // Of the ten source columns the first three fall away; the remaining seven fill x = 1 to 7, and
  // x = 8 stays black.
  EXPECT_EQ(pc::graph::get_pixel(7, 150), rgb15(19, 100 % 32, 3));
  EXPECT_EQ(pc::graph::get_pixel(8, 150), 0);
}

TEST_F(Screen, MoveBlockOverlapIsSafeBothWays) {
  start_graphics();
  // The five rows start at 10, so both targets overlap them. Moving down to 12 would overwrite
  // rows 12 to 14 before they are read if copied from the top; moving up to 8 has the same problem
  // if copied from the bottom.
  for (const int to : {12, 8}) {
    SCOPED_TRACE(to);
    pc::graph::clear_device();
    for (int y = 0; y < 5; ++y) pc::graph::put_pixel(50, 10 + y, static_cast<uint16_t>(100 + y));
    vorda::move_block(50, 10, 50, 14, 50, static_cast<int16_t>(to), 100);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(pc::graph::get_pixel(50, to + y), 100 + y) << y;
  }
}

TEST_F(Screen, RotateQuarter) {
  start_graphics();
  vorda::core.mode = 27;
  pc::graph::put_pixel(300, 10, 0x1111);   // upper quarter
  pc::graph::put_pixel(300, 250, 0x2222);  // lower quarter
  struct Case { uint8_t scan; int x, y; uint16_t v; };
  // The lower quarter starts at row 240, so its pixel in row 250 counts as row 10 and lands where
  // the upper one does; only the colour tells them apart.
  const Case cases[] = {
      {vorda::scan::Left, 380 + 10, 20, 0x1111},        // column 320 − 20 → row 20
      {vorda::scan::Right, 380 + 239 - 10, 300, 0x1111},  // column 300 → row 300, reversed
      {vorda::scan::CtrlLeft, 380 + 10, 20, 0x2222},
      {vorda::scan::CtrlRight, 380 + 239 - 10, 300, 0x2222},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.scan));
    // Blanks the target area so that nothing drawn for an earlier key remains.
    vorda::set_fill_colour(0);
    pc::graph::bar(380, 0, 639, 479);
    vorda::core.key_scan = c.scan;
    vorda::rotate_quarter();
    EXPECT_EQ(pc::graph::get_pixel(c.x, c.y), c.v);
  }
  vorda::core.mode = 4;  // not in the fax modes
  pc::graph::bar(380, 0, 639, 479);
  // The same key drew 0x1111 at (390, 20) in mode 27, so a black pixel there shows that the mode
  // alone stopped it.
  vorda::core.key_scan = vorda::scan::Left;
  vorda::rotate_quarter();
  EXPECT_EQ(pc::graph::get_pixel(390, 20), 0);
}

TEST_F(Screen, WindowEmpty) {
  start_graphics();
  EXPECT_TRUE(vorda::window_empty());
  pc::graph::put_pixel(340, 100, 1);
  EXPECT_FALSE(vorda::window_empty());
  // Each probe is cleared before the next is set, so every one has to be noticed by itself. Even
  // the value 1 counts as not empty.
  pc::graph::put_pixel(340, 100, 0);
  pc::graph::put_pixel(100, 260, 1);
  EXPECT_FALSE(vorda::window_empty());
  pc::graph::put_pixel(100, 260, 0);
  pc::graph::put_pixel(340, 0, 0x7FFF);  // outside the test pixels
  pc::graph::put_pixel(101, 260, 0x7FFF);
  EXPECT_TRUE(vorda::window_empty());
}

TEST_F(Screen, ScreenImageFileRoundTrip) {
  start_graphics();
  vorda::config.oploesn_x = 640;
  vorda::config.oploesn_y = 480;
  vorda::core.mode = 27;
  // The largest value is 319 * 7 + 479 * 13 = 8460, so the mask never changes a pixel.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 320; ++x) pc::graph::put_pixel(x, y, static_cast<uint16_t>((x * 7 + y * 13) & 0x7FFF));
  vorda::save_screen_image(false);
  EXPECT_TRUE(vorda::core.screen_image_exists);
  const std::string file = read_text("SCRIMAGE.IMG");
  // Each record is 4 header bytes plus 320 * 60 pixels of 2 bytes, 38404 in all; eight of them
  // cover 480 rows. The header holds width and height less one, low byte first.
  ASSERT_EQ(file.size(), 8u * 38404u);
  EXPECT_EQ(static_cast<uint8_t>(file[0]), 319 & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(file[1]), 319 >> 8);
  EXPECT_EQ(static_cast<uint8_t>(file[2]), 59);
  EXPECT_EQ(static_cast<uint8_t>(file[3]), 0);
  // Pixel (1, 0) of the first record, low byte first.
  EXPECT_EQ(static_cast<uint8_t>(file[6]), 7);
  EXPECT_EQ(static_cast<uint8_t>(file[7]), 0);

  pc::graph::clear_device();
  // Reset so that the flag checked below can only come from the loading.
  vorda::core.screen_image_exists = false;
  vorda::show_screen_image(0, 0, 1);
  EXPECT_TRUE(vorda::core.screen_image_exists);
  // Rows 59 and 60 lie on either side of a record boundary, and 479 is the last row of the last
  // record.
  for (int y : {0, 59, 60, 239, 300, 479})
    for (int x : {0, 1, 200, 319})
      ASSERT_EQ(pc::graph::get_pixel(x, y), (x * 7 + y * 13) & 0x7FFF) << x << "," << y;

  // With true only 240 rows are saved, four records, and the size shows that none of the earlier
  // eight are left behind them.
  vorda::save_screen_image(true);
  EXPECT_EQ(read_text("SCRIMAGE.IMG").size(), 4u * 38404u);
}

TEST_F(Screen, ScreenImageMissingTinyOrInTheWrongMode) {
  start_graphics();
  vorda::core.mode = 27;
  vorda::show_screen_image(0, 0, 1);  // no file
  EXPECT_FALSE(vorda::core.screen_image_exists);
  write_file("SCRIMAGE.IMG", std::vector<uint8_t>(10, 0xFF));
  vorda::show_screen_image(0, 0, 1);
  EXPECT_FALSE(vorda::core.screen_image_exists);
  EXPECT_EQ(pc::graph::get_pixel(0, 0), 0);
  // A damaged record is not drawn past its end.
  std::vector<uint8_t> bad = {0x3F, 0x01, 0x3B, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The header announces 320 by 60 pixels, 38400 bytes, but only 12 bytes follow.
  write_file("SCRIMAGE.IMG", bad);
  vorda::show_screen_image(0, 0, 1);
  EXPECT_EQ(pc::graph::get_pixel(0, 0), 0);
  vorda::core.mode = 4;
  // Cleared here because the damaged file's effect on the flag is not checked above.
  vorda::core.screen_image_exists = false;
  vorda::show_screen_image(0, 0, 1);
  EXPECT_FALSE(vorda::core.screen_image_exists);
}

}  // namespace
}  // namespace core_test
