// Drawing stored pictures for the show and the movie: where each row and
// pixel lands at every size, what is blanked around a short picture, and
// files that are foreign, cut or lie about themselves.
#include "viewers/viewers_fixture.h"
#include "viewers/draw.h"

#include "compose/placement.h"

namespace vorda::test {
namespace {

namespace graph = pc::graph;

constexpr uint16_t kSentinel = 0x1234;

class Draw : public ViewersTest {
 protected:
  void SetUp() override {
    ViewersTest::SetUp();
    fill_screen(kSentinel);
  }
  // Lines of the screen that hold anything but the sentinel (with
  // blanks_count false: anything but the sentinel and black).
  static int changed_lines(bool blanks_count = true) {
    int n = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (px(x, y) != kSentinel && (blanks_count || px(x, y) != 0)) {
          ++n;
          break;
        }
    return n;
  }
};

TEST_F(Draw, UnscaledRowsLandOnTheirLinesAndAreCutAtTheRightEdge) {
  put_file("P.BMP", pattern16(8, 5));
  draw_unscaled(636, 100, 7, "P.BMP");  // mode 7 blanks nothing around it
  for (int y = 98; y < 107; ++y)
    for (int x = 632; x < 640; ++x) {
      const bool inside = x >= 636 && y >= 100 && y <= 104;
      ASSERT_EQ(px(x, y), inside ? pattern_pixel(x - 636, y - 100) : kSentinel) << x << "," << y;
    }
}

TEST_F(Draw, UnscaledBlanksBelowAShortPictureOnlyInTheShow) {
  struct Case {
    const char* what;
    uint8_t layout, mode;
    bool movie;
    bool blank_to_bar;   // (x, y + hf)–(W, H − 31)
    bool blank_cell;     // (x, y + hf)–(x + W/2, y + H/2)
  } cases[] = {
      {"one picture", 0, 15, false, true, false},
      {"4 grid", 4, 27, false, false, true},
      {"geostationary", 0, 7, false, false, false},
      {"movie", 0, 7, true, false, false},
      {"movie in another mode", 4, 27, true, false, false},
  };
  put_file("P.BMP", solid16(16, 10, 0x7FFF));  // height field 9
  for (const Case& c : cases) {
    fill_screen(kSentinel);
    picture_show.layout = c.layout;
    picture_show.movie_running = c.movie;
    draw_unscaled(20, 30, c.mode, "P.BMP");
    EXPECT_EQ(px(20, 30), 0x7FFF) << c.what;
    EXPECT_EQ(px(35, 39), 0x7FFF) << c.what;       // the bottom row on line y + hf
    EXPECT_EQ(px(300, 200) == 0, c.blank_cell || c.blank_to_bar) << c.what;
    EXPECT_EQ(px(600, 449) == 0, c.blank_to_bar) << c.what;  // H − 31
    EXPECT_EQ(px(600, 450), kSentinel) << c.what;            // the bar stays
    EXPECT_EQ(px(20 + 320, 200), c.blank_cell ? 0 : (c.blank_to_bar ? 0 : kSentinel)) << c.what;
    EXPECT_EQ(px(19, 200), kSentinel) << c.what;
  }
}

TEST_F(Draw, EightAndTwentyFourBitPicturesConvertToScreenColours) {
  // 8 bits: two palette entries (blue, green, red, 0), 4 pixels a row.
  BmpHeader h8 = make_bmp_header(8, 4, 0);
  std::vector<uint8_t> body(1024, 0);
  const uint8_t e1[] = {8, 128, 248, 0};  // 6-bit 2, 32, 62 → 5-bit 1, 16, 31
  std::copy(e1, e1 + 4, body.begin() + 4);
  for (uint8_t v : {0, 1, 1, 0}) body.push_back(v);
  put_file("P8.BMP", bmp_bytes(h8, body));
  // 24 bits: blue, green, red bytes, shifted right by 3.
  BmpHeader h24 = make_bmp_header(24, 4, 0);
  std::vector<uint8_t> px24 = {248, 0, 0, 0, 248, 0, 0, 0, 248, 40, 80, 120};
  put_file("P24.BMP", bmp_bytes(h24, px24));

  draw_unscaled(0, 0, 7, "P8.BMP");
  EXPECT_EQ(px(0, 0), 0);
  EXPECT_EQ(px(1, 0), rgb15(31, 16, 1));
  EXPECT_EQ(px(2, 0), rgb15(31, 16, 1));
  draw_unscaled(0, 10, 7, "P24.BMP");
  EXPECT_EQ(px(0, 10), rgb15(0, 0, 31));
  EXPECT_EQ(px(1, 10), rgb15(0, 31, 0));
  EXPECT_EQ(px(2, 10), rgb15(31, 0, 0));
  EXPECT_EQ(px(3, 10), rgb15(15, 10, 5));
}

TEST_F(Draw, HalfAndThirdTakeEverySecondAndThirdPixelOfTheRowOnly) {
  // 8 × 7 and 9 × 7 pictures; the last output pixel of the old reading
  // would come from beyond the row (source pixel 8 and 9), so it is not drawn.
  put_file("H.BMP", pattern16(8, 7));
  put_file("T.BMP", pattern16(9, 7));
  draw_half(10, 10, graph::copy_put, "H.BMP");
  for (int i = 0; i <= 6; i += 2)  // file row i = picture row 6 − i, on line 10 + 3 − i/2
    for (int j = 0; j < 4; ++j) ASSERT_EQ(px(10 + j, 13 - i / 2), pattern_pixel(2 * j, 6 - i)) << i << "," << j;
  EXPECT_EQ(px(14, 10), kSentinel);
  EXPECT_EQ(px(10, 9), kSentinel);
  EXPECT_EQ(px(10 + 100, 10 + 50), 0);  // the rest of the cell (x + W/4, y + H/4) is blanked

  fill_screen(kSentinel);
  draw_third(300, 200, graph::copy_put, "T.BMP");
  for (int i = 0; i <= 6; i += 3)  // line 200 + 2 − i/3
    for (int j = 0; j < 3; ++j) ASSERT_EQ(px(300 + j, 202 - i / 3), pattern_pixel(3 * j, 6 - i)) << i << "," << j;
  EXPECT_EQ(px(303, 200), kSentinel);
  EXPECT_EQ(px(300 + 100, 200 + 70), 0);  // blanked to (x + W/6, y + H/6)
  EXPECT_EQ(px(300 + 107, 200 + 70), kSentinel);
}

TEST_F(Draw, DoubledPixelsAndLinesAreComponentAverages) {
  const uint16_t a = rgb15(31, 0, 2), b = rgb15(1, 20, 4), c = rgb15(9, 9, 9);
  const uint16_t d = rgb15(0, 31, 0), e = rgb15(4, 4, 31), f = rgb15(30, 2, 7);
  put_file("D.BMP", bmp16({{a, b, c}, {d, e, f}}));  // height field 1
  draw_double(0, 0, "D.BMP");
  const uint16_t top[] = {a, average_colour(a, b), b, average_colour(b, c), c, c};
  const uint16_t bottom[] = {d, average_colour(d, e), e, average_colour(e, f), f, f};
  for (int j = 0; j < 6; ++j) {
    EXPECT_EQ(px(j, 0), top[j]) << j;
    EXPECT_EQ(px(j, 2), bottom[j]) << j;
    EXPECT_EQ(px(j, 3), average_colour(bottom[j], 0)) << j;  // below the bottom row: with black
    EXPECT_EQ(px(j, 1), kSentinel) << j;  // the line under the top row is left as it was
  }
  EXPECT_EQ(px(6, 0), kSentinel);
  EXPECT_EQ(px(6, 2), 0);  // below the picture the screen is blanked
  EXPECT_EQ(average_colour(rgb15(31, 31, 31), rgb15(0, 0, 0)), rgb15(15, 15, 15));
  EXPECT_EQ(average_colour(rgb15(3, 5, 7), rgb15(4, 6, 8)), rgb15(3, 5, 7));
}

TEST_F(Draw, AFullSizeSstvPictureDoubledFillsTheScreenButOneLine) {
  put_file("S.BMP", pattern16(320, 240));
  draw_double(0, 0, "S.BMP");
  // 240 doubled rows and 239 lines between them: every line but line 1.
  EXPECT_EQ(changed_lines(), 479);
  for (int x : {0, 639}) EXPECT_EQ(px(x, 1), kSentinel);
  EXPECT_EQ(px(2 * 17, 2 * (239 - 100)), pattern_pixel(17, 239 - 100));
  EXPECT_EQ(px(639, 0), pattern_pixel(319, 0));  // the last pixel pairs with itself
}

TEST_F(Draw, ReducedDrawingsStopWhenAKeyIsPressed) {
  put_file("P.BMP", pattern16(64, 48));
  key("x");
  draw_half(0, 0, graph::copy_put, "P.BMP");
  draw_third(0, 0, graph::copy_put, "P.BMP");
  draw_double(0, 0, "P.BMP");
  EXPECT_TRUE(pc::key_waiting());  // left for the show to read
  EXPECT_EQ(px(0, 0), kSentinel);
}

TEST_F(Draw, ForeignDamagedAndLyingFilesNeverDrawMoreThanTheyHold) {
  auto header = [](uint16_t bits, int32_t w, int32_t hf, uint32_t compression = 0) {
    BmpHeader h = make_bmp_header(bits, w, hf);
    h.compression = compression;
    return h;
  };
  std::vector<uint8_t> row16(2 * 16, 0x55);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool draws;
  } cases[] = {
      {"empty file", {}, false},
      {"text named BMP", std::vector<uint8_t>(200, 'x'), false},
      {"header cut short", std::vector<uint8_t>(20, 'B'), false},
      {"4 bits", [&] {
         BmpHeader h = header(4, 16, 3);
         h.data_offset = 54 + 64;  // 16 palette entries
         return bmp_bytes(h, std::vector<uint8_t>(64 + 32, 0x91));
       }(), true},
      {"32 bits", bmp_bytes(header(32, 4, 3), std::vector<uint8_t>(64, 9)), true},
      {"run-length 8 bits", [&] {
         std::vector<uint8_t> body(1024, 0x80);
         body.insert(body.end(), {2, 2, 0, 0, 4, 7, 0, 1});
         return bmp_bytes(header(8, 4, 1, 1), body);
       }(), true},
      {"run-length jumping far past the picture", [&] {
         std::vector<uint8_t> body(1024, 0x80);
         for (int k = 0; k < 100; ++k) body.insert(body.end(), {0, 2, 0, 255});
         return bmp_bytes(header(8, 4, 1, 1), body);
       }(), true},
      {"masks that are all zero", [&] {
         BmpHeader h = header(32, 4, 3, 3);
         h.data_offset = 54 + 12;
         std::vector<uint8_t> body(12, 0);
         body.resize(12 + 64, 9);
         return bmp_bytes(h, body);
       }(), true},
      {"width 0", bmp_bytes(header(16, 0, 3), row16), false},
      {"negative width", bmp_bytes(header(16, -16, 3), row16), false},
      {"huge width, one short row", bmp_bytes(header(16, 0x7FFFFFFF, 0), row16), true},
      {"huge height field", bmp_bytes(header(16, 16, 0x7FFFFFFF), row16), false},
      {"data offset past the end", [&] {
         BmpHeader h = header(16, 16, 0);
         h.data_offset = 1u << 30;
         return bmp_bytes(h, row16);
       }(), false},
  };
  for (const Case& c : cases) {
    put_file("F.BMP", c.bytes);
    for (int op = 0; op < 4; ++op) {
      fill_screen(kSentinel);
      picture_show.layout = 4;
      switch (op) {
        case 0: draw_unscaled(0, 0, 7, "F.BMP"); break;
        case 1: draw_half(0, 0, graph::copy_put, "F.BMP"); break;
        case 2: draw_third(0, 0, graph::copy_put, "F.BMP"); break;
        default: draw_double(0, 0, "F.BMP"); break;
      }
      // The area of a picture may be blanked; no picture pixel appears.
      if (!c.draws) EXPECT_EQ(changed_lines(false), 0) << c.what << " op " << op;
      else EXPECT_GE(changed_lines(false), 1) << c.what << " op " << op;
    }
  }
  // A cut file: 10 of 100 rows, drawn where they belong and nothing above.
  std::vector<uint8_t> cut = pattern16(16, 100);
  cut.resize(54 + 10 * 32);
  put_file("C.BMP", cut);
  fill_screen(kSentinel);
  picture_show.layout = 4;
  draw_unscaled(0, 0, 27, "C.BMP");
  EXPECT_EQ(px(3, 99), pattern_pixel(3, 99));
  EXPECT_EQ(px(3, 90), pattern_pixel(3, 90));
  EXPECT_EQ(px(3, 89), kSentinel);
  // A missing file draws nothing.
  fill_screen(kSentinel);
  draw_unscaled(0, 0, 27, "NONE.BMP");
  draw_double(0, 0, "NONE.BMP");
  EXPECT_EQ(changed_lines(), 0);
}

// Pictures written by another program: ImageMagick's BMP files, with its
// own larger information header (the palette and masks follow that header,
// not byte 54) and with the classic 40-byte one; run-length palette files
// (its default for palette pictures) and masked 16- and 32-bit ones. Every
// pixel must come out as ImageMagick itself reads it, each 8-bit component
// cut to 5 bits, through every reader: the viewers, show_bmp and a
// composer's placement.
TEST_F(Draw, PicturesOfOtherProgramsDrawInTheirOwnColours) {
  std::string convert;
  for (const char* bin : {"/usr/bin/", "/bin/"})
    if (fs::exists(std::string(bin) + "convert")) convert = std::string(bin) + "convert";
  if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string d = dir.string() + "/";
  struct Made {
    const char* name;
    const char* how;
    uint32_t info_size;
    uint16_t bits;
    uint32_t compression;
  } files[] = {
      {"IM8.BMP", "rose: -colors 200 -type Palette -compress None BMP:", 124, 8, 0},
      {"IM8V3.BMP", "rose: -colors 200 -type Palette -compress None BMP3:", 40, 8, 0},
      {"IM24.BMP", "rose: -type TrueColor BMP:", 124, 24, 0},
      {"IMRLE.BMP", "rose: -colors 200 -type Palette BMP:", 124, 8, 1},
      {"IMRLE3.BMP", "rose: -colors 200 -type Palette -compress RLE BMP3:", 40, 8, 1},
      {"IMFEW.BMP", "rose: -colors 5 -type Palette BMP3:", 40, 4, 0},
      {"IMFEWRLE.BMP", "rose: -colors 5 -type Palette -compress RLE BMP3:", 40, 8, 1},
      {"IM1.BMP", "rose: -colors 2 -type Palette BMP3:", 40, 1, 0},
      {"IM565.BMP", "rose: -define bmp:subtype=RGB565 BMP:", 124, 16, 3},
      {"IM555.BMP", "rose: -define bmp:subtype=RGB555 BMP:", 124, 16, 3},
      {"IM32.BMP", "rose: -alpha set -channel A -evaluate set 50% +channel BMP:", 124, 32, 3},
  };
  const int w = 70, h = 46;  // the rose
  for (const Made& f : files) {
    SCOPED_TRACE(f.name);
    const std::string file = d + f.name, raw = file + ".rgb";
    ASSERT_EQ(std::system((convert + " " + f.how + "'" + file + "' 2>/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((convert + " '" + file + "' -depth 8 rgb:'" + raw + "' 2>/dev/null").c_str()), 0);
    const std::vector<uint8_t> bytes = read_host_file(file), rgb = read_host_file(raw);
    ASSERT_GE(bytes.size(), 54u);
    const BmpHeader made = decode_bmp_header(bytes.data(), bytes.size());
    ASSERT_EQ(made.info_size, f.info_size);
    ASSERT_EQ(made.bits, f.bits);
    ASSERT_EQ(made.compression, f.compression);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(3 * w * h));
    for (const char* reader : {"viewer", "show_bmp", "placement"}) {
      SCOPED_TRACE(reader);
      fill_screen(kSentinel);
      picture_show.layout = 4;
      if (reader[0] == 'v') draw_unscaled(0, 0, 7, f.name);
      if (reader[0] == 's') show_bmp(0, 0, bmp_copy, f.name, 0);
      if (reader[0] == 'p') place_3d(0, 0, 0, std::string(f.name) + "(0)");
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t* c = &rgb[static_cast<size_t>(3 * (y * w + x))];
          // A height field of rows puts the top row one line down.
          if (px(x, y + 1) != rgb15(c[0] >> 3, c[1] >> 3, c[2] >> 3)) ++wrong;
        }
      EXPECT_EQ(wrong, 0) << "of " << w * h << " pixels";
      // Nothing above the picture or right of it.
      EXPECT_EQ(px(10, 0), kSentinel);
      EXPECT_EQ(px(w, 10), kSentinel);
    }
  }
}

}  // namespace
}  // namespace vorda::test
