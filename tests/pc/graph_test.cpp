// The graphics library: driver files, colour modes, drawing, images, pages, text.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/textscreen.h"

namespace g = pc::graph;
namespace fs = std::filesystem;

namespace {

const fs::path kDrivers = fs::path(STATION_SOURCE_DIR) / "drivers";

class Graph : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::dos::reset();
    g::reset();
    pc::text::reset();
    pc::dos::map_drive('C', kDrivers.string());
  }
  // Starts one of the shipped drivers.
  void start(const char* file, int mode = 4) {
    g::start(g::register_driver(file), mode);
    ASSERT_EQ(g::result(), g::grOk) << file;
    ASSERT_TRUE(g::active());
  }
  // Pixels inside the rectangle that are v (by default: that are not black).
  static int count(int x1, int y1, int x2, int y2, int v = -1) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += v < 0 ? g::get_pixel(x, y) != 0 : g::get_pixel(x, y) == v;
    return n;
  }
  // Bounding box of everything not black.
  static bool ink(int& x0, int& y0, int& x1, int& y1) {
    x0 = y0 = INT_MAX;
    x1 = y1 = INT_MIN;
    for (int y = 0; y <= g::max_y(); ++y)
      for (int x = 0; x <= g::max_x(); ++x)
        if (g::get_pixel(x, y)) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
    return x1 >= 0;
  }
};

struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& name) {
    path = fs::path(STATION_BINARY_DIR) / "graph-tests" / name;
    fs::remove_all(path);
    fs::create_directories(path);
  }
};

}  // namespace

TEST_F(Graph, ShippedDriversGiveTheirColourModes) {
  struct Case {
    const char* file;
    g::ColourModel model;
    uint32_t max_colour;
  } cases[] = {{"VGA32K.B4", g::ColourModel::rgb555, 32767},
               {"VGA64K.B4", g::ColourModel::rgb565, 65535},
               {"VGAPAL.B4", g::ColourModel::palette256, 255}};
  for (const auto& c : cases) {
    start(c.file);
    EXPECT_EQ(g::colour_model(), c.model) << c.file;
    EXPECT_EQ(g::max_colour(), c.max_colour) << c.file;
    EXPECT_EQ(g::max_x(), 639);
    EXPECT_EQ(g::max_y(), 479);
    g::close();
    EXPECT_FALSE(g::active());
  }
  g::start_builtin_vga16();
  EXPECT_EQ(g::result(), g::grOk);
  EXPECT_EQ(g::max_colour(), 15u);
}

TEST_F(Graph, StartErrorsCarryACodeAndAClearText) {
  TempDir dir("drivers");
  pc::dos::map_drive('C', dir.path.string());
  auto write = [&](const char* name, const char* text) { std::ofstream(dir.path / name) << text; };
  write("NOTOURS.BGI", "\x01\x02 a driver of some other kind");
  write("WEIRD.BGI", "PCGRAPH DRIVER 1\ncolours 4096\nmode 4 640 480\n");
  write("SMALL.BGI", "PCGRAPH DRIVER 1\ncolours 32768\nmode 1 320 200\n");
  write("GOOD.BGI", "PCGRAPH DRIVER 1\n# comment\ncolours 32768\nmode 4 640 480\n");
  fs::create_directory(dir.path / "DIRDRV.BGI");
  struct Case {
    const char* name;
    int mode;
    int code;
    const char* text;
  } cases[] = {
      {"MISSING", 4, g::grFileNotFound, "MISSING.BGI"},
      {"DIRDRV", 4, g::grFileNotFound, "DIRDRV.BGI"},
      {"NOTOURS", 4, g::grInvalidDriver, "not a graphics driver"},
      {"WEIRD", 4, g::grInvalidDriver, "unknown colour set 4096"},
      {"SMALL", 1, g::grInvalidDriver, "640 x 480"},
      {"GOOD", 3, g::grInvalidMode, "offers mode 4, not 3"},
      {"good", 4, g::grOk, "No error"},  // DOS names match in any case
  };
  for (const auto& c : cases) {
    g::start(g::register_driver(c.name), c.mode);
    int r = g::result();
    EXPECT_EQ(r, c.code) << c.name;
    EXPECT_NE(g::error_text(r).find(c.text), std::string::npos) << c.name << ": " << g::error_text(r);
    EXPECT_EQ(g::result(), g::grOk) << "reading the result resets it";
    EXPECT_EQ(g::active(), c.code == g::grOk) << c.name;
  }
  g::start(g::register_driver(""), 4);
  EXPECT_EQ(g::result(), g::grInvalidDriver);
  g::start(42, 4);
  EXPECT_EQ(g::result(), g::grInvalidDriverNumber);
}

