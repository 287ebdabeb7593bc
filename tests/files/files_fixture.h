// A virtual PC with C: mapped to a fresh temporary folder and the graphics
// screen open in 32768 colours, for the picture-file tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/lineinput.h"
#include "core/screen.h"
#include "core/state.h"
#include "files/bmp.h"
#include "files/saving.h"
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/graph.h"
#include "pc/machine.h"
#include "pc/textscreen.h"
#include "station/state_registry.h"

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
    reset_program_state();
    config.oploesn_x = 640;
    config.oploesn_y = 480;
    write_host_text(dir / "TEST.BGI", "PCGRAPH DRIVER 1\ncolours 32768\nmode 0 640 480\n");
    int driver = pc::graph::register_driver("TEST.BGI");
    pc::graph::start(driver, 0);
    ASSERT_EQ(pc::graph::result(), pc::graph::grOk);
    screen.max_colour = pc::graph::max_colour();
  }

  void TearDown() override {
    pc::set_service_hook(nullptr);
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

  // Keys as a script: each item a key name or, in quotes, a text typed key
  // by key; one every `gap` seconds from `start` seconds on. A read past the
  // script's end stops the machine (pc::Halt) instead of waiting forever.
  static void script(const std::vector<std::string>& items, double start = 0.1, double gap = 0.05) {
    std::vector<pc::ScriptedKey> keys;
    double t = std::max(start, pc::now_seconds() + gap);
    auto add = [&](pc::KeyPair k) {
      keys.push_back(pc::ScriptedKey{pc::seconds_to_ticks(t), k, 0});
      t += gap;
    };
    for (const auto& item : items) {
      if (item.size() >= 2 && item.front() == '"') {
        for (char c : item.substr(1, item.size() - 2)) add(pc::KeyPair{static_cast<uint8_t>(c), 0});
      } else {
        auto k = pc::key_pair_for(item, false);
        if (!k) ADD_FAILURE() << "unknown key " << item;
        else add(*k);
      }
    }
    pc::set_key_script(keys);
  }

  // Screens as they stood at given clock times (taken by the host service
  // hook, which runs while the program waits for keys).
  struct Snapshots {
    std::vector<double> at;
    std::vector<std::vector<uint16_t>> shots;
  };
  std::shared_ptr<Snapshots> snap_at(std::vector<double> times) {
    auto s = std::make_shared<Snapshots>();
    s->at = std::move(times);
    pc::set_service_hook([s] {
      while (s->shots.size() < s->at.size() && pc::now_seconds() >= s->at[s->shots.size()])
        s->shots.push_back(pc::graph::visible_pixels());
    });
    return s;
  }

  // Whether a screen shows the text in the default font at (x, y): the lit
  // pixels of the text's box match a fresh drawing of it (whatever colour).
  // rows: how many of the font's 8 rows to compare, for text partly drawn over.
  static bool shows_text(std::vector<uint16_t> shot, int x, int y, const std::string& text, int rows = 8) {
    std::vector<uint16_t> keep = pc::graph::visible_pixels();
    pc::graph::clear_device();
    pc::graph::set_text_style(pc::graph::default_font, pc::graph::horiz_dir, 1);
    pc::graph::set_text_justify(pc::graph::left_text, pc::graph::top_text);
    pc::graph::set_colour(0x7FFF);
    pc::graph::out_text_xy(x, y, text);
    bool same = true;
    int lit = 0;
    for (int yy = y; yy < y + rows && yy < 480; ++yy)
      for (int xx = x; xx < x + 8 * static_cast<int>(text.size()) && xx < 640; ++xx) {
        bool ref = pc::graph::get_pixel(xx, yy) != 0;
        lit += ref;
        if (ref != (shot[size_t(yy) * 640 + size_t(xx)] != 0)) same = false;
      }
    for (int yy = 0; yy < 480; ++yy)
      for (int xx = 0; xx < 640; ++xx) pc::graph::put_pixel(xx, yy, keep[size_t(yy) * 640 + size_t(xx)]);
    return same && lit > 0;
  }

  std::vector<uint8_t> file(const std::string& host_name) const { return read_host_file(dir / host_name); }
  void put_file(const std::string& host_name, const std::vector<uint8_t>& bytes) const {
    write_host_file(dir / host_name, bytes);
  }
};

}  // namespace vorda::test
