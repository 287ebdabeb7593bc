// The picture effects: save, move, warp and the special effects.
#include "compose_fixture.h"

namespace vorda::test {
namespace {

namespace graph = pc::graph;

// A work-area picture (lower-left quarter) with no black pixel but a few.
uint16_t work(int x, int y) {
  if (x % 50 == 7 && y % 40 == 3) return 0;
  return static_cast<uint16_t>(((x / 11) % 32) << 10 | ((y / 8) % 32) << 5 | ((x + y) % 31 + 1));
}

class Effects : public ComposeTest {
 protected:
  void fill_work_area() {
    for (int y = 240; y < 480; ++y)
      for (int x = 0; x < 320; ++x) graph::put_pixel(x, y, work(x, y - 240));
  }
  // The battery clock set so that the time of day is the same as at the
  // start of the test, whatever the clock has spent since.
  void same_time_of_day(int64_t plus = 0) {
    pc::set_wall_clock_start(kClockStart + plus - static_cast<int64_t>(pc::now_seconds()));
  }
};

TEST_F(Effects, SaveWidensToWholeFours) {
  fill_screen_pattern();
  script_save("0,0;321,239;0@S;C:\\SAVE.BMP");
  const auto b = file("SAVE.BMP");
  ASSERT_GE(b.size(), 54u);
  EXPECT_EQ(le32(b, 18), 324u);  // 321 raised to 324
  EXPECT_EQ(le32(b, 22), 239u);
  EXPECT_EQ(b.size(), 54u + 240 * 324 * 2);
  EXPECT_EQ(le16(b, 54), pattern_pixel(0, 239));  // bottom row first
  EXPECT_EQ(core.key_scan, scan::AltI);
}

TEST_F(Effects, SaveToAPathThatCannotBeWrittenIsRefused) {
  fs::create_directories(dir / "PICS");
  write_host_text(dir / "RO.BMP", "keep");
  fs::permissions(dir / "RO.BMP", fs::perms::owner_read);
  pc::dos::reset();
  pc::dos::map_drive('C', dir.string());
  pc::dos::set_current_drive('C');
  uint8_t attr = 0;
  ASSERT_EQ(pc::dos::get_attributes("C:\\RO.BMP", attr), 0);
  fill_screen(0x1234);
  for (const char* line : {"0,0;100,99;0@S;Z:\\OUT.BMP", "0,0;100,99;0@S;C:\\NODIR\\OUT.BMP",
                           "0,0;100,99;0@S;", "0,0;100,99;0@S;C:\\PICS", "0,0;100,99;0@S;..\\..\\OUT.BMP",
                           "0,0;100,99;0@S;C:\\TOOLONGNAME.BMP", "0,0;100,99;0@S;C:\\A?.BMP"}) {
    SCOPED_TRACE(line);
    script_save(line);
    EXPECT_EQ(count(0, 0, 639, 479, 0x1234), 640 * 480);  // the message is gone again
  }
  if (attr & pc::dos::kReadOnly) {
    script_save("0,0;100,99;0@S;C:\\RO.BMP");
    EXPECT_EQ(file("RO.BMP").size(), 4u);
  }
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.path().filename() != "RO.BMP") {
      EXPECT_NE(e.path().extension(), ".BMP") << e.path() << " was not meant to be written";
    }
  }
  fs::permissions(dir / "RO.BMP", fs::perms::owner_all);
  // And into a folder that exists it works.
  script_save("0,0;100,99;0@S;C:\\PICS\\OUT.BMP");
  EXPECT_EQ(file("PICS/OUT.BMP").size(), 54u + 100 * 100 * 2);
}

TEST_F(Effects, MoveTemplateBringsTheWorkAreaUp) {
  fill_work_area();
  const auto before = graph::visible_pixels();
  script_move("000,239;320,479;000,000;0@K");
  // Row 239 + n goes to row n, the top rows first where the target lies
  // over the source's upper rows (rows 239 and 240 are both), so each row
  // is read before it is written over; the source is cleared afterwards
  // (rows 239 and 240 included).
  int wrong = 0;
  for (int n = 0; n <= 238; ++n)
    for (int x = 0; x <= 320; ++x) wrong += px(x, n) != before[size_t(239 + n) * 640 + size_t(x)];
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(lit_box(0, 239, 639, 479).empty());
  graph::clear_device();
  script_move("000,239;320,479;000,000@K");  // a separator missing: nothing
  script_move("000,239;320;479,000,000;0@K");
  EXPECT_TRUE(screen_black());
}

