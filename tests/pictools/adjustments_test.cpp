// The picture adjustments: the colour map and its level markers, the gray
// range with its prompts, the inserted text, and the map overlay's
// registration at the crosshair.
#include "compose/interpreter.h"
#include "compose/script.h"
#include "pictools/pictools_fixture.h"

namespace vorda::test {
namespace {

// Columns of 20 pixels, one gray level each, over the whole screen.
uint16_t level_columns(int x, int) { return static_cast<uint16_t>(rgb15(x / 20, x / 20, x / 20)); }
constexpr int kColumn = 7;  // inside a level's column

class Adjust : public PictoolsTest {};

TEST(AdjustRules, ColourMapOfTheDefaultLevels) {
  // a = 4, b = 20: blue up to 4, a green ramp from 9 to 31, a gray ramp from 10.
  struct Case {
    int level;
    uint16_t colour;
  } cases[] = {{0, rgb15(0, 0, 31)},   {4, rgb15(0, 0, 31)},    {5, rgb15(0, 9, 0)},
               {12, rgb15(0, 23, 0)},  {20, rgb15(0, 31, 0)},   {21, rgb15(10, 10, 10)},
               {25, rgb15(22, 22, 22)}, {31, rgb15(31, 31, 31)}};
  for (const Case& c : cases) EXPECT_EQ(map_colour(c.level, 4, 20), c.colour) << c.level;
  // The ramp stops at 31 and starts at 8 above its low end.
  EXPECT_EQ(colour_ramp(0, 1, 1), 31);
  EXPECT_EQ(colour_ramp(20, 31, 0), 8);
  // Neighbouring levels: one past the first level is green, one past the second gray.
  EXPECT_EQ(map_colour(11, 10, 11), rgb15(0, 31, 0));
  EXPECT_EQ(map_colour(12, 10, 11), rgb15(9, 9, 9));  // trunc(31 / 20) + 8
}

TEST(AdjustRules, StretchedGray) {
  for (int v = 0; v <= 9; ++v) EXPECT_EQ(stretched_gray(v, 10, 20), 0) << v;
  for (int v = 21; v <= 31; ++v) EXPECT_EQ(stretched_gray(v, 10, 20), 31) << v;
  EXPECT_EQ(stretched_gray(15, 10, 20), 15);  // trunc(5 × 3.1)
  EXPECT_EQ(stretched_gray(10, 10, 20), 0);
  EXPECT_EQ(stretched_gray(20, 10, 20), 31);
  // Every range brings its top level to white, also 29 levels wide.
  for (int min = 0; min <= 30; ++min)
    for (int max = min + 1; max <= 31; ++max) EXPECT_EQ(stretched_gray(max, min, max), 31) << min << ".." << max;
}

TEST(AdjustRules, OverlayKeepsBlackAndShowsLines) {
  const uint16_t s = rgb15(10, 20, 3);
  EXPECT_EQ(overlay_pixel(0, s), s);
  EXPECT_EQ(overlay_pixel(kWhite, s), kWhite);
  EXPECT_EQ(overlay_pixel(rgb15(31, 0, 0), s), rgb15(31, 20, 3));
  EXPECT_EQ(overlay_pixel(rgb15(12, 20, 0), s), rgb15(2 | 10, 0 | 20, 3 | 3));
}

TEST_F(Adjust, TypedEntriesAndWidths) {
  struct Case {
    const char* text;
    std::optional<int> value;
  } cases[] = {{"", 7}, {"5", 5}, {"05", 5}, {" 12 ", 12}, {"30", 30}, {"31", 31},
               {"ab", std::nullopt}, {"1a", std::nullopt}, {"-1", std::nullopt}, {"   ", std::nullopt},
               {"12345", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(gray_tone_entry(c.text, 7), c.value) << '"' << c.text << '"';

  EXPECT_EQ(map_file_name("europe", "MAPS\\"), "MAPS\\EUROPE.BMP");
  EXPECT_EQ(map_file_name("maps\\coast.bmp", "MAPS\\"), "MAPS\\COAST.BMP");
  EXPECT_EQ(map_file_name("nord.map", "MAPS\\"), "MAPS\\NORD.MAP");
  EXPECT_EQ(map_file_name("land", ""), "LAND.BMP");

  EXPECT_EQ(drawn_width(0, 640), 640);
  EXPECT_EQ(drawn_width(100, 600), 540);
  EXPECT_EQ(drawn_width(101, 700), 536);  // cut in steps of 4
  EXPECT_EQ(drawn_width(638, 10), 2);
  EXPECT_EQ(drawn_width(639, 10), 0);  // the steps of 4 pass over the last column
}

// --- The colour map ----------------------------------------------------------

TEST_F(Adjust, LevelMarkersKeepTheirBounds) {
  struct Case {
    uint8_t start, initial;
    std::vector<std::string> keys;
    uint8_t result;
  } cases[] = {
      {0, 4, {"Enter"}, 4},
      {0, 4, std::vector<std::string>(8, "Left"), 0},  // the last Left is taken by Enter below
      {5, 20, std::vector<std::string>(20, "Left"), 5},
      {5, 20, std::vector<std::string>(15, "Right"), 30},
      {26, 20, {"Esc"}, 26},  // a first level above 20: the second starts just above it
      {31, 20, {"Left", "F1"}, 31},
  };
  for (const Case& c : cases) {
    std::vector<std::string> k = c.keys;
    if (k.back() != "Enter" && k.back() != "Esc" && k.back() != "F1") k.push_back("Enter");
    keys(k);
    EXPECT_EQ(choose_level(c.start, c.initial, 0), c.result) << int(c.start) << " " << k.size();
  }
  // The marker shows the map: blue up to the level, green above it.
  keys({"Right", "Enter"});
  choose_level(0, 4, 0);
  EXPECT_EQ(px(10 * 6 - 1, H() - 15), rgb15(0, 0, 31));
  EXPECT_EQ(px(10 * 6 + 1, H() - 15), rgb15(0, 31, 0));
  EXPECT_EQ(px(10 * 17 + 5, H() - 22), gray(17));  // the gray scale above it
}

TEST_F(Adjust, ColourMapPaintsEveryLevel) {
  paint(level_columns);
  keys({"Enter", "Enter"});  // 4 and 20
  map_colours();
  for (int level = 0; level <= 31; ++level) {
    EXPECT_EQ(px(20 * level + kColumn, 0), map_colour(level, 4, 20)) << level;
    EXPECT_EQ(px(20 * level + kColumn, H() - 36), map_colour(level, 4, 20)) << level;
  }
  // The status area is black first, so its upper rows come out blue.
  EXPECT_EQ(px(300, H() - 30), rgb15(0, 0, 31));
  EXPECT_EQ(px(300, H() - 29), kBlack);
}

TEST_F(Adjust, ColourMapStopsAtAKeyAfterItsRow) {
  paint(level_columns);
  // The key comes 100 µs after the second level: a few rows later.
  keys({"Enter", "Enter", "x"}, 0.0001);
  map_colours();
  EXPECT_TRUE(pc::key_waiting());  // left for the tools
  EXPECT_EQ(px(20 * 25 + kColumn, 0), map_colour(25, 4, 20));
  EXPECT_EQ(px(20 * 25 + kColumn, H() - 36), gray(25));
  int mapped = 0;
  while (px(20 * 25 + kColumn, mapped) == map_colour(25, 4, 20)) ++mapped;
  for (int y = mapped; y <= H() - 36; ++y) ASSERT_EQ(px(20 * 25 + kColumn, y), gray(25)) << y;
  EXPECT_GT(mapped, 1);
}

// --- The gray range ----------------------------------------------------------

struct RangeCase {
  std::vector<std::string> keys;
  int min, max;
};

TEST_F(Adjust, GrayRangeStretchesTheLevelsTyped) {
  const RangeCase cases[] = {
      {{"\"10\"", "Enter", "\"20\"", "Enter"}, 10, 20},
      // A minimum of 31 or more, or no number, is asked for again; so is a
      // maximum not above the minimum or above 31.
      {{"\"31\"", "Enter", "\"abc\"", "Enter", "\"10\"", "Enter", "\"10\"", "Enter", "\"40\"", "Enter",
        "\"x\"", "Enter", "\"20\"", "Enter"},
       10, 20},
      {{"Enter", "\"29\"", "Enter"}, 0, 29},
      {{"\"2\"", "Enter", "Enter"}, 2, 31},
  };
  for (const RangeCase& c : cases) {
    paint(level_columns);
    keys(c.keys);
    ASSERT_FALSE(ran_out([] { gray_range(0, 0, 640, 480); })) << c.min << ".." << c.max;
    for (int level = 0; level <= 31; ++level)
      ASSERT_EQ(px(20 * level + kColumn, 100), gray(stretched_gray(level, c.min, c.max)))
          << c.min << ".." << c.max << " level " << level;
    // The progress line along the bottom row.
    EXPECT_EQ(px(300, H() - 1), kStatusGreen);
  }
}

TEST_F(Adjust, GrayRangeOfEverythingChangesNothing) {
  fill_screen_pattern();
  const std::vector<uint16_t> before = pc::graph::visible_pixels();
  keys({"Enter", "Enter"});
  gray_range(0, 0, 640, 480);
  EXPECT_TRUE(pc::graph::visible_pixels() == before);  // the status area is put back too
}

TEST_F(Adjust, GrayRangeStopsAtAKeyAfterItsColumn) {
  struct Case {
    const char* key;
    uint8_t ch_after;
  } cases[] = {{"q", 0}, {"Esc", 0}, {"Space", 0}, {"x", 'x'}};
  for (const Case& c : cases) {
    paint(level_columns);
    keys({"\"10\"", "Enter", "\"20\"", "Enter", c.key}, 0.0001);
    gray_range(0, 0, 640, 480);
    EXPECT_EQ(core.key_ch, c.ch_after) << c.key;
    int done = 0;
    while (px(done, H() - 1) == kStatusGreen) ++done;
    EXPECT_GT(done, 5) << c.key;
    EXPECT_LT(done, 600) << c.key;
    EXPECT_EQ(px(done - 1, 100), gray(stretched_gray((done - 1) / 20, 10, 20))) << c.key;
    EXPECT_EQ(px(done, 100), level_columns(done, 100)) << c.key;
  }
}

// --- Text ----------------------------------------------------------------------

TEST_F(Adjust, TextAtTheTopOrTheBottom) {
  struct Case {
    std::vector<std::string> keys;
    int y;  // -1: nothing written
  } cases[] = {{{"\"wx map\"", "Enter", "t"}, 2},  {{"\"wx map\"", "Enter", "Enter"}, 2},
               {{"\"wx map\"", "Enter", "x", "B"}, H() - 40}, {{"\"wx map\"", "Enter", "Esc"}, -1},
               {{"Enter"}, -1}};
  for (const Case& c : cases) {
    fill_screen(kBlack);
    keys(c.keys);
    ASSERT_FALSE(ran_out([] { insert_text(); }));
    const std::vector<uint16_t> shot = pc::graph::visible_pixels();
    if (c.y < 0) {
      EXPECT_TRUE(std::all_of(shot.begin(), shot.end(), [](uint16_t v) { return v == 0; }));
      continue;
    }
    EXPECT_TRUE(shows_text(shot, 0, c.y, "WX MAP")) << c.y;
    EXPECT_EQ(shot[size_t(c.y + 1) * 640 + 1], palette_colour(255));
    // The prompts are gone.
    for (int y = H() - 30; y < H(); ++y) ASSERT_EQ(shot[size_t(y) * 640 + 5], 0) << y;
  }
}

// --- The map overlay ------------------------------------------------------------

class Overlay : public PictoolsTest {
 protected:
  void SetUp() override {
    PictoolsTest::SetUp();
    core.mode = core.second_mode = 7;
    config.MAP_billedfiler = "MAPS\\";
  }
  // A 50 × 40 map: black, a white dot at (7, 5), a red line along row 20.
  static std::vector<uint8_t> map_picture() {
    return picture16(50, 40, [](int x, int y) -> uint16_t {
      if (x == 7 && y == 5) return kWhite;
      if (y == 20) return rgb15(31, 0, 0);
      return 0;
    });
  }
};

TEST_F(Overlay, MapLandsAtTheCrosshair) {
  put_file("MAPS/GRID.BMP", map_picture());
  fill_screen(gray(10));
  // Home puts the crosshair at (10, 10) in mode 7; the arrows move it by one.
  keys({"Home", "Right", "Right", "Right", "Right", "Right", "Down", "Down", "Down", "Enter", "\"grid\"",
        "Enter"});
  ASSERT_FALSE(ran_out([] { map_overlay(); }));
  EXPECT_EQ(picture_tools_state.cursor_x, 15);
  EXPECT_EQ(picture_tools_state.cursor_y, 13);
  EXPECT_EQ(px(15 + 7, 13 + 5), kWhite);
  EXPECT_EQ(px(15 + 6, 13 + 5), gray(10));  // black map pixels leave the picture
  for (int x = 15; x < 65; ++x) ASSERT_EQ(px(x, 13 + 20), rgb15(31, 10, 10)) << x;
  EXPECT_EQ(px(14, 13 + 20), gray(10));
  EXPECT_EQ(px(65, 13 + 20), gray(10));
  // The crosshair is taken away.
  EXPECT_EQ(px(200, 13), gray(10));
  EXPECT_EQ(px(15, 300), gray(10));
  EXPECT_EQ(picture_tools_state.picture_state, 0);
}

TEST_F(Overlay, CrosshairKeepsItsPlaceAndLimits) {
  fill_screen(gray(10));
  keys({"End", "Enter", "Enter"});
  map_overlay();
  EXPECT_EQ(picture_tools_state.cursor_x, 400);
  // Kept for the next use, and shown as the row and column inverted.
  keys({"Up", "Left"});
  EXPECT_TRUE(ran_out([] { position_cursor(); }));
  EXPECT_EQ(px(100, 399), static_cast<uint16_t>(gray(10) ^ 0xFFFF));
  EXPECT_EQ(px(399, 100), static_cast<uint16_t>(gray(10) ^ 0xFFFF));
  EXPECT_EQ(px(399, 399), static_cast<uint16_t>(gray(10) ^ 0xFFFF));  // inverted once where they cross
  EXPECT_EQ(px(100, 400), gray(10));

  picture_tools_state.cursor_x = picture_tools_state.cursor_y = 0;
  keys({"Left", "Up", "Enter"});
  position_cursor();
  EXPECT_EQ(picture_tools_state.cursor_x, 0);
  EXPECT_EQ(picture_tools_state.cursor_y, 0);
  // Home and End belong to mode 7 only.
  core.mode = 1;
  keys({"Home", "Right", "Enter"});
  position_cursor();
  EXPECT_EQ(picture_tools_state.cursor_x, 1);
  EXPECT_EQ(picture_tools_state.cursor_y, 0);
}

TEST_F(Overlay, MapListAndNames) {
  put_file("MAPS/EUROPE.BMP", map_picture());
  put_file("MAPS/AB.BMP", map_picture());
  put_file("MAPS/A.BMP", map_picture());   // "." at position 2: not listed
  put_file("MAPS/NOTE.TXT", {'x'});
  fill_screen(kBlack);
  keys({"Enter"});
  EXPECT_TRUE(ran_out([] { map_overlay(); }));  // waiting at the name prompt
  const std::vector<uint16_t> shot = pc::graph::visible_pixels();
  EXPECT_TRUE(shows_text(shot, 320, H() - 40, "AB"));
  EXPECT_TRUE(shows_text(shot, 320, H() - 30, "EUROPE"));
  EXPECT_TRUE(shows_text(shot, 5, H() - 15, std::string("Input filename p") + char(134) + " fill picture: "));
  EXPECT_EQ(saving.name_list[0], std::string(10, ' '));
  EXPECT_EQ(saving.name_list[1], "AB.BMP");
  EXPECT_EQ(saving.name_list[2], "EUROPE.BMP");
  EXPECT_EQ(saving.name_list[3], std::string(10, ' '));

  // A missing map, or no name at all, draws nothing.
  for (const char* typed : {"\"nothere\"", "Esc"}) {
    fill_screen(gray(3));
    keys({"Enter", typed, "Enter"});
    map_overlay();
    for (int y = 0; y < H() - 40; y += 7) ASSERT_EQ(px(33, y), gray(3)) << typed;
  }
}

TEST_F(Overlay, WideMapIsCutInStepsOfFour) {
  put_file("MAPS/WIDE.BMP", picture16(700, 10, [](int, int) { return kWhite; }));
  fill_screen(gray(5));
  overlay_bmp(101, 0, "MAPS\\WIDE.BMP");
  EXPECT_EQ(px(101, 3), kWhite);
  EXPECT_EQ(px(636, 3), kWhite);
  EXPECT_EQ(px(637, 3), gray(5));
  EXPECT_EQ(px(100, 3), gray(5));
}

TEST_F(Overlay, EscStopsAndClears) {
  put_file("MAPS/TALL.BMP", picture16(50, 400, [](int, int) { return kWhite; }));
  fill_screen(gray(5));
  keys({"Esc"}, 0.00001);
  overlay_bmp(0, 0, "MAPS\\TALL.BMP");
  EXPECT_TRUE(core.abort_flag);
  EXPECT_EQ(px(10, 10), kBlack);
  EXPECT_EQ(px(600, 10), kBlack);
}

}  // namespace
}  // namespace vorda::test
