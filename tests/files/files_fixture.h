// A virtual PC with C: mapped to a fresh temporary folder and the graphics
// screen open in 32768 colours, for the picture-file tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/bmp.h"
#include "files/lineinput.h"
#include "files/saving.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/machine.h"
#include "pc/textscreen.h"

namespace vorda::test {

namespace fs = std::filesystem;

inline std::vector<uint8_t> read_host_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void write_host_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_host_text(const fs::path& p, const std::string& text) {
  write_host_file(p, std::vector<uint8_t>(text.begin(), text.end()));
}

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// A BMP assembled in memory: header, palette bytes, pixel bytes.
inline std::vector<uint8_t> bmp_bytes(const BmpHeader& h, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out(kBmpHeaderSize);
  encode_bmp_header(h, out.data());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A pattern where neighbouring pixels, rows and colour components differ.
inline uint16_t pattern_pixel(int x, int y) {
  return static_cast<uint16_t>(((x * 7 + y * 13) & 31) << 10 | ((x + 3 * y) & 31) << 5 | ((x ^ y) & 31));
}

class FilesTest : public ::testing::Test {
 protected:
  fs::path dir;

  void SetUp() override {
    pc::reset_machine();
    std::string templ = (fs::temp_directory_path() / "files-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
    pc::dos::reset();
    pc::dos::map_drive('C', dir.string());
    pc::dos::set_current_drive('C');
    core.reset();
    config.reset();
    config.oploesn_x = 640;
    config.oploesn_y = 480;
    saving.reset();
    bmp.reset();
    screen.reset();
    line_key = LineKey{};
    write_host_text(dir / "TEST.BGI", "PCGRAPH DRIVER 1\ncolours 32768\nmode 0 640 480\n");
    int driver = pc::graph::register_driver("TEST.BGI");
    pc::graph::start(driver, 0);
    ASSERT_EQ(pc::graph::result(), pc::graph::grOk);
    screen.max_colour = pc::graph::max_colour();
  }

  void TearDown() override {
    pc::graph::close();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  static void key(const std::string& name) {
    auto k = pc::key_pair_for(name, false);
    ASSERT_TRUE(k.has_value()) << name;
    pc::push_key(*k);
  }
  static void type(const std::string& text) {
    for (char c : text) pc::push_key(pc::KeyPair{static_cast<uint8_t>(c), 0});
  }

  static void fill_screen_pattern() {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) pc::graph::put_pixel(x, y, pattern_pixel(x, y));
  }
  static void fill_screen(uint16_t v) {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) pc::graph::put_pixel(x, y, v);
  }

  std::vector<uint8_t> file(const std::string& host_name) const { return read_host_file(dir / host_name); }
  void put_file(const std::string& host_name, const std::vector<uint8_t>& bytes) const {
    write_host_file(dir / host_name, bytes);
  }
};

}  // namespace vorda::test