TEST_F(Effects, WarpTemplateCopiesAndClears) {
  fill_work_area();
  const auto before = graph::visible_pixels();
  script_warp("00,00;320,00;00,239;320,239;0,0;0,0@M");
  // x' = x; y' = trunc(239 y / 240): each window row shows the last source
  // row that maps to it, black as 1057.
  int wrong = 0;
  for (int y = 0; y < 240; ++y) {
    const int to = 239 * y / 240;
    if (239 * (y + 1) / 240 == to && y + 1 < 240) continue;  // a later row wins this target
    for (int x = 0; x < 320; ++x) wrong += px(x, to) != rows::keep_black(before[size_t(y + 240) * 640 + size_t(x)]);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(lit_box(0, 240, 325, 479).empty());

  // Waves: 2 × 2 blocks; a huge amplitude leaves every target outside.
  graph::clear_device();
  fill_work_area();
  script_warp("00,00;320,00;00,239;320,239;1,1e300;0,0@M");
  // Only the rows whose sine is exactly 0 stay in the window; nothing lands outside it.
  EXPECT_TRUE(lit_box(322, 0, 639, 479).empty());
  EXPECT_TRUE(lit_box(0, 242, 639, 479).empty());
  fill_work_area();
  script_warp("00,00;320,00;00,239;320,239;2,5;1,3@M");
  EXPECT_FALSE(lit_box(0, 0, 321, 241).empty());
  EXPECT_TRUE(lit_box(0, 242, 639, 479).empty());
  // Negative amplitudes only: nothing warped, the work area still cleared.
  graph::clear_device();
  fill_work_area();
  script_warp("00,00;320,00;00,239;320,239;-1,0;0,0@M");
  EXPECT_TRUE(screen_black());
}

TEST_F(Effects, DiscCopyTemplate) {
  fill_work_area();
  const auto before = graph::visible_pixels();
  script_effect("160,360;160,120;100,00@G");
  auto src = [&](int x, int y) { return rows::keep_black(before[size_t(y) * 640 + size_t(x)]); };
  EXPECT_EQ(px(160, 120), src(160, 360));
  EXPECT_EQ(px(160 + 99, 120), src(160 + 99, 360));
  EXPECT_EQ(px(160 - 60, 120 + 79), src(160 - 60, 360 + 79));  // 60² + 79² < 100²
  EXPECT_EQ(px(160 + 100, 120), 0);                              // on the circle: not inside
  EXPECT_EQ(px(160 - 71, 120 - 71), 0);                          // 71² + 71² > 100²
  // Source pixels that were black arrive as 1057: work (157, 123) is black.
  EXPECT_EQ(px(157, 123), 1057);
}

TEST_F(Effects, ShadedBallKeepsTheCentreAndDarkensTheEdge) {
  for (int y = 240; y < 480; ++y)
    for (int x = 0; x < 330; ++x) graph::put_pixel(x, y, rgb15(20, 20, 20));
  script_effect("160,360;160,120;050,01@G");
  EXPECT_EQ(px(160, 120), rgb15(20, 20, 20));  // q = R at the centre
  // d = 49: q = min(2 × 2, 50) = 4, each component round(20 × 4 / 50) = 2.
  EXPECT_EQ(px(160 + 49, 120), rgb15(2, 2, 2));
  graph::clear_device();
  for (int y = 240; y < 480; ++y)
    for (int x = 0; x < 330; ++x) graph::put_pixel(x, y, rgb15(4, 4, 4));
  script_effect("160,360;160,120;050,02@G");  // ring: r / q, limited to 31
  EXPECT_EQ(px(160, 120), rgb15(4, 4, 4));
  EXPECT_EQ(px(160 + 49, 120), rgb15(31, 31, 31));
  // Only targets in the upper half from sources in the lower half.
  graph::clear_device();
  script_effect("160,100;160,120;050,01@G");
  EXPECT_TRUE(lit_box(0, 0, 300, 479).empty());
}

TEST_F(Effects, TwoToneThresholdAndShadow) {
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 4; ++y)
      graph::put_pixel(x, y, rgb15(static_cast<uint16_t>(x / 2), static_cast<uint16_t>(x / 2), static_cast<uint16_t>(x / 2)));
  script_effect("000,000;320,239;070,15@G");
  // R = 70: T = trunc(21.7) = 21; a mean of 21 is black, 22 white.
  EXPECT_EQ(px(42, 1), 0);
  EXPECT_EQ(px(43, 1), 0);
  EXPECT_EQ(px(44, 1), 0x7FFF);
  EXPECT_EQ(px(63, 3), 0x7FFF);

  // Shadow: the mask from row 241 darkens the window by R % at (x + X1, y + Y1).
  fill_screen(rgb15(30, 20, 11));
  set_fill_colour(kBlack);
  graph::bar(0, 240, 639, 479);
  set_fill_colour(kWhite);
  graph::bar(0, 241, 49, 290);  // mask 50 × 50 at (0, 0) of the work area
  script_effect("020,020;000,000;050,16@G");
  EXPECT_EQ(px(20, 20), rgb15(15, 10, 5));
  EXPECT_EQ(px(69, 69), rgb15(15, 10, 5));
  EXPECT_EQ(px(70, 69), rgb15(30, 20, 11));
  EXPECT_EQ(px(19, 20), rgb15(30, 20, 11));
}

