// The file list's conversions: 8-bit colour cube, 24 bits and half size,
// with their dialogs on the text screen.
#include "files_fixture.h"

namespace vorda::test {
namespace {

namespace text = pc::text;

// A 16-bit source of width × (height_field + 1) rows, pixel (j, file row i).
std::vector<uint8_t> source16(int width, int height_field, uint16_t (*f)(int, int)) {
  std::vector<uint8_t> body;
  for (int i = 0; i <= height_field; ++i) {
    for (int j = 0; j < width; ++j) {
      uint16_t v = f(j, i);
      body.push_back(static_cast<uint8_t>(v));
      body.push_back(static_cast<uint8_t>(v >> 8));
    }
    while (body.size() % 4) body.push_back(0);
  }
  return bmp_bytes(make_bmp_header(16, width, height_field), body);
}

uint16_t src_pixel(int j, int i) {
  if (j == 0) return 0x7FFF;
  if (j == 1) return 0;
  return pattern_pixel(j, i);
}

class Convert : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    fs::create_directories(dir / "RX");
    config.sstv_farve_modtage = "RX\\";
    core.mode = 27;
    core.file_context = 5;
    put_file("RX/SRC.BMP", source16(12, 5, src_pixel));
  }
  std::vector<uint8_t> rx(const std::string& name) const { return file("RX/" + name); }
  bool screen_has(const std::string& s) const {
    for (int y = 1; y <= 25; ++y)
      if (text::row_text(y).find(s) != std::string::npos) return true;
    return false;
  }
};

TEST_F(Convert, EightBitColourCube) {
  script({"Backspace", "Backspace", "\"8\"", "Enter", "\"out8\"", "Enter"});
  convert_menu("SRC.BMP");
  auto b = rx("OUT8.BMP");
  ASSERT_EQ(b.size(), 1078u + 6u * 12u);
  EXPECT_EQ(le32(b, 2), 1078u + 12u * 5u);
  EXPECT_EQ(le32(b, 10), 1078u);
  EXPECT_EQ(le32(b, 18), 12u);
  EXPECT_EQ(le32(b, 22), 5u);
  EXPECT_EQ(le16(b, 28), 8);
  EXPECT_EQ(le32(b, 34), 12u * 5u);
  auto cube = colour_cube_palette();
  EXPECT_TRUE(std::equal(cube.begin(), cube.end(), b.begin() + 54));
  for (int i = 0; i <= 5; ++i)
    for (int j = 0; j < 12; ++j) ASSERT_EQ(b[1078 + 12 * i + j], cube_index(src_pixel(j, i))) << i << "," << j;
  EXPECT_EQ(b[1078], 251);  // 0x7FFF
  EXPECT_EQ(b[1079], 0);    // 0x0000
  EXPECT_EQ(bmp.palette[251][1], 60);  // the table holds the cube now
  EXPECT_TRUE(pc::key_script_done());
  EXPECT_EQ(text::row_text(24).find_first_not_of(' '), std::string::npos);  // screen cleared
}

TEST_F(Convert, TwentyFourBits) {
  script({"Enter", "\"out24\"", "Enter"});  // the preset answer is 24
  convert_menu("SRC.BMP");
  auto b = rx("OUT24.BMP");
  ASSERT_EQ(b.size(), 54u + 6u * 36u);
  EXPECT_EQ(le32(b, 2), 54u + 36u * 5u);
  EXPECT_EQ(le32(b, 10), 54u);
  EXPECT_EQ(le16(b, 28), 24);
  EXPECT_EQ(le32(b, 34), 36u * 5u);
  EXPECT_EQ((std::vector<uint8_t>(b.begin() + 54, b.begin() + 60)), (std::vector<uint8_t>{248, 248, 248, 0, 0, 0}));
  uint8_t bgr[3];
  to_bgr24(src_pixel(7, 3), bgr);
  EXPECT_EQ(b[54 + 36 * 3 + 21], bgr[0]);
  EXPECT_EQ(b[54 + 36 * 3 + 23], bgr[2]);
}

// A 5/6/5 picture of another program (masks in its larger header) converts
// from its colours, not from its bits read as the station's own.
TEST_F(Convert, TwentyFourBitsFromMaskedPixels) {
  BmpHeader h = make_bmp_header(16, 12, 5);
  h.compression = 3;
  h.info_size = 124;
  h.data_offset = 14 + 124;
  std::vector<uint8_t> body(124 - 40, 0);
  for (int c = 0; c < 3; ++c) {
    const uint32_t m = c == 0 ? 0xF800 : c == 1 ? 0x07E0 : 0x001F;
    for (int b = 0; b < 4; ++b) body[4 * c + b] = static_cast<uint8_t>(m >> (8 * b));
  }
  for (int i = 0; i <= 5; ++i)
    for (int j = 0; j < 12; ++j) {
      const uint16_t v = src_pixel(j, i);
      const uint16_t p565 = static_cast<uint16_t>((v >> 10 & 31) << 11 | (v >> 5 & 31) << 6 | (v & 31));
      body.push_back(static_cast<uint8_t>(p565));
      body.push_back(static_cast<uint8_t>(p565 >> 8));
    }
  put_file("RX/M565.BMP", bmp_bytes(h, body));
  script({"Enter", "\"m24\"", "Enter"});
  convert_menu("M565.BMP");
  auto b = rx("M24.BMP");
  ASSERT_EQ(b.size(), 54u + 6u * 36u);
  EXPECT_EQ(le32(b, 30), 0u);
  for (int i = 0; i <= 5; ++i)
    for (int j = 0; j < 12; ++j) {
      uint8_t bgr[3];
      to_bgr24(src_pixel(j, i), bgr);
      for (int k = 0; k < 3; ++k) ASSERT_EQ(b[54 + 36 * i + 3 * j + k], bgr[k]) << i << "," << j;
    }
}