TEST_F(Graph, DriverIsLookedForInTheGivenDirectory) {
  TempDir dir("drvdir");
  fs::create_directories(dir.path / "BGI");
  fs::copy_file(kDrivers / "VGA32K.B4", dir.path / "BGI" / "VGA32K.BGI");
  pc::dos::map_drive('C', dir.path.string());
  int d = g::register_driver("VGA32K");
  g::start(d, 4);
  EXPECT_EQ(g::result(), g::grFileNotFound);
  g::start(d, 4, "C:\\BGI");
  EXPECT_EQ(g::result(), g::grOk);
}

TEST_F(Graph, PixelReadBackInEachColourMode) {
  struct Case {
    const char* driver;  // nullptr: the built-in 16-colour mode
    uint16_t plotted, read;
    uint32_t rgb;
  } cases[] = {
      {"VGA32K.B4", 0xFFFF, 0xFFFF, 0xFFFFFF},  // bit 15 is kept though it shows nothing
      {"VGA32K.B4", 0x7C00, 0x7C00, 0xFF0000},
      {"VGA32K.B4", 0x0421, 0x0421, 0x080808},
      {"VGA64K.B4", 0xF800, 0xF800, 0xFF0000},
      {"VGA64K.B4", 0x07E0, 0x07E0, 0x00FF00},
      {"VGA64K.B4", 0x0020, 0x0020, 0x000400},
      {"VGAPAL.B4", 0x120F, 0x000F, 0xFFFFFF},
      {nullptr, 0x001C, 0x000C, 0xFF5555},
  };
  for (const auto& c : cases) {
    if (c.driver) start(c.driver);
    else g::start_builtin_vga16();
    g::put_pixel(100, 50, c.plotted);
    EXPECT_EQ(g::get_pixel(100, 50), c.read) << (c.driver ? c.driver : "vga16");
    EXPECT_EQ(g::to_rgb888(g::get_pixel(100, 50)), c.rgb) << (c.driver ? c.driver : "vga16");
    EXPECT_EQ(g::get_pixel(101, 50), 0);
  }
}

TEST_F(Graph, PaletteEntriesSetDrawingFillAndPixelColour) {
  start("VGA32K.B4");
  g::set_rgb_palette(1024, 31, 1, 15);
  g::set_rgb_palette(1025, 0, 31, 0);
  g::set_rgb_palette(1026, 1, 2, 3);
  EXPECT_EQ(g::colour(), (31 << 10) | (1 << 5) | 15);
  EXPECT_EQ(g::fill_colour(), 31 << 5);
  EXPECT_EQ(g::pixel_colour(), (1 << 10) | (2 << 5) | 3);
  g::line(0, 0, 5, 0);
  EXPECT_EQ(g::get_pixel(5, 0), g::colour());
  g::bar(0, 10, 3, 12);
  EXPECT_EQ(g::get_pixel(3, 12), 31 << 5);

  start("VGA64K.B4");
  g::set_rgb_palette(1024, 31, 63, 31);
  EXPECT_EQ(g::colour(), 0xFFFF);
  g::set_rgb_palette(1024, 1, 32, 1);
  EXPECT_EQ(g::colour(), (1 << 11) | (32 << 5) | 1);

  start("VGAPAL.B4");
  g::set_colour(7);
  g::set_rgb_palette(1024, 31, 31, 31);
  EXPECT_EQ(g::colour(), 7) << "palette modes take colour numbers as they are";
  g::set_rgb_palette(7, 255, 0, 128);
  EXPECT_EQ(g::to_rgb888(7), 0xFF0082u);
  g::set_dac_block(8, {63, 0, 0, 0, 0, 63});
  EXPECT_EQ(g::to_rgb888(8), 0xFF0000u);
  EXPECT_EQ(g::to_rgb888(9), 0x0000FFu);
}