TEST_F(Effects, FlipMirrorAverageAndLuminanceKey) {
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) graph::put_pixel(x, y, static_cast<uint16_t>(x + 1 + (y << 10)));
  const auto before = graph::visible_pixels();
  auto at = [&](int x, int y) { return before[size_t(y) * 640 + size_t(x)]; };
  script_effect("000,000;319,239;000,10@G");  // mirror within 0..319
  EXPECT_EQ(px(0, 5), at(319, 5));
  EXPECT_EQ(px(319, 5), at(0, 5));
  script_effect("000,000;319,239;000,10@G");
  EXPECT_EQ(px(17, 9), at(17, 9));
  script_effect("000,000;319,239;001,10@G");  // flip: row y shows row 239 − y
  EXPECT_EQ(px(30, 0), at(30, 239));
  EXPECT_EQ(px(30, 200), at(30, 39));
  EXPECT_TRUE(lit_box(0, 240, 325, 479).empty());

  // 9: the average with the row 240 below.
  graph::clear_device();
  graph::put_pixel(10, 10, rgb15(10, 20, 31));
  graph::put_pixel(10, 250, rgb15(20, 1, 0));
  script_effect("000,000;320,239;000,09@G");
  EXPECT_EQ(px(10, 10), rgb15(15, 10, 15));
  EXPECT_EQ(px(11, 10), 1057);  // black and black: 1057

  // 8: the work-area pixel wins where it is brighter than the window less T.
  graph::clear_device();
  graph::put_pixel(5, 5, rgb15(10, 10, 10));
  graph::put_pixel(5, 245, rgb15(8, 8, 8));
  graph::put_pixel(6, 5, rgb15(10, 10, 10));
  graph::put_pixel(6, 245, rgb15(4, 4, 4));
  script_effect("000,000;320,239;010,08@G");  // T = trunc(3.1) = 3: 10 − 3 < 8, not < 4
  EXPECT_EQ(px(5, 5), rgb15(8, 8, 8));
  EXPECT_EQ(px(6, 5), rgb15(10, 10, 10));
}

TEST_F(Effects, SmallBallsTakeRadiusFive) {
  // One ball per run (the key is there before the second); R = 2 is taken
  // as 5, so a ball's largest circle has a radius of 1..4.
  int widest = 0;
  for (int k = 0; k < 20; ++k) {
    graph::clear_device();
    same_time_of_day(k);
    script({"\"k\""}, 0, 0.000001);
    script_effect("100,100;200,200;002,03@G");
    const Box b = lit_box(0, 20, 639, 469);  // below the message, above the strip
    ASSERT_FALSE(b.empty());
    widest = std::max(widest, b.x2 - b.x1 + 1);
    EXPECT_LE(b.x2 - b.x1 + 1, 2 * 4 + 2);
    EXPECT_EQ(core.key_ch, 'k');  // read into the last key at the end
  }
  EXPECT_GE(widest, 6);  // not all of them the smallest
}

TEST_F(Effects, RandomEffectsRepeatForTheSameClock) {
  for (const char* line : {"000,000;320,239;030,03@G", "000,000;320,239;015,06@G", "000,000;320,239;005,07@G"}) {
    SCOPED_TRACE(line);
    std::vector<uint16_t> shots[3];
    for (int run = 0; run < 3; ++run) {
      graph::clear_device();
      fill_screen_pattern();
      // Runs 0 and 1 start at the same battery-clock time, run 2 a second later.
      same_time_of_day(run == 2 ? 1 : 0);
      script({"\"k\""}, 0, 0.0002);
      script_effect(line);
      shots[run] = graph::visible_pixels();
    }
    EXPECT_EQ(shots[0], shots[1]);
    EXPECT_NE(shots[0], shots[2]);
  }
}

