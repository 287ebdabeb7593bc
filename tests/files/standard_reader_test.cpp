// Pictures the station writes open in a standard reader: ImageMagick's
// identify sees the header as we mean it, and after convert to PNG every
// pixel is the colour we stored.
#include "files_fixture.h"

#include <unistd.h>

#include <cstdio>

namespace vorda::test {
namespace {

std::string tool(const char* name) {
  for (std::string dir : {"/usr/bin/", "/bin/"})
    if (fs::exists(dir + name)) return dir + name;
  return "";
}

// Runs an ImageMagick command; its output, or "failed: " and the messages.
// The one complaint accepted is about the file-size field: the station's
// height field holds rows − 1, so the size it implies is one row short of
// the file, which ImageMagick reports and then reads through.
std::string run(const std::string& command) {
  std::string out;
  // One file per test process: ctest runs these side by side, and a shared
  // name lets one test read or delete another's messages.
  std::string err_file =
      (fs::temp_directory_path() / ("files-test-im-err-" + std::to_string(getpid()) + ".txt")).string();
  int rc = -1;
  if (FILE* p = popen((command + " 2>'" + err_file + "'").c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    rc = pclose(p);
  }
  auto err = read_host_file(err_file);
  std::string messages(err.begin(), err.end());
  fs::remove(err_file);
  if (rc == 0) return out;
  size_t start = 0;
  while (start < messages.size()) {
    size_t end = messages.find('\n', start);
    if (end == std::string::npos) end = messages.size();
    if (messages.substr(start, end - start).find("length and filesize do not match") == std::string::npos)
      return "failed: " + messages;
    start = end + 1;
  }
  return messages.empty() ? "failed: exit status " + std::to_string(rc) : out;
}

class StandardReader : public FilesTest {
 protected:
  std::string identify, convert;
  void SetUp() override {
    FilesTest::SetUp();
    identify = tool("identify");
    convert = tool("convert");
    if (identify.empty() || convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    core.mode = 27;
    core.display_direction = 1;
  }

  // "WIDTHxHEIGHT" as identify reads the file.
  std::string geometry(const std::string& host_name) {
    return run(identify + " -format '%wx%h' '" + (dir / host_name).string() + "'");
  }

  // The picture through PNG as 8-bit RGB triples, top row first.
  std::vector<uint8_t> through_png(const std::string& host_name) {
    std::string bmp = (dir / host_name).string();
    std::string png = bmp + ".png", raw = bmp + ".rgb";
    EXPECT_EQ(run(convert + " '" + bmp + "' '" + png + "'"), "");
    EXPECT_EQ(run(convert + " '" + png + "' -depth 8 'rgb:" + raw + "'"), "");
    return read_host_file(raw);
  }

  static std::array<int, 3> rgb5(uint16_t v) { return {(v >> 10) & 31, (v >> 5) & 31, v & 31}; }
};

// 8-bit channel values from a 5-bit one: any of the usual scalings.
bool close5(int v8, int v5) { return std::abs(v8 - v5 * 255 / 31) <= 4; }

TEST_F(StandardReader, SixteenBitScreenSave) {
  fill_screen_pattern();
  core.file_context = 150;
  script({"\"IM\"", "Enter"});
  save_picture(0, 0, 640, 479);
  // The height field says 479: a standard reader shows the top 479 rows,
  // screen lines 1..479.
  EXPECT_EQ(geometry("IM00.BMP"), "640x479");
  auto rgb = through_png("IM00.BMP");
  ASSERT_EQ(rgb.size(), 640u * 479u * 3u);
  int wrong = 0;
  for (int r = 0; r < 479; ++r)
    for (int x = 0; x < 640; ++x) {
      auto want = rgb5(pattern_pixel(x, r + 1));
      const uint8_t* got = &rgb[3 * (size_t(r) * 640 + size_t(x))];
      for (int c = 0; c < 3; ++c) wrong += !close5(got[c], want[c]);
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(StandardReader, ConversionsAndGraySave) {
  fill_screen_pattern();
  core.file_context = 150;
  script({"\"SRC\"", "Enter"});
  save_picture(0, 0, 120, 40);  // 120 × 41 rows
  core.file_context = 5;
  script({"Enter", "\"c24\"", "Enter", "Backspace", "Backspace", "\"8\"", "Enter", "\"c8\"", "Enter",
          "\"y\"", "\"half\"", "Enter"});
  convert_menu("SRC00.BMP");
  convert_menu("SRC00.BMP");
  half_size_menu("C8.BMP");  // 60 wide at 8 bits: rows of 60 bytes, no padding needed
  EXPECT_EQ(geometry("C24.BMP"), "120x40");
  EXPECT_EQ(geometry("C8.BMP"), "120x40");
  EXPECT_EQ(geometry("HALF.BMP"), "60x20");

  // 24 bits: exactly the component × 8; row r of the reader is screen line r + 1.
  auto rgb = through_png("C24.BMP");
  ASSERT_EQ(rgb.size(), 120u * 40u * 3u);
  int wrong = 0;
  for (int r = 0; r < 40; ++r)
    for (int x = 0; x < 120; ++x) {
      auto want = rgb5(pattern_pixel(x, r + 1));
      for (int c = 0; c < 3; ++c) wrong += rgb[3 * (size_t(r) * 120 + size_t(x)) + size_t(c)] != want[c] * 8;
    }
  EXPECT_EQ(wrong, 0);

  // 8 bits: the cube entry of each pixel.
  auto cube = colour_cube_palette();
  rgb = through_png("C8.BMP");
  ASSERT_EQ(rgb.size(), 120u * 40u * 3u);
  wrong = 0;
  for (int r = 0; r < 40; ++r)
    for (int x = 0; x < 120; ++x) {
      uint8_t e = cube_index(pattern_pixel(x, r + 1));
      for (int c = 0; c < 3; ++c) wrong += rgb[3 * (size_t(r) * 120 + size_t(x)) + size_t(c)] != cube[4 * e + 2 - c];
    }
  EXPECT_EQ(wrong, 0);

  // Half size at 8 bits, 60 wide: pixel j of kept row k is source pixel 2j.
  rgb = through_png("HALF.BMP");
  ASSERT_EQ(rgb.size(), 60u * 20u * 3u);
  wrong = 0;
  for (int r = 0; r < 20; ++r)
    for (int j = 0; j < 60; ++j) {
      // Kept source rows are the even file rows 0, 2, ...; the reader's top
      // row r is output row 19 − r, from file row 2 (19 − r), screen line 40 − 2 (19 − r).
      uint8_t e = cube_index(pattern_pixel(2 * j, 40 - 2 * (19 - r)));
      for (int c = 0; c < 3; ++c) wrong += rgb[3 * (size_t(r) * 60 + size_t(j)) + size_t(c)] != cube[4 * e + 2 - c];
    }
  EXPECT_EQ(wrong, 0);

  core.mode = 3;
  auto_save(0, 0, 64, 9, kGraySave, "");
  EXPECT_EQ(geometry("-FAX000.BMP"), "64x9");
  rgb = through_png("-FAX000.BMP");
  ASSERT_EQ(rgb.size(), 64u * 9u * 3u);
  wrong = 0;
  for (int r = 0; r < 9; ++r)
    for (int x = 0; x < 64; ++x) {
      int level = 4 * ((pattern_pixel(x, r + 1) & 31) * 2);
      for (int c = 0; c < 3; ++c) wrong += rgb[3 * (size_t(r) * 64 + size_t(x)) + size_t(c)] != level;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(StandardReader, PaddedHalfSizeRowsStayReadable) {
  // 8 bits, 24 wide: 12 pixels remain per row, padded from 12 to 12 bytes;
  // 20 wide: 10 pixels, padded from 10 to 12 bytes.
  for (int width : {24, 20}) {
    SCOPED_TRACE(width);
    std::vector<uint8_t> body(1024, 0);
    for (int k = 0; k < 256; ++k) body[4 * k] = body[4 * k + 1] = body[4 * k + 2] = static_cast<uint8_t>(k);
    int row = static_cast<int>(bmp_row_bytes(8, width));
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < row; ++j) body.push_back(static_cast<uint8_t>(j < width ? 10 * i + j : 0));
    put_file("G.BMP", bmp_bytes(make_bmp_header(8, width, 7), body));
    std::string out = "H" + std::to_string(width) + ".BMP";
    core.file_context = 5;
    config.sstv_farve_modtage = "";
    script({"\"y\"", "\"" + out.substr(0, out.size() - 4) + "\"", "Enter"});
    half_size_menu("G.BMP");
    EXPECT_EQ(geometry(out), std::to_string(width / 2) + "x3");
    auto rgb = through_png(out);
    ASSERT_EQ(rgb.size(), size_t(width / 2) * 3u * 3u);
    // The reader's top row is the last kept row before the one beyond the
    // height field: output row 2 = source row 4.
    for (int j = 0; j < width / 2; ++j) EXPECT_EQ(rgb[3 * size_t(j)], 40 + 2 * j) << j;
  }
}

}  // namespace
}  // namespace vorda::test