TEST_F(Graph, BarFillsBothCornersAndNothingBeyond) {
  start("VGA32K.B4");
  g::set_fill_style(1, 0x1234);
  g::bar(12, 22, 10, 20);  // corners given either way round
  EXPECT_EQ(count(10, 20, 12, 22), 9);
  EXPECT_EQ(count(9, 19, 13, 23), 9) << "the ring around the bar stays black";
  g::set_fill_style(0, 0x1234);  // empty fill: the background colour
  g::bar(10, 20, 10, 20);
  EXPECT_EQ(g::get_pixel(10, 20), 0);
}

TEST_F(Graph, ImageLayoutIncludesBothCorners) {
  start("VGA32K.B4");
  for (int y = 5; y <= 7; ++y)
    for (int x = 10; x <= 13; ++x) g::put_pixel(x, y, static_cast<uint16_t>(x * 100 + y));
  ASSERT_EQ(g::image_size(10, 5, 13, 7), 4u + 2 * 4 * 3);
  std::vector<uint16_t> buf(g::image_size(10, 5, 13, 7) / 2);
  g::get_image(10, 5, 13, 7, buf.data());
  EXPECT_EQ(buf[0], 3);  // width − 1
  EXPECT_EQ(buf[1], 2);  // height − 1
  EXPECT_EQ(buf[2], 1005);
  EXPECT_EQ(buf[5], 1305);
  EXPECT_EQ(buf[2 + 4 * 3 - 1], 1307);
  g::put_image(100, 200, buf.data(), g::copy_put);
  EXPECT_EQ(g::get_pixel(100, 200), 1005);
  EXPECT_EQ(g::get_pixel(103, 202), 1307);
  EXPECT_EQ(g::get_pixel(104, 202), 0);
  EXPECT_EQ(g::get_pixel(103, 203), 0);
}

TEST_F(Graph, ImageSizeIsZeroWhenTheByteCountDoesNotFit) {
  // 65536 × 32767 pixels still fit a 32-bit size; one more row does not.
  EXPECT_EQ(g::image_size(0, 0, 65535, 32766), 4u + 2u * 65536u * 32767u);
  EXPECT_EQ(g::image_size(0, 0, 65535, 32767), 0u);
  EXPECT_EQ(g::image_size(-30000, -30000, 35535, 35535), 0u);
}

TEST_F(Graph, EachPutOperationCombinesWithTheScreen) {
  start("VGA32K.B4");
  const uint16_t screen = 0x0F0F, image = 0x3C3C;
  struct Case {
    int op;
    uint16_t result;
  } cases[] = {{g::copy_put, 0x3C3C},
               {g::xor_put, 0x0F0F ^ 0x3C3C},
               {g::or_put, 0x0F0F | 0x3C3C},
               {g::and_put, 0x0F0F & 0x3C3C},
               {g::not_put, static_cast<uint16_t>(~0x3C3C)}};
  const uint16_t img[3] = {0, 0, image};  // a 1 × 1 image
  for (const auto& c : cases) {
    g::put_pixel(7, 7, screen);
    g::put_image(7, 7, img, c.op);
    EXPECT_EQ(g::get_pixel(7, 7), c.result) << "operation " << c.op;
  }
  // Putting the same image twice with xor gives the screen back: the marker rule.
  g::put_pixel(7, 7, screen);
  g::put_image(7, 7, img, g::xor_put);
  g::put_image(7, 7, img, g::xor_put);
  EXPECT_EQ(g::get_pixel(7, 7), screen);
}

TEST_F(Graph, DrawingGoesToTheActivePageWhileTheVisualOneIsShown) {
  start("VGA32K.B4");
  g::put_pixel(1, 1, 0x7FFF);
  g::set_active_page(1);
  g::clear_device();
  g::put_pixel(2, 2, 0x03E0);
  EXPECT_EQ(g::get_pixel(1, 1), 0) << "page 1 has its own pixels";
  const auto& shown = g::visible_pixels();
  EXPECT_EQ(shown[1 * 640 + 1], 0x7FFF);
  EXPECT_EQ(shown[2 * 640 + 2], 0);
  g::set_visual_page(1);
  EXPECT_EQ(g::visible_pixels()[2 * 640 + 2], 0x03E0);
  EXPECT_EQ(g::visible_pixels()[1 * 640 + 1], 0);
  g::set_active_page(0);
  EXPECT_EQ(g::get_pixel(1, 1), 0x7FFF);
  g::set_active_page(2);
  EXPECT_EQ(g::active_page(), 0) << "there is no page 2";
}