TEST_F(Effects, CollageShrinksItsBallsUntilOnlyAKeyEndsIt) {
  // A window black but for its centre: no place passes the four-point test,
  // so every 5000 tries (a second each) lower the sizes by the step of 5
  // until the smallest is 5.
  graph::put_pixel(160, 120, 0x7FFF);
  script({"Esc"}, 25000, 0.05);
  auto snaps = snap_at({100, 5100, 10100, 15100, 24000});
  script_effect("020,030;000,005;003,12@G");
  pc::set_service_hook(nullptr);
  ASSERT_EQ(snaps->shots.size(), 5u);
  const int x = 640 / 2 + 15;
  const int mins[5] = {20, 15, 10, 5, 5};
  for (int k = 0; k < 5; ++k) {
    char want[64];
    std::snprintf(want, sizeof want, "Min pixel diameters........:%4d", mins[k]);
    EXPECT_TRUE(shows_text(snaps->shots[size_t(k)], x, 30, want)) << want;
    std::snprintf(want, sizeof want, "Placement count left ......:%4d", 3);
    EXPECT_TRUE(shows_text(snaps->shots[size_t(k)], x, 60, want)) << k;
  }
  EXPECT_EQ(core.key_ch, 27);
  EXPECT_GE(pc::now_seconds(), 25000);
  // No ball was drawn; the status is cleared at the end.
  EXPECT_EQ(count(0, 0, 639, 239, 0), 640 * 240 - 1);
}

TEST_F(Effects, CollageWithNoPlaceForItsSizeWaitsForTheKey) {
  // Balls of 130 pixels fit nowhere in the window and a step of 0 never
  // shrinks them: the effect shows its status and waits for the key.
  script({"\"k\""}, 100, 0.05);
  script_effect("130,140;000,000;004,11@G");
  EXPECT_GE(pc::now_seconds(), 100);
  EXPECT_EQ(core.key_ch, 'k');
  EXPECT_TRUE(screen_black());
  // Balls of 5 pixels and less are never drawn: the same wait.
  script({"\"j\""}, 200, 0.05);
  script_effect("003,040;000,000;020,11@G");
  EXPECT_GE(pc::now_seconds(), 200);
  EXPECT_EQ(core.key_ch, 'j');
  EXPECT_TRUE(lit_box(0, 0, 639, 239).empty());
}

TEST_F(Effects, CollageOfReceivedPictures) {
  // Received pictures in the list; the window all one colour: every try fits.
  for (const char* n : {"RX/PIC01.BMP", "RX/PIC02.BMP"})
    put_bmp(n, 16, 320, 240, [](int x, int y) { return static_cast<uint16_t>(((x + y) % 31 + 1) * 33); });
  write_host_text(dir / "VORDA.LSF", "PIC02\r\nRX\\PIC02.BMP\r\nRX\\PIC01.BMP\r\n");
  set_fill_colour(rgb15(0, 0, 20));
  graph::bar(0, 0, 320, 239);
  script({"Esc"}, 1000, 0.05);
  script_effect("030,060;000,010;003,13@G");
  // Three balls, each hung on a grey string from the top of the window.
  EXPECT_EQ(core.key_ch, 0);  // no key was needed
  EXPECT_GT(count(0, 0, 320, 239, rgb15(18, 18, 18)), 3);
  EXPECT_LT(count(0, 0, 320, 239, rgb15(0, 0, 20)), 321 * 240 - 3 * 30 * 30);
  EXPECT_TRUE(lit_box(330, 0, 639, 239).empty());
}

TEST_F(Effects, OutOfRangeAndIncompleteLinesDoNothing) {
  fill_screen(0x1111);
  for (const char* line : {"000,000;320,239;030,18@G", "000,000;320,239;030,-1@G", "000,000;320,239;030@G",
                           "000,000;320,239@G", "000,000;320;239;030,03@G", "000,000;320,239;030,17@G"}) {
    SCOPED_TRACE(line);
    script_effect(line);
    EXPECT_EQ(count(0, 0, 639, 479, 0x1111), 640 * 480);
  }
  // No place to draw from (X2 not above X1): no ball and no endless search,
  // only the message and the strip of effects 3..7.
  for (const char* line : {"100,100;100,100;030,03@G", "100,100;050,050;030,07@G", "000,000;-10,239;030,05@G"}) {
    SCOPED_TRACE(line);
    script_effect(line);
    EXPECT_EQ(count(0, 0, 639, 9, 0x1111), 640 * 10);
    EXPECT_EQ(count(0, 20, 639, 469, 0x1111), 640 * 450);
  }
}

}  // namespace
}  // namespace vorda::test