TEST_F(Convert, MenuAnswers) {
  // Empty and 7 ask again; n returns without converting. Then 0 returns too.
  script({"Backspace", "Backspace", "Enter", "Backspace", "Backspace", "\"7\"", "Enter", "Backspace",
          "Backspace", "\"n\"", "Enter"});
  convert_menu("SRC.BMP");
  script({"Backspace", "Backspace", "\"0\"", "Esc"});
  convert_menu("SRC.BMP");
  EXPECT_TRUE(pc::key_script_done());
  EXPECT_EQ(fs::directory_iterator(dir / "RX")->path().filename(), "SRC.BMP");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "RX"), fs::directory_iterator{}), 1);

  // Only 16-bit sources convert; a missing one is passed over in silence.
  put_file("RX/GRAY.BMP", bmp_bytes(make_bmp_header(8, 4, 0), std::vector<uint8_t>(1028, 0)));
  script({});
  convert_menu("GRAY.BMP");
  EXPECT_TRUE(screen_has("CAN'T CONVERT THIS FORMAT"));
  text::clrscr();
  convert_menu("NONE.BMP");
  half_size_menu("NONE.BMP");
  EXPECT_FALSE(screen_has("Convert"));
}

TEST_F(Convert, NewNameDialog) {
  put_file("RX/OLD.BMP", {'o', 'l', 'd'});
  // Existing name: x is no answer, n asks again; a name outside the
  // directory and the source itself are refused; then a new name.
  // The name field starts with the mode directory (RX\ here).
  script({"Enter", "\"old\"", "Enter", "\"x\"", "\"n\"",   // exists: x is no answer, n asks again
          "\"..\\\\UP\"", "Enter",                             // RX\..\UP: out of the directory
          "Backspace", "Backspace", "Backspace", "\"UP\"", "Enter",  // not in the offered directory
          "\"src\"", "Enter",                                    // the source itself
          "\"new\"", "Enter"});
  convert_menu("SRC.BMP");
  EXPECT_TRUE(pc::key_script_done());
  EXPECT_EQ(rx("OLD.BMP"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(rx("SRC.BMP"), source16(12, 5, src_pixel));
  EXPECT_EQ(rx("NEW.BMP").size(), 54u + 6u * 36u);
  EXPECT_FALSE(fs::exists(dir / "UP.BMP"));

  // A aborts: nothing written; Y overwrites.
  script({"Enter", "\"old\"", "Enter", "\"a\""});
  convert_menu("SRC.BMP");
  EXPECT_EQ(rx("OLD.BMP"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  script({"Enter", "\"old\"", "Enter", "\"Y\""});
  convert_menu("SRC.BMP");
  EXPECT_EQ(rx("OLD.BMP").size(), 54u + 6u * 36u);
}

TEST_F(Convert, OverwriteQuestionOnLine23) {
  put_file("RX/OLD.BMP", {'o'});
  // Enter answers N and asks again; a aborts.
  script({"\"old\"", "Enter", "Enter", "\"old\"", "Enter", "\"a\""});
  std::string target;
  EXPECT_FALSE(new_name_dialog("Insert new filename for 8 bit BMP file: ", "RX\\SRC.BMP", target));
  EXPECT_NE(text::row_text(23).find("File RX\\OLD.BMP found  \"OVERWRITE\"  Y/N/A: "), std::string::npos);
  EXPECT_NE(text::row_text(24).find("Insert new filename for 8 bit BMP file: RX\\OLD.BMP"), std::string::npos);
}

TEST_F(Convert, EscStopsAfterTheRowInHandWithAFullHeader) {
  // Esc arrives with the Enter that ends the name, so the first row is in hand.
  auto k = [](const char* n) { return *pc::key_pair_for(n, false); };
  pc::set_key_script({{pc::seconds_to_ticks(0.1), pc::KeyPair{'o', 0}, 0},
                      {pc::seconds_to_ticks(0.15), pc::KeyPair{'u', 0}, 0},
                      {pc::seconds_to_ticks(0.2), pc::KeyPair{'t', 0}, 0},
                      {pc::seconds_to_ticks(0.25), k("Enter"), 0},
                      {pc::seconds_to_ticks(0.25), k("Esc"), 0}});
  convert_to_8bit("SRC.BMP");
  auto b = rx("OUT.BMP");
  EXPECT_EQ(b.size(), 1078u + 12u);
  EXPECT_EQ(le32(b, 22), 5u);
  EXPECT_EQ(le32(b, 2), 1078u + 60u);
  EXPECT_NE(text::row_text(25).find("SAVING LINE:     1 OF     6"), std::string::npos);
}

TEST_F(Convert, OnlyRowsTheSourceHoldsWhollyAreConverted) {
  // Cut inside its fourth row: three rows come out.
  auto src = source16(12, 5, src_pixel);
  src.resize(54 + 3 * 24 + 10);
  put_file("RX/CUT.BMP", src);
  script({"\"c8\"", "Enter"});
  convert_to_8bit("CUT.BMP");
  EXPECT_EQ(rx("C8.BMP").size(), 1078u + 3u * 12u);

  // A header claiming a width of 2^30 pixels: no row is whole, and nothing
  // is allocated or written for it.
  BmpHeader h = make_bmp_header(16, 1 << 30, 1);
  put_file("RX/WIDE.BMP", bmp_bytes(h, std::vector<uint8_t>(4000, 7)));
  script({"\"w24\"", "Enter", "\"y\"", "\"wh\"", "Enter"});
  convert_to_24bit("WIDE.BMP");
  EXPECT_EQ(rx("W24.BMP").size(), 54u);
  half_size_menu("WIDE.BMP");
  EXPECT_EQ(rx("WH.BMP").size(), 54u);
  EXPECT_EQ(le32(rx("WH.BMP"), 18), 1u << 29);
}

TEST_F(Convert, HalfSizeOfAScreen) {
  put_file("RX/FULL.BMP", source16(640, 479, [](int j, int i) { return pattern_pixel(j, i); }));
  script({"\"y\"", "\"half\"", "Enter"});
  half_size_menu("FULL.BMP");
  auto b = rx("HALF.BMP");
  ASSERT_EQ(b.size(), 54u + 240u * 640u);
  EXPECT_EQ(le32(b, 18), 320u);
  EXPECT_EQ(le32(b, 22), 239u);
  EXPECT_EQ(le32(b, 34), 640u * 239u);
  EXPECT_EQ(le32(b, 2), 54u + 640u * 239u);
  for (int r : {0, 1, 239})
    for (int j : {0, 1, 319}) EXPECT_EQ(le16(b, 54 + size_t(r) * 640 + 2 * size_t(j)), pattern_pixel(2 * j, 2 * r)) << r << "," << j;
  script({"\"n\""});
  half_size_menu("FULL.BMP");
  EXPECT_TRUE(pc::key_script_done());
}

TEST_F(Convert, HalfSizeRowsArePaddedToWholeWords) {
  // 12 wide: 6 pixels remain, 6 bytes at 8 bits and 18 at 24 bits, each
  // padded to the next multiple of 4.
  std::vector<uint8_t> body8(1024, 0);
  for (int k = 0; k < 256; ++k) body8[4 * k + 1] = static_cast<uint8_t>(k);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 12; ++j) body8.push_back(static_cast<uint8_t>(16 * i + j));
  put_file("RX/G8.BMP", bmp_bytes(make_bmp_header(8, 12, 5), body8));
  std::vector<uint8_t> body24;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 36; ++j) body24.push_back(static_cast<uint8_t>(40 * i + j));
  put_file("RX/C24.BMP", bmp_bytes(make_bmp_header(24, 12, 5), body24));

  script({"\"y\"", "\"h8\"", "Enter"});
  half_size_menu("G8.BMP");
  auto b = rx("H8.BMP");
  ASSERT_EQ(b.size(), 1078u + 3u * 8u);
  EXPECT_EQ(le32(b, 18), 6u);
  EXPECT_EQ(le32(b, 22), 2u);
  EXPECT_EQ(le32(b, 34), 8u * 2u);
  EXPECT_TRUE(std::equal(b.begin() + 54, b.begin() + 1078, body8.begin()));  // the palette goes over
  EXPECT_EQ((std::vector<uint8_t>(b.begin() + 1078 + 8, b.begin() + 1078 + 16)),
            (std::vector<uint8_t>{32, 34, 36, 38, 40, 42, 0, 0}));

  script({"\"j\"", "\"h24\"", "Enter"});
  half_size_menu("C24.BMP");
  b = rx("H24.BMP");
  ASSERT_EQ(b.size(), 54u + 3u * 20u);
  EXPECT_EQ(le32(b, 34), 20u * 2u);
  EXPECT_EQ((std::vector<uint8_t>(b.begin() + 54 + 20, b.begin() + 54 + 40)),
            (std::vector<uint8_t>{80, 81, 82, 86, 87, 88, 92, 93, 94, 98, 99, 100, 104, 105, 106, 110, 111, 112, 0, 0}));

  // What the halving cannot take gets the same answer as the other dialog.
  put_file("RX/F4.BMP", bmp_bytes(make_bmp_header(4, 8, 0), std::vector<uint8_t>(4, 0)));
  script({"\"y\""});
  half_size_menu("F4.BMP");
  EXPECT_TRUE(pc::key_script_done());
  EXPECT_FALSE(fs::exists(dir / "RX" / "F4H.BMP"));
}

}  // namespace
}  // namespace vorda::test