TEST_F(Graph, LinesCirclesAndThickness) {
  start("VGA32K.B4");
  g::set_colour(0x7FFF);
  g::line(10, 10, 20, 10);
  EXPECT_EQ(count(10, 9, 20, 11), 11);
  g::set_line_style(0, 0, g::thick_width);
  g::line(10, 30, 20, 30);
  EXPECT_EQ(count(10, 29, 20, 31), 33);
  g::line(50, 10, 50, 20);  // steep: thickened sideways
  EXPECT_EQ(count(49, 10, 51, 20), 33);
  g::set_line_style(1, 0, g::norm_width);  // dotted
  g::line(10, 50, 25, 50);
  EXPECT_EQ(count(10, 50, 25, 50), 8);
  g::set_line_style(0, 0, g::norm_width);
  g::circle(300, 200, 40);
  for (auto [x, y] : {std::pair{340, 200}, {260, 200}, {300, 160}, {300, 240}})
    EXPECT_EQ(g::get_pixel(x, y), 0x7FFF) << x << "," << y;
  EXPECT_EQ(g::get_pixel(300, 200), 0);
  EXPECT_EQ(count(259, 200, 259, 200) + count(341, 200, 341, 200), 0);
}

TEST_F(Graph, EverythingIsClippedAtTheEdges) {
  start("VGA32K.B4");
  g::set_colour(0x7FFF);
  g::set_fill_style(1, 0x03E0);
  g::bar(-10, -10, 2, 2);
  EXPECT_EQ(count(0, 0, 2, 2), 9);
  g::bar(630, 470, 5000, 5000);
  EXPECT_EQ(count(630, 470, 639, 479), 100);
  g::line(-1000, -1000, 2000, 2000);
  EXPECT_EQ(g::get_pixel(100, 100), 0x7FFF);
  EXPECT_EQ(g::get_pixel(479, 479), 0x7FFF);
  g::line(INT_MIN, 5, INT_MAX, 5);  // far off both ways: still a line across, and quick
  EXPECT_EQ(count(0, 5, 639, 5), 640);
  g::circle(0, 0, 10);
  g::circle(INT_MAX / 2, 0, INT_MAX / 4);
  EXPECT_EQ(g::get_pixel(-1, 0), 0);
  EXPECT_EQ(g::get_pixel(640, 0), 0);
  EXPECT_EQ(g::get_pixel(0, 480), 0);

  std::vector<uint16_t> img(2 + 20 * 20, 0x7C00);
  img[0] = 19;
  img[1] = 19;
  g::put_image(630, 470, img.data(), g::copy_put);
  EXPECT_EQ(g::get_pixel(639, 479), 0x7C00);
  g::put_image(-15, -15, img.data(), g::copy_put);
  EXPECT_EQ(g::get_pixel(4, 4), 0x7C00);
  EXPECT_NE(g::get_pixel(5, 5), 0x7C00);
  std::vector<uint16_t> out(g::image_size(-2, -2, 1, 1) / 2);
  g::get_image(-2, -2, 1, 1, out.data());
  EXPECT_EQ(out[2], 0) << "off-screen pixels read as black";
  EXPECT_EQ(out[2 + 3 * 4 + 3], 0x7C00);

  g::set_text_style(g::triplex_font, g::horiz_dir, 10);
  g::out_text_xy(600, 450, "Off the edge");
  g::out_text_xy(INT_MIN / 2, INT_MAX / 2, "Far away");
  g::set_text_style(g::default_font, g::vert_dir, 10);
  g::out_text_xy(635, 5, "Down");
  EXPECT_GT(count(635, 5, 639, 400, 0x7FFF), 0) << "the part on the screen is drawn";
}

