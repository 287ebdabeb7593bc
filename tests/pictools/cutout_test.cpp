// The window tool and the cross tool: the frame and its corner limits,
// the steps, the saves at full and half size against the screen they cut.
#include "pictools/pictools_fixture.h"
#include "tools/marker.h"

namespace vorda::test {
namespace {

class Cutout : public PictoolsTest {
 protected:
  void SetUp() override {
    PictoolsTest::SetUp();
    fill_screen_pattern();
  }
  // The window tool from the arguments until the keys run out or end it.
  static void window(std::vector<std::string> k, int16_t l = 0, int16_t t = 0, int16_t r = 0, int16_t b = 0) {
    keys(k);
    ran_out([&] { window_tool(l, t, r, b); });
  }
  static std::array<int, 4> kept() {
    const PictureToolsState& s = picture_tools_state;
    return {s.window_left, s.window_top, s.window_right, s.window_bottom};
  }
  static std::vector<std::string> times(int n, const std::string& key) { return std::vector<std::string>(n, key); }
};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Markers, InvertOncePutBackExactly) {
  std::vector<MarkerPoint> pts = frame_points(2, 3, 6, 5);
  EXPECT_EQ(pts.size(), 2u * 5 + 2u * 3);  // corners counted twice here ...
  // ... and a crosshair's crossing too; the marker inverts each pixel once.
  std::vector<MarkerPoint> hair = crosshair_points(10, 20);
  EXPECT_EQ(hair.size(), 2u * 401);
  // Dragged past its corner, the frame still has its four sides.
  EXPECT_EQ(frame_points(6, 5, 2, 3).size(), pts.size());
}

TEST_F(Cutout, FrameIsInvertedAndTakenAway) {
  const std::vector<uint16_t> before = pc::graph::visible_pixels();
  window({});  // modes 1..6 start in the middle: (280, 210)–(360, 270)
  for (auto [x, y] : {std::pair{280, 210}, {360, 210}, {280, 270}, {360, 270}, {300, 210}, {280, 250}})
    EXPECT_EQ(px(x, y), static_cast<uint16_t>(pattern_pixel(x, y) ^ 0xFFFF)) << x << "," << y;
  EXPECT_EQ(px(281, 211), pattern_pixel(281, 211));
  EXPECT_EQ(px(361, 240), pattern_pixel(361, 240));
  // Esc takes the frame away; the picture is as it was above the status area.
  fill_screen_pattern();
  window({"Esc"});
  const std::vector<uint16_t> after = pc::graph::visible_pixels();
  for (int y = 0; y < H() - 31; ++y)
    for (int x = 0; x < 640; ++x) ASSERT_EQ(after[size_t(y) * 640 + size_t(x)], before[size_t(y) * 640 + size_t(x)]);
  EXPECT_EQ(kept(), (std::array<int, 4>{280, 210, 360, 270}));
}

TEST_F(Cutout, CornerLimits) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::array<int, 4> window;
  } cases[] = {
      // The lower-right corner passes W and H by one step at most ...
      {"right edge", times(100, "Right") + std::vector<std::string>{"Enter"}, {280, 210, 645, 270}},
      {"bottom edge", times(100, "Down") + std::vector<std::string>{"Enter"}, {280, 210, 360, 485}},
      // ... and its opposite corner by one step.
      {"past the left", times(100, "Left") + std::vector<std::string>{"Enter"}, {280, 210, 275, 270}},
      {"past the top", times(100, "Up") + std::vector<std::string>{"Enter"}, {280, 210, 360, 205}},
      // The upper-left corner with Shift stops at 0 and at the other corner.
      {"shift left", times(100, "Shift+Left") + std::vector<std::string>{"Enter"}, {0, 210, 360, 270}},
      {"shift up", times(100, "Shift+Up") + std::vector<std::string>{"Enter"}, {280, 0, 360, 270}},
      {"shift right", times(100, "Shift+Right") + std::vector<std::string>{"Enter"}, {360, 210, 360, 270}},
      {"shift down", times(100, "Shift+Down") + std::vector<std::string>{"Enter"}, {280, 270, 360, 270}},
      // Space changes the step to 1 and back to 5.
      {"space", {"Space", "Right", "Space", "Space", "Down", "F1"}, {280, 210, 361, 271}},
      {"space twice", {"Space", "Space", "Right", "Esc"}, {280, 210, 365, 270}},
      // Home and End belong to mode 7.
      {"home", {"Home", "End", "Enter"}, {280, 210, 360, 270}},
  };
  for (const Case& c : cases) {
    fill_screen_pattern();
    window(c.keys);
    EXPECT_EQ(kept(), c.window) << c.what;
  }
}

TEST_F(Cutout, StartingWindowByMode) {
  struct Case {
    uint8_t mode;
    std::array<int16_t, 4> args;
    std::vector<std::string> keys;
    std::array<int, 4> window;
  } cases[] = {
      {27, {0, 0, 320, 239}, {"Enter"}, {140, 105, 180, 135}},
      {7, {0, 0, 0, 0}, {"Enter"}, {5, 0, 400, 400}},
      {7, {12, 0, 200, 100}, {"Enter"}, {12, 0, 200, 100}},
      {8, {0, 3, 200, 100}, {"Enter"}, {0, 3, 200, 100}},
      {3, {12, 20, 200, 100}, {"Enter"}, {280, 210, 360, 270}},
      // Mode 7: step 1, Home and End.
      {7, {0, 0, 0, 0}, {"Right", "Home", "Enter"}, {0, 0, 401, 400}},
      {7, {100, 100, 200, 200}, {"End", "Enter"}, {100, 100, 400, 400}},
  };
  for (const Case& c : cases) {
    core.mode = c.mode;
    window(c.keys, c.args[0], c.args[1], c.args[2], c.args[3]);
    EXPECT_EQ(kept(), c.window) << int(c.mode);
  }
}

