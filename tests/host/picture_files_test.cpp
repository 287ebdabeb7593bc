// The station's BMP pictures as PNG: every row the file holds, the colours
// widened exactly, and names other programs do not take for options.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/picture_files.h"

namespace {

namespace fs = std::filesystem;

fs::path work_dir() {
  fs::path d = fs::path(STATION_BINARY_DIR) / "host-tests" / "pictures";
  fs::create_directories(d);
  return d;
}

void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// A BMP laid out as the station writes it: the height field one less than
// the rows that follow, the size field one row short.
std::string station_bmp(int bits, int width, int rows, int32_t height_field,
                        const std::string& palette, const std::string& pixels) {
  const uint32_t offset = 54 + static_cast<uint32_t>(palette.size());
  const uint32_t row_bytes = static_cast<uint32_t>(bits / 8 * width);
  std::string b = "BM";
  put32(b, offset + row_bytes * static_cast<uint32_t>(rows - 1));
  put32(b, 0);
  put32(b, offset);
  put32(b, 40);
  put32(b, static_cast<uint32_t>(width));
  put32(b, static_cast<uint32_t>(height_field));
  put16(b, 1);
  put16(b, static_cast<uint32_t>(bits));
  put32(b, 0);
  put32(b, row_bytes * static_cast<uint32_t>(rows - 1));
  for (int i = 0; i < 4; ++i) put32(b, 0);
  return b + palette + pixels;
}

std::vector<uint8_t> png_pixels(const std::string& path, int& width, int& height) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << img.message;
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
  EXPECT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) << img.message;
  width = static_cast<int>(img.width);
  height = static_cast<int>(img.height);
  return rgb;
}

TEST(PictureFiles, EveryRowOfEachKindOfStationBmpBecomesPng) {
  const fs::path d = work_dir();
  // 16 bits, 4 x 3, height field 2: the bottom row comes first.
  std::string px16;
  const uint16_t rows16[3][4] = {{0x7C00, 0x03E0, 0x001F, 0x7FFF},   // top
                                 {0x0000, 0x4210, 0x0421, 0x7FE0},
                                 {0x0001, 0x0020, 0x0400, 0x5294}};  // bottom
  for (int r = 2; r >= 0; --r)
    for (uint16_t v : rows16[r]) put16(px16, v);
  // 8 bits with a palette: entry i holds gray 4 i (blue, green, red, 0).
  std::string palette;
  for (int i = 0; i < 256; ++i) palette += std::string(3, static_cast<char>(i * 4 & 0xFF)) + '\0';
  const std::string px8 = std::string("\x00\x01\x02\x3F", 4) + std::string("\x10\x20\x30\x3E", 4);
  // 24 bits, top down (a negative height field), blue, green, red.
  const std::string px24 = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12) +
                           std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\x10\x20\x30", 12);
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
    std::vector<uint8_t> top_left, bottom_right;
  } cases[] = {
      {"-SNAP-00.BMP", station_bmp(16, 4, 3, 2, "", px16), 4, 3, {255, 0, 0}, {165, 165, 165}},
      {"-MSAT000.BMP", station_bmp(8, 4, 2, 1, palette, px8), 4, 2, {64, 64, 64}, {252, 252, 252}},
      {"TOPDOWN.BMP", station_bmp(24, 4, 2, -2, "", px24), 4, 2, {3, 2, 1}, {48, 32, 16}},
  };
  for (const auto& c : cases) {
    std::ofstream(d / c.name, std::ios::binary) << c.bytes;
    host::RgbPicture pic;
    std::string error;
    ASSERT_TRUE(host::read_station_bmp((d / c.name).string(), pic, error)) << c.name << error;
    const fs::path png = d / host::export_name(c.name);
    ASSERT_TRUE(host::write_png(png.string(), pic, error)) << error;
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = png_pixels(png.string(), w, h);
    EXPECT_EQ(w, c.width) << c.name;
    EXPECT_EQ(h, c.height) << c.name << ": every row the file holds";
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3), c.top_left) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(rgb.end() - 3, rgb.end()), c.bottom_right) << c.name;
  }
  // The 5-bit levels widen exactly: 0 stays 0, 31 becomes 255, 16 becomes 132.
  host::RgbPicture pic;
  std::string error;
  ASSERT_TRUE(host::read_station_bmp((d / "-SNAP-00.BMP").string(), pic, error));
  EXPECT_EQ(pic.rgb[1 * 12 + 3], 132);  // 0x4210: 16, 16, 16
  EXPECT_EQ(pic.rgb[0 * 12 + 9], 255);
  EXPECT_EQ(pic.rgb[2 * 12 + 2], 8);    // 0x0001: blue 1
}

TEST(PictureFiles, WhatIsNoStationPictureIsRefusedWithAReason) {
  const fs::path d = work_dir();
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"TEXT.BMP", "just some words, not a picture at all, longer than a header is........"},
      {"RLE.BMP", [] {
         std::string b = station_bmp(8, 4, 2, 1, std::string(1024, '\0'), std::string(8, '\0'));
         b[30] = 1;  // run-length compressed
         return b;
       }()},
      {"SHORT.BMP", station_bmp(16, 640, 1, 0, "", std::string(100, '\0'))},
      {"HUGE.BMP", station_bmp(16, 1 << 30, 1, 0, "", "")},
  };
  for (const auto& c : cases) {
    std::ofstream(d / c.name, std::ios::binary) << c.bytes;
    host::RgbPicture pic;
    std::string error;
    EXPECT_FALSE(host::read_station_bmp((d / c.name).string(), pic, error)) << c.name;
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
  }
  host::RgbPicture pic;
  std::string error;
  EXPECT_FALSE(host::read_station_bmp((d / "MISSING.BMP").string(), pic, error));
  EXPECT_FALSE(host::write_png((d / "no" / "such" / "x.png").string(), {1, 1, {0, 0, 0}}, error));
  EXPECT_NE(error.find("x.png"), std::string::npos);
}

TEST(PictureFiles, ExportNamesLoseTheLeadingDash) {
  EXPECT_EQ(host::export_name("-SNAP-00.BMP"), "SNAP-00.png");
  EXPECT_EQ(host::export_name("-FAX000.BMP"), "FAX000.png");
  EXPECT_EQ(host::export_name("OZ1ABC00.BMP"), "OZ1ABC00.png");
  EXPECT_EQ(host::export_name("--.BMP"), "picture.png");
  EXPECT_EQ(host::export_name("PLAIN"), "PLAIN.png");
}

}  // namespace