TEST_F(Graph, DefaultFontMeasuresEightPixelsPerSizeStep) {
  start("VGA32K.B4");
  for (int size = 1; size <= 10; ++size) {
    g::set_text_style(g::default_font, g::horiz_dir, size);
    EXPECT_EQ(g::text_width("ABC"), 3 * 8 * size) << "size " << size;
    EXPECT_EQ(g::text_height("ABC"), 8 * size) << "size " << size;
  }
  g::set_text_style(g::default_font, g::horiz_dir, 2);
  g::set_colour(0x7FE0);
  g::out_text_xy(100, 100, "H\x91");  // H and æ
  int x0, y0, x1, y1;
  ASSERT_TRUE(ink(x0, y0, x1, y1));
  EXPECT_GE(x0, 100);
  EXPECT_GE(y0, 100);
  EXPECT_LT(x1, 100 + 32);
  EXPECT_LT(y1, 100 + 16);
  EXPECT_GT(x1, 100 + 16) << "the second glyph (æ) is drawn";
}

TEST_F(Graph, StrokedFontsGrowWithSize) {
  start("VGA32K.B4");
  for (int font : {g::triplex_font, g::script_font, g::bold_font}) {
    g::set_text_style(font, g::horiz_dir, 1);
    int w1 = g::text_width("Station"), h1 = g::text_height("Station");
    EXPECT_GT(w1, 0);
    int last = 0;
    for (int size = 1; size <= 10; ++size) {
      g::set_text_style(font, g::horiz_dir, size);
      int w = g::text_width("Station"), h = g::text_height("Station");
      EXPECT_GT(w, last) << "font " << font << " size " << size;
      EXPECT_NEAR(h, size * h1, size) << "font " << font << " size " << size;
      EXPECT_NEAR(w, size * w1, size) << "font " << font << " size " << size;
      last = w;
    }
    EXPECT_GT(g::text_width("WW"), g::text_width("ii")) << "proportional widths";
  }
  g::set_text_style(g::triplex_font, g::horiz_dir, 4);
  EXPECT_GT(g::text_width("J"), g::text_width("i") / 2) << "the data's J has no advance of its own";
  EXPECT_GT(g::text_width("\x91"), g::text_width("a")) << "æ is wider than a";
}

TEST_F(Graph, StrokedTextStaysNearItsMeasuredBox) {
  start("VGA32K.B4");
  for (int font : {g::triplex_font, g::script_font, g::bold_font}) {
    g::clear_device();
    g::set_colour(0x7FFF);
    g::set_text_style(font, g::horiz_dir, 4);
    const std::string s = "Ahg";
    int w = g::text_width(s), h = g::text_height(s);
    g::out_text_xy(100, 100, s);
    int x0, y0, x1, y1;
    ASSERT_TRUE(ink(x0, y0, x1, y1)) << "font " << font;
    EXPECT_GE(x0, 100 - 4) << "font " << font;
    EXPECT_LE(x1, 100 + w + 4) << "font " << font;
    EXPECT_GE(y0, 100) << "font " << font;
    EXPECT_LE(y0, 100 + h / 2) << "font " << font;
    EXPECT_GT(y1, 100 + h) << "descenders hang below the measured height, font " << font;
  }
}

TEST_F(Graph, VerticalTextRunsUpwardsAndCurrentPositionFollowsOutText) {
  start("VGA32K.B4");
  g::set_colour(0x7FFF);
  g::set_text_style(g::default_font, g::vert_dir, 1);
  g::out_text_xy(200, 100, "ABCD");
  int x0, y0, x1, y1;
  ASSERT_TRUE(ink(x0, y0, x1, y1));
  EXPECT_LT(x1 - x0, 8);
  EXPECT_GT(y1 - y0, 24);
  EXPECT_GE(y0, 100);
  EXPECT_LT(y1, 100 + 32);

  g::clear_device();
  g::set_text_style(g::default_font, g::horiz_dir, 1);
  g::move_to(10, 10);
  g::out_text("AB");
  EXPECT_EQ(g::get_x(), 26);
  g::set_text_justify(g::center_text, g::top_text);
  g::out_text("AB");
  EXPECT_EQ(g::get_x(), 26) << "only left-justified text moves the position";
}