TEST_F(Cutout, SavesTheWindowAsShown) {
  window({"Alt+I", "\"win\"", "Enter"});
  const Saved s = saved("WIN00.BMP");
  ASSERT_EQ(s.width, 80);
  ASSERT_EQ(s.rows, 61);
  for (int y = 0; y < s.rows; ++y)
    for (int x = 0; x < s.width; ++x) ASSERT_EQ(s.at(x, y), pattern_pixel(280 + x, 210 + y)) << x << "," << y;
  EXPECT_EQ(core.key_scan, scan::AltI);
  EXPECT_EQ(kept(), (std::array<int, 4>{280, 210, 360, 270}));

  // The same window after a rotated receive layout: the saved picture is
  // still the rectangle the frame showed.
  fill_screen_pattern();
  core.display_direction = 2;
  window({"Alt+I", "\"rot\"", "Enter"});
  EXPECT_EQ(saved("ROT00.BMP").at(5, 7), pattern_pixel(285, 217));
  EXPECT_EQ(core.display_direction, 2);
}

TEST_F(Cutout, SavesTheWindowAtHalfSize) {
  // Move the window first so that it does not start at an even place.
  window({"Shift+Right", "Down", "Alt+P", "\"half\"", "Enter"});
  // (285, 210)–(360, 275): 37 pixels and 33 rows at half size.
  const Saved s = saved("HALF00.BMP");
  ASSERT_EQ(s.width, 36);  // 37 − 1 rounded down to a multiple of 4
  ASSERT_EQ(s.rows, 33);
  for (int y = 0; y < s.rows; ++y)
    for (int x = 0; x < s.width; ++x)
      ASSERT_EQ(s.at(x, y), pattern_pixel(285 + 2 * x, 210 + 2 * y)) << x << "," << y;
  // The rest of the picture area is black.
  EXPECT_EQ(px(37, 5), kBlack);
  EXPECT_EQ(px(5, 33), kBlack);
  EXPECT_EQ(px(600, H() - 32), kBlack);
}

TEST_F(Cutout, CrossToolCutsTheGeostationaryWindow) {
  core.mode = 7;
  // The crosses: 100 pixels each way from 10 before their points, in the colour bits.
  keys({});
  EXPECT_TRUE(ran_out([] { cross_tool(); }));
  for (int dx : {-117, 0, 117}) {
    EXPECT_EQ(px(220 + dx - 10, 368), static_cast<uint16_t>(pattern_pixel(210 + dx, 368) ^ 0x7FFF)) << dx;
    EXPECT_EQ(px(220 + dx + 89, 368), static_cast<uint16_t>(pattern_pixel(309 + dx, 368) ^ 0x7FFF)) << dx;
    EXPECT_EQ(px(220 + dx, 368), static_cast<uint16_t>(pattern_pixel(220 + dx, 368) ^ 0x7FFF)) << dx;
    EXPECT_EQ(px(220 + dx, 358), static_cast<uint16_t>(pattern_pixel(220 + dx, 358) ^ 0x7FFF)) << dx;
    EXPECT_EQ(px(220 + dx + 90, 368), pattern_pixel(310 + dx, 368)) << dx;
  }

  EXPECT_EQ(cross_cutout(220, 368).left, 20);
  EXPECT_EQ(cross_cutout(100, 300).left, 0);
  EXPECT_EQ(cross_cutout(100, 300).top, 0);

  fill_screen_pattern();
  keys({"Left", "Left", "Space", "Up", "Alt+I", "\"geo\"", "Enter"});
  ran_out([] { cross_tool(); });
  // (218, 363): the cut-out (18, 1)–(418, 395).
  const Saved s = saved("GEO000.BMP");
  ASSERT_EQ(s.width, 400);
  ASSERT_EQ(s.rows, 395);
  for (int y = 0; y < s.rows; y += 3)
    for (int x = 0; x < s.width; x += 3) ASSERT_EQ(s.at(x, y), pattern_pixel(18 + x, 1 + y)) << x << "," << y;

  // The limits: the point stops at 1, below twice the step.
  fill_screen_pattern();
  keys(times(400, "Left") + times(400, "Up") + std::vector<std::string>{"Alt+I", "\"edge\"", "Enter"}, 0.01);
  ran_out([] { cross_tool(); });
  const Saved e = saved("EDGE000.BMP");
  EXPECT_EQ(e.width, 200);  // (0, 0)–(201, 33)
  EXPECT_EQ(e.rows, 34);
}

TEST_F(Cutout, CrossToolHalfSize) {
  core.mode = 7;
  keys({"Alt+P", "\"gh\"", "Enter"});
  ran_out([] { cross_tool(); });
  // The cut-out (20, 6)–(420, 400) at half size, saved from (1, 1) to (200, 197).
  const Saved s = saved("GH000.BMP");
  ASSERT_EQ(s.width, 196);
  ASSERT_EQ(s.rows, 197);
  for (int y = 0; y < s.rows; ++y)
    for (int x = 0; x < s.width; ++x)
      ASSERT_EQ(s.at(x, y), pattern_pixel(20 + 2 * (x + 1), 6 + 2 * (y + 1))) << x << "," << y;
  EXPECT_EQ(px(5, 198), kBlack);
  EXPECT_EQ(px(201, 5), kBlack);
}

}  // namespace
}  // namespace vorda::test
